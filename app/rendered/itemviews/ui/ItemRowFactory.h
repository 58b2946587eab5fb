#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/widget.h>

#include "core/document/SharedItem.h"
#include "core/markup/FindDirectiveList.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

// The item rows as the section views build them, without the row headers (whose copy formats
// the section views name on their own).

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::markup {
struct MetadataValues;
}
namespace kestrow::editor {
class NoteSessionState;
}
namespace kestrow::themes {
struct Theme;
}
namespace kestrow::timers {
class TimerTickClock;
}

namespace kestrow::rendered {
class RenderSettings;
class LocaleSettings;
}  // namespace kestrow::rendered

namespace kestrow::rendered::ui {

struct ItemViewEnvironment;

// What the pane hands every item view: the theme, the settings as values, the note shown.
struct ItemViewInputs {
  const themes::Theme* theme = nullptr;      // none: the fallback theme
  RenderSettings* settings = nullptr;        // none: the shared settings
  LocaleSettings* localeSettings = nullptr;  // none: the shared locale settings
  markup::FindDirectiveList findDirectives;  // shared by the rows built with it
  bool isCompactMediaPreview = false;
  std::optional<std::filesystem::path> vaultURL;
  std::optional<std::string> currentNoteVaultPath;
  double mediaMaxHeight = 400;
  std::shared_ptr<editor::NoteSessionState> noteSessionState;
  // The pane's inline-timer tick (borrowed); none: timers show the clock's time when built.
  timers::TimerTickClock* tick = nullptr;
};

// The environment of item views built with the shared services.
[[nodiscard]] std::shared_ptr<const ItemViewEnvironment> makeItemViewEnvironment(
    const ItemViewInputs& inputs);

// The row views, managed (owned by the container they are put in).
[[nodiscard]] Gtk::Widget* makeTaskItemView(document::ConstItemPtr node,
                                            std::shared_ptr<const ItemViewEnvironment> environment);
[[nodiscard]] Gtk::Widget* makeBulletItemView(
    const document::ItemNode& node, std::shared_ptr<const ItemViewEnvironment> environment);
[[nodiscard]] Gtk::Widget* makeNumberedItemView(
    const document::ItemNode& node, int64_t displayNumber,
    std::shared_ptr<const ItemViewEnvironment> environment);
[[nodiscard]] Gtk::Widget* makePlainTextItemView(
    const document::ItemNode& node, std::shared_ptr<const ItemViewEnvironment> environment);
[[nodiscard]] Gtk::Widget* makeFootnoteDefinitionItemView(
    const document::ItemNode& node, std::shared_ptr<const ItemViewEnvironment> environment);
[[nodiscard]] Gtk::Widget* makeHorizontalRuleView(
    const kf::Text& label, std::shared_ptr<const ItemViewEnvironment> environment);

// A note's metadata as chips: the created date and the reserved keys as icon rows, then the
// other pairs and free-form lines; scoped metadata in a titled section per destination.
[[nodiscard]] Gtk::Widget* makeMetadataChipView(
    std::optional<kf::Date> createdAt, const markup::MetadataValues& metadata,
    std::shared_ptr<const ItemViewEnvironment> environment);

// The text a simple text view shows; none for any other widget.
[[nodiscard]] std::optional<kf::Text> simpleTextShown(Gtk::Widget& widget);

}  // namespace kestrow::rendered::ui
