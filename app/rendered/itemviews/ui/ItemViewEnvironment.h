#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/rendered/itemviews/ItemText.h"
#include "app/rendered/itemviews/MetadataChips.h"
#include "app/rendered/rows/RichTextRowModel.h"
#include "app/themes/ReservedKeyPresentation.h"
#include "app/themes/Theme.h"

namespace kestrow::platform {
class PangoTextMeasurer;
}
namespace kestrow::editor {
class NoteSessionState;
}
namespace kestrow::timers {
class TimerTickClock;
}

namespace kestrow::rendered::ui {

// The item rows' builders and what the pane hands them are in ItemRowFactory.h, which brings the
// toolkit's widget headers: the environment needs only the inputs' name.
struct ItemViewInputs;
class SimpleTextLayouts;

// The process-wide services every item view shares: the render cache, the installed fonts, one
// Pango measurer (whose layouts the views draw), and the media ports: the application's media
// port for both (tests may install their own). Main thread.
struct ItemViewServices {
  std::shared_ptr<sync::RenderCache> cache;
  const formatting::FontCatalog* fonts = nullptr;
  const platform::PangoTextMeasurer* pango = nullptr;
  const InlineMediaPort* media = nullptr;
  InlineMediaPictures* mediaCache = nullptr;
  // The simple texts shaped by `pango`; none: each view shapes its own.
  SimpleTextLayouts* layouts = nullptr;

  static ItemViewServices& shared();
};

// Everything one item view reads, resolved once per build.
struct ItemViewEnvironment {
  themes::Theme theme = themes::Theme::fallback();
  ItemTextEnvironment text;
  RowEnvironment row;
  std::shared_ptr<editor::NoteSessionState> noteSessionState;
  const platform::PangoTextMeasurer* pango = nullptr;
  SimpleTextLayouts* layouts = nullptr;
  const InlineMediaPort* media = nullptr;
  InlineMediaPictures* mediaCache = nullptr;
  timers::TimerTickClock* tick = nullptr;
  sync::RenderCache* cache = nullptr;
  const formatting::FontCatalog* fonts = nullptr;
  double mediaMaxHeight = 400;
  bool allowRemoteMedia = false;
  // What metadata chips write dates with apart from the zone: the time of the build, the
  // locale and the date style.
  kf::Date datesNow;
  std::string datesLocaleId;
  kf::DateStyle dateStyle = kf::DateStyle::mediumStyle;

  // The user's zone and clock as the rows of one build read them.
  struct ClockReading {
    MetadataChipDates dates;
    TimerClockContext timers;
    // What the timers' formatters write with, as read: they follow the shared locale settings.
    std::optional<std::string> timeFormatLocale;
    kf::DateStyle timersDateStyle = kf::DateStyle::mediumStyle;
    std::string timersLocaleId;
  };
  // Found at the first row that reads it (an inline timer, a metadata chip's dates): every row of
  // one build reads the same zone, and a build whose rows read none looks up no zone. Main thread.
  mutable std::optional<ClockReading> clock;

  [[nodiscard]] const ClockReading& clockReading() const;
  [[nodiscard]] const MetadataChipDates& dates() const { return clockReading().dates; }
  // The services a rich row is built with.
  [[nodiscard]] RowLiveServices live() const;
  [[nodiscard]] double fontSize() const { return text.fontSize; }
  [[nodiscard]] kf::Rgba color(themes::ThemeColorField field) const;
  [[nodiscard]] kf::Rgba drawn(const themes::PlatformColor& color) const;
  // The default line height of the rendered font, rounded up: markers are framed to it.
  [[nodiscard]] double markerLineHeight() const;
};

[[nodiscard]] std::shared_ptr<const ItemViewEnvironment> makeItemViewEnvironment(
    const ItemViewInputs& inputs, ItemViewServices& services);

// Whether a row built in `a` draws as one built in `b`: the themes, texts and rows' values are
// equal and both use the same services and note state. Each build makes its environment afresh,
// so the themes compare by value, not by where each environment holds its own. Of the dates,
// the locale and style compare: the day moves relative dates alone, which metadata chips show,
// and a kept row shows none. When the rows built in `a` read the clock (an inline timer), the
// zone and the timers' clock style compare too, read for `b` if it has not read them yet.
// Main thread.
[[nodiscard]] bool drawsAlike(const ItemViewEnvironment& a, const ItemViewEnvironment& b);

}  // namespace kestrow::rendered::ui
