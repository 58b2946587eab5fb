#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/editor/assist/AppFindReplaceResolver.h"
#include "core/formatting/TypographyLocale.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "core/resolution/squash/SquashPlanner.h"
#include "core/search/FootnotePairing.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

// What the Squash Note command reads besides the view model's own state, and the two pieces of
// it that do not need a view model: the footnote ordinals of each line and the resolve callback
// handed to the squash planner.

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document
namespace kestrow::rendered {
class RenderSettings;
}  // namespace kestrow::rendered

namespace kestrow::editor {

class NoteSessionState;

// The rendered pane's settings as Squash Note reads them, attached by the window.
class RenderSettingsSource {
 public:
  virtual ~RenderSettingsSource() = default;
  [[nodiscard]] virtual bool smartTypography() const = 0;
  [[nodiscard]] virtual bool inlineFormattingDisabled() const = 0;
  [[nodiscard]] virtual bool allowRemoteMedia() const = 0;
  // The stored name of the default table format, as written (it may name no format).
  [[nodiscard]] virtual std::string defaultTableFormatRaw() const = 0;
};

// The application's locale settings as text building needs them.
class LocaleSettingsSource {
 public:
  virtual ~LocaleSettingsSource() = default;
  [[nodiscard]] virtual formatting::TypographyLocale typographyLocale() const = 0;
};

// What Squash Note takes from the render settings as it starts.
struct RenderSettingsSnapshot {
  bool smartTypography = true;
  bool inlineFormattingDisabled = false;
  bool allowRemoteMedia = true;
  // A stored name that names no format gives the native pipe format.
  markup::TableFormat defaultTableFormat = markup::TableFormat::kestrow;

  [[nodiscard]] static RenderSettingsSnapshot of(const RenderSettingsSource& settings);
};

// Sources over the rendered pane's settings object (which must outlive the source) and over the
// application's shared locale settings.
[[nodiscard]] std::shared_ptr<RenderSettingsSource> makeRenderSettingsSource(
    const rendered::RenderSettings& settings);
[[nodiscard]] std::shared_ptr<LocaleSettingsSource> makeSharedLocaleSettingsSource();

namespace squash {

// For every item that is neither removed nor ignored and has footnote sentinels, the ordinal of
// each sentinel in order, under the item's first line: the ordinal a pair records for the
// sentinel's line and offset when that pair has a definition, else 0.
[[nodiscard]] resolution::SquashPlanner::FootnoteOrdinalsByLine footnoteOrdinalsByLine(
    const document::DocumentNode& document, const std::vector<search::FootnotePair>& pairs);

// What the resolve callback keeps for the whole plan.
struct ResolveInputs {
  markup::PrefixMapping prefixMapping;
  markup::ItemTypeSet disabledPrefixes;
  markup::ParseFlags flags;
  kf::Text notePath;
  // None or gone: no timer has a start date.
  std::weak_ptr<const NoteSessionState> sessionState;
  // Completed per request with its footnote ordinals, projection and timer start dates.
  editor::assist::AppFindReplaceResolver::Options options;
};

// The start dates of the inline timers written in `request`'s content and in its directives'
// replacement texts, under the key the find-and-replace projections read (the request's line
// and the timer's content); a paused timer starts `now` less its elapsed time, a timer never
// started has no entry.
[[nodiscard]] std::map<editor::assist::AppFindReplaceResolver::TimerProjectionKey, kf::Date>
timerStartDates(const resolution::SquashPlanner::BakeRequest& request, const ResolveInputs& inputs,
                kf::Date now);

// The planner's callback: each request resolved by the find-and-replace engine through the
// application's projections of rendered rows and table cells. Main thread only.
[[nodiscard]] resolution::SquashPlanner::BakeHandler makeResolveCallback(ResolveInputs inputs);

}  // namespace squash
}  // namespace kestrow::editor
