/*
 * Feeds one table block's inputs into its grid model and rebuilds the grid when inputs, width or
 * timer time change. update stores the newest table and builds it; the width callback, a timer
 * reset and the clock tick reuse that stored table through rebuild, which then settles whether to
 * listen to the clock. Until the first update there is no table, and rebuild and ticks do nothing.
 */
#include "app/rendered/tables/TableGridHost.h"

#include <cmath>
#include <limits>

#include "app/media/MediaFiles.h"
#include "app/timers/TimerTickClock.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::tables {

TableGridHost::TableGridHost(TableBlockGridModel& view, TableBuildServices services)
    : view_(view),
      services_(std::move(services)),
      coordinator_(TableBlockRepresentable::makeCoordinator()) {
  view_.tableWidthRebuild = [this](int64_t width) { rebuild(width); };
}

// The tick connection and both callbacks hold a bare pointer to this host, and the grid outlives
// it, so they are cut here.
TableGridHost::~TableGridHost() {
  tickConnection_.disconnect();
  view_.tableWidthRebuild = nullptr;
  view_.onResetTimer = nullptr;
}

void TableGridHost::rebuild(int64_t width) {
  if (!table_ || width < 1) return;
  buildTable(*table_, view_, width, *coordinator_, services_);
  followTick();
}

void TableGridHost::update(TableBlockRepresentable table) {
  kf::assertMain();
  TableBlockRepresentable::Coordinator& coordinator = *coordinator_;
  const std::vector<markup::FindDirective>& directives = table.environment.findDirectives;
  if (directives != coordinator.previousDirectives) {
    for (const markup::FindDirective& directive : directives) {
      if (!directive.replacement) continue;
      view_.addFindReplaceFade(findReplaceFadeSeconds);
      // One fade serves the whole update, however many directives replace.
      break;
    }
  }
  coordinator.previousDirectives = directives;

  const themes::SystemColors& system = table.environment.systemColors != nullptr
                                           ? *table.environment.systemColors
                                           : themes::SystemColors::shared();
  view_.themeCopyFlashColor = themes::drawnColor(table.environment.theme.copyFlash, system);
  view_.cellCopyFormat = table.tableCopyFormat;
  view_.tableCopyContentProvider = table.tableCopyContent;
  // Cleared first so that a table without a vault does not keep the roots of the one before.
  view_.openingScope = {};
  if (const std::optional<std::filesystem::path>& vault = table.environment.vaultURL) {
    view_.openingScope.roots = {*vault, *vault / std::string(media::mediaFolderName)};
  }
  // Holds its own copy of the session: table is moved into table_ below, and nothing may be read
  // from it after that.
  view_.onResetTimer = [this, session = table.environment.noteSessionState](
                           const editor::NoteSessionState::TimerKey& key) {
    if (!session) return;
    session->setTimerStartDate(key, kf::Date::now());
    // The cells show the restarted timer at once.
    if (view_.bakedTableSnappedWidth >= 1) rebuild(view_.bakedTableSnappedWidth);
  };
  table_ = std::move(table);

  const double width = view_.currentWidth();
  // The cast needs a value that fits, so NaN, infinity and huge widths are refused first; 640.7
  // builds at 640. Otherwise the table stays stored for a later width callback.
  if (std::isfinite(width) && width >= 1 &&
      width <= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    rebuild(static_cast<int64_t>(std::floor(width)));
  }

  if (table_->flashWholeTableToken != coordinator.lastFlashToken) {
    // Recorded even without geometry, so a flash asked for then is dropped, not played later.
    // Coming after the build, the flash covers the new size.
    coordinator.lastFlashToken = table_->flashWholeTableToken;
    if (const std::optional<TableGeometry>& geometry = view_.geometry()) {
      view_.flashCopy({.x = 0, .y = 0, .width = geometry->snappedWidth,
                       .height = geometry->totalHeight},
                      wholeTableFlashRadius, CopyFlashExtent::wholeTable);
    }
  }
}

// Measures without building. The height is taken at the width rounded down, so 640.7 is measured
// at 640 but answered as 640.7; 0.5 rounds down to 0 and gets no answer.
std::optional<TableGridHost::Size> TableGridHost::sizeThatFits(
    std::optional<double> proposedWidth) {
  kf::assertMain();
  if (!table_ || !proposedWidth) return std::nullopt;
  const double proposed = *proposedWidth;
  if (!std::isfinite(proposed) || !(proposed > 0)) return std::nullopt;
  if (proposed > static_cast<double>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  const auto width = static_cast<int64_t>(std::floor(proposed));
  if (width < 1) return std::nullopt;
  const TableRenderInputs inputs = table_->makeRenderInputs(width, coordinator_.get(), nullptr);
  const TableGeometry geometry = measureTable(
      *table_, width, &inputs, nullptr,
      [this] { return table_->currentResolvedTable(*coordinator_); }, services_);
  if (!(geometry.totalHeight > 0)) return std::nullopt;
  return Size{.width = proposed, .height = geometry.totalHeight};
}

void TableGridHost::followTick() {
  timers::TimerTickClock* tick = table_ ? table_->environment.timerTick : nullptr;
  // A build from cached strings leaves the coordinator as it was: it may hold another source.
  const bool hasTimers = tick != nullptr &&
                         containsInlineEmbed(table_->nodes, table_->columns) &&
                         !table_->currentResolvedTable(*coordinator_).timerDescriptors.empty();
  if (!hasTimers) {
    tickConnection_.disconnect();
    return;
  }
  // A second connection would rebuild the grid twice for each tick.
  if (tickConnection_.connected()) return;
  tickConnection_ = tick->now.changed().connect([this] { onTick(); });
}

void TableGridHost::onTick() {
  if (!table_ || table_->environment.timerTick == nullptr) return;
  // Stored before the rebuild, so the table handed to buildTable carries the new time.
  table_->timerNow = table_->environment.timerTick->now.get();
  if (view_.bakedTableSnappedWidth >= 1) rebuild(view_.bakedTableSnappedWidth);
}

}  // namespace kestrow::rendered::tables
