/*
 * Builds a table into its grid view by the cheapest route that still gives the right result.
 * `buildTable` first compares the render key's hash with what the view last showed, then looks for
 * cached cell strings, and only then resolves, measures and makes new strings. Geometry has a
 * cache of its own, so `measureTable` can answer without a resolved table. The view's recorded
 * hash and width are updated after the build has been applied, and later builds depend on them to
 * skip work.
 */
#include "app/rendered/tables/TableBuildPipeline.h"

#include "app/rendered/tables/TableCellStringSignature.h"
#include "app/rendered/tables/TableMeasurement.h"
#include "app/themes/SystemColors.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::tables {

namespace {

// Made on first use and shared by both signposts.
const kf::Logger& tableBuildLog() {
  static const kf::Logger log("TableLayout");
  return log;
}

// Uses the same environment values as `makeRenderKey`, so the style measured with agrees with the
// media cap height in the key.
TableStyle buildStyle(const TableBlockRepresentable& table) {
  const TableBlockEnvironment& environment = table.environment;
  return makeTableStyle(*environment.settings, *environment.localeSettings,
                        environment.mediaPaneHeight, *environment.fonts, *environment.measurer);
}

}  // namespace

// Takes whatever the caller already has: without `inputs` they are made here, and without
// `resolved` the table comes from `provider`, or from a fresh resolution when that is empty too.
// Neither source is asked for rows if the geometry is cached.
TableGeometry measureTable(const TableBlockRepresentable& table, int64_t width,
                           const TableRenderInputs* inputs, const ResolvedTable* resolved,
                           const std::function<ResolvedTable()>& provider,
                           const TableBuildServices& services) {
  kf::assertMain();
  // Holds the inputs for as long as the pointer is used, which is to the end of the function.
  std::optional<TableRenderInputs> made;
  if (inputs == nullptr) {
    // No coordinator is at hand here, so a table that may hold media is resolved afresh unless
    // `resolved` was given.
    made = table.makeRenderInputs(width, nullptr, resolved);
    inputs = &*made;
  }
  const TableRenderCache::GeometryKey key = TableRenderCache::GeometryKey::of(inputs->key, width);
  TableRenderCache& cache = services.renderCache();
  if (std::optional<TableGeometry> memo = cache.geometry(key)) return *memo;

  TableGeometry geometry;
  {
    const kf::Signpost signpost(tableBuildLog(), "RichTextMeasureLayout");
    std::optional<ResolvedTable> fetched;
    if (resolved == nullptr) {
      fetched = provider ? provider() : table.resolveTable();
      resolved = &*fetched;
    }
    const TableStyle style = buildStyle(table);
    const MeasurableRows rows = makeMeasurableRows(style, *inputs->mediaSnapshot, resolved->headers,
                                                   resolved->dataRows, services.text);
    geometry = TableLayout::measure(rows, style, static_cast<double>(width),
                                    services.text.rows.measurer);
  }
  // A geometry without height is returned but not kept, so the next call measures again.
  if (geometry.totalHeight > 0) cache.storeGeometry(geometry, key);
  return geometry;
}

void applyBuild(const TableBlockRepresentable& table, TableBlockGridModel& view,
                TableGeometry geometry, std::shared_ptr<const TableCellStrings> cells,
                TableStyle style) {
  // Grid colours are worked out at each apply from the current theme and do not come from the
  // render cache.
  const themes::SystemColors& system = table.environment.systemColors != nullptr
                                           ? *table.environment.systemColors
                                           : themes::SystemColors::shared();
  view.applyBuild(std::move(geometry), std::move(cells), std::move(style),
                  TableGridColors::of(table.environment.theme, system));
}

void buildTable(const TableBlockRepresentable& table, TableBlockGridModel& view, int64_t width,
                TableBlockRepresentable::Coordinator& coordinator,
                const TableBuildServices& services) {
  kf::assertMain();
  // A width below 1 leaves the view as it is, with its earlier build and recorded hash.
  if (width < 1) return;
  const TableRenderInputs inputs = table.makeRenderInputs(width, &coordinator, nullptr);
  const uint64_t keyHash = TableRenderCache::KeyHash{}(inputs.key);
  // The hash alone is not enough: a view without geometry has nothing to show and must be built.
  // On a match only the width is noted.
  if (view.lastRenderedTableKeyHash == keyHash && view.geometry()) {
    view.bakedTableSnappedWidth = width;
    return;
  }

  TableRenderCache& cache = services.renderCache();
  if (std::shared_ptr<const TableCellStrings> strings = cache.cellStrings(inputs.key)) {
    // Strings can be cached while the geometry is not. The table is passed as a function so that
    // it is resolved only in that case; the references it captures are used only during this call.
    TableGeometry geometry = measureTable(
        table, width, &inputs, nullptr,
        [&table, &coordinator] { return table.currentResolvedTable(coordinator); }, services);
    applyBuild(table, view, std::move(geometry), std::move(strings), buildStyle(table));
    view.bakedTableSnappedWidth = width;
    view.lastRenderedTableKeyHash = keyHash;
    return;
  }

  ResolvedTable resolved = table.currentResolvedTable(coordinator);
  const std::optional<TimerRenderContext> timers =
      table.makeTimerRenderContext(resolved.timerDescriptors);
  // Takes in the timer context and descriptors besides the key, so the check below can tell
  // whether what the view shows is still current for its timers.
  const uint64_t signature =
      cellStringSignature(timers, keyHash, inputs.key, resolved.timerDescriptors);
  if (view.lastRenderedTableKeyHash == signature && view.geometry()) {
    view.bakedTableSnappedWidth = width;
    return;
  }
  TableStyle style = buildStyle(table);
  // Measured without timer state, so columns and rows stay put while timers run.
  TableGeometry geometry = measureTable(table, width, &inputs, &resolved, {}, services);
  // The descriptors are read from the table being replaced. That is sound because the call
  // finishes before its result is assigned.
  if (timers) resolved = table.resolveTableForTimers(*timers, resolved.timerDescriptors);

  // Made after measuring because the strings need the column widths, and before `geometry` is
  // moved into the view.
  std::shared_ptr<const TableCellStrings> strings;
  {
    const kf::Signpost signpost(tableBuildLog(), "TableStringBuild");
    strings = std::make_shared<const TableCellStrings>(
        makeCellDisplayStrings(table, resolved.headers, resolved.dataRows, style, timers,
                               *inputs.mediaSnapshot, geometry.columnWidths, services.text));
  }
  // Strings that show running timers go stale with the next tick.
  if (!timers) cache.storeCellStrings(*strings, inputs.key);
  applyBuild(table, view, std::move(geometry), std::move(strings), std::move(style));
  view.bakedTableSnappedWidth = width;
  // Records the signature, not the plain key hash, since that is what the second check compares.
  // Being written last, it stays at the old value if anything above throws, and the next build
  // tries again.
  view.lastRenderedTableKeyHash = signature;
}

}  // namespace kestrow::rendered::tables
