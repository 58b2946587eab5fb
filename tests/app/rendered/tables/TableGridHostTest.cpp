/*
 * Checks the table grid from plain geometry up to the host, with a grid that records requests
 * instead of drawing. buildTable takes a table, a width and a coordinator, gets strings and
 * geometry from the shared cache or makes them, and applies them to the grid. The coordinator
 * carries state from one build to the next, so a test that expects work to be skipped passes the
 * same one again, and a test of the cache alone passes a new one. TableGridHost sits on top and
 * decides when to build, flash, fade or follow the timer tick; it needs an update with a table
 * before a reported width can build anything.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/tables/TableBlockGridModel.h"
#include "app/rendered/tables/TableBuildPipeline.h"
#include "app/rendered/tables/TableGridHost.h"
#include "app/timers/TimerTickClock.h"
#include "platform/base/Clock.h"
#include "tests/app/rendered/tables/TableCellTestSupport.h"

namespace kestrow::rendered::tables {
namespace table_grid_host_test {

using cellfixtures::TableCellWorld;
using markup::FindDirective;

// A grid that records what the host and the build ask of it.
class RecordingGrid final : public TableBlockGridModel {
 public:
  // What currentWidth() reports. It starts at 0, which a host takes as no width yet, so a test
  // sets it when update() itself should build.
  double width = 0;
  std::vector<double> fades;
  std::vector<std::pair<Rect, double>> flashes;
  int redraws = 0;

  void setNeedsDisplay(Rect) override {}
  void setNeedsDisplayAll() override { ++redraws; }
  // Returning true tells the caller that the fade was taken on; the list keeps the durations in
  // call order.
  bool addFindReplaceFade(double seconds) override {
    fades.push_back(seconds);
    return true;
  }
  void flashCopy(Rect rect, double radius, CopyFlashExtent) override {
    flashes.emplace_back(rect, radius);
  }
  [[nodiscard]] double currentWidth() const override { return width; }
};

// With a horizontal padding of 10 each column takes 100 + 2 * 10 = 120, which gives the usual
// width of 240. The gap below the header is 1.5 (20 to 21.5) and the one between data rows is 1
// (41.5 to 42.5).
TableGeometry threeRows(double width) {
  return {.snappedWidth = width,
          .columnWidths = {100, 100},
          .rowHeights = {20, 20, 20},
          .rowYOrigins = {0, 21.5, 42.5},
          .totalHeight = 62.5};
}

// Both dividers start 2 above the next row's origin: 21.5 - 2 = 19.5 and 42.5 - 2 = 40.5. The
// separator takes the last point of its column, 120 - 1 = 119, and the last column has none.
TEST(TableGridChrome, tintDividersAndSeparatorsOfAGeometry) {
  const TableGeometry geometry = threeRows(240);
  const TableChromeRects chrome = chromeRects(geometry, 10);
  EXPECT_EQ(chrome.headerTint, (Rect{0, 0, 240, 20}));
  EXPECT_EQ(chrome.headerDivider, (Rect{0, 19.5, 240, 1.5}));
  EXPECT_EQ(chrome.dataRowDividers, (std::vector<Rect>{{0, 40.5, 240, 1.0}}));
  EXPECT_EQ(chrome.columnSeparators, (std::vector<Rect>{{119, 0, 1, 62.5}}));

  struct Case {
    const char* name;
    TableGeometry geometry;
    bool tint;
    bool headerDivider;
    size_t dataDividers;
    size_t separators;
  };
  // Edge shapes: a lone header has no divider, a single column has no separator, and a total
  // height of 0 suppresses everything. In the unequal case four heights meet three origins, and
  // the result is that of three rows: a header divider and one data divider.
  const std::vector<Case> cases = {
      {"header only", {.snappedWidth = 50, .columnWidths = {10, 10}, .rowHeights = {20},
                       .rowYOrigins = {0}, .totalHeight = 20}, true, false, 0, 1},
      {"two rows", {.snappedWidth = 50, .columnWidths = {10}, .rowHeights = {20, 20},
                    .rowYOrigins = {0, 21.5}, .totalHeight = 41.5}, true, true, 0, 0},
      {"height 0", {.snappedWidth = 50, .columnWidths = {10, 10}, .rowHeights = {0},
                    .rowYOrigins = {0}, .totalHeight = 0}, false, false, 0, 0},
      {"lists of unequal length", {.snappedWidth = 50, .columnWidths = {10, 10, 10},
                                   .rowHeights = {20, 20, 20, 20}, .rowYOrigins = {0, 21.5, 42.5},
                                   .totalHeight = 80}, true, true, 1, 2},
  };
  for (const Case& c : cases) {
    const TableChromeRects rects = chromeRects(c.geometry, 10);
    EXPECT_EQ(rects.headerTint.has_value(), c.tint) << c.name;
    EXPECT_EQ(rects.headerDivider.has_value(), c.headerDivider) << c.name;
    EXPECT_EQ(rects.dataRowDividers.size(), c.dataDividers) << c.name;
    EXPECT_EQ(rects.columnSeparators.size(), c.separators) << c.name;
  }
}

// The text box rises by half a point per row, with 0.5 as the least: row 0 and row 1 both rise
// 0.5, row 5 rises 2.5 and row 6 rises 3. The height grows by the same amount, so in row 0 it is
// 20 - 12 + 0.5 = 8.5.
TEST(TableGridChrome, cellTextRectsRiseWithTheRowAndStayInsideTheGeometry) {
  const TableStyle style{.cellPaddingH = 10, .cellPaddingV = 6};
  const std::vector<double> widths = {100, 50};
  const std::vector<double> heights = {20, 20, 20, 20, 20, 30, 8};
  const std::vector<double> origins = {0, 21.5, 42.5, 63.5, 84.5, 105.5, 136.5};
  // Row 5: 2.5 above the padded top and as much taller, so the bottom stays.
  EXPECT_EQ(cellTextRect(5, 1, widths, heights, origins, style),
            (Rect{120 + 10 + 0.5, 105.5 + 6 - 2.5, 50, 2.5 + 18}));
  EXPECT_EQ(cellTextRect(0, 0, widths, heights, origins, style), (Rect{10.5, 5.5, 100, 8.5}));
  EXPECT_EQ(cellTextRect(1, 0, widths, heights, origins, style)->y, 21.5 + 6 - 0.5);
  // Shorter than both paddings: the allowance alone.
  EXPECT_EQ(cellTextRect(6, 0, widths, heights, origins, style)->height, 3.0);
  // One step past each end of both axes: there are seven rows and two columns, so row 7 and column
  // 2 are the first indices without a rectangle.
  for (const auto& [row, column] : std::vector<std::pair<int64_t, int64_t>>{
           {-1, 0}, {0, -1}, {7, 0}, {0, 2}}) {
    EXPECT_FALSE(cellTextRect(row, column, widths, heights, origins, style).has_value())
        << row << "," << column;
  }
}

TEST(TableGridModel, beforeTheFirstBuildNothingIsShownOrFound) {
  RecordingGrid grid;
  EXPECT_FALSE(grid.geometry().has_value());
  EXPECT_TRUE(grid.cells().empty());
  EXPECT_FALSE(grid.cellCoordinate(5, 5).has_value());
  EXPECT_FALSE(grid.cellTextRect({0, 0}).has_value());
  EXPECT_FALSE(grid.chromeRects().has_value());
  EXPECT_EQ(grid.currentGeometry(), nullptr);

  // A null string table is accepted, and the grid then has a geometry but still finds no cell. Hit
  // testing needs both, because a coordinate must name a cell that exists.
  grid.applyBuild(threeRows(240), nullptr, TableStyle{}, {});
  EXPECT_FALSE(grid.cellCoordinate(5, 5).has_value()) << "a geometry without cells";
  grid.applyBuild(threeRows(240),
                  std::make_shared<const TableCellStrings>(3, std::vector<RowText>(2)),
                  TableStyle{}, {});
  // The strings are three rows of two empty cells, so a cell without text can still be hit. The
  // point (125, 30) lies past the first column's edge at 120 and inside row 1, which spans 21.5 to
  // 41.5.
  EXPECT_EQ(grid.cellCoordinate(5, 5), (TableCellCoordinate{0, 0}));
  EXPECT_EQ(grid.cellCoordinate(125, 30), (TableCellCoordinate{1, 1}));
  EXPECT_EQ(grid.cellCoordinate(5, 20.7), (TableCellCoordinate{1, 0}))
      << "the divider gap belongs to the row below";
  EXPECT_FALSE(grid.cellCoordinate(300, 5).has_value());
}

TEST(TableGridModel, aNewWholeWidthAsksForARebuildOnce) {
  RecordingGrid grid;
  std::vector<int64_t> asked;
  grid.tableWidthRebuild = [&](int64_t width) { asked.push_back(width); };
  for (const double width : {320.7, 0.9, 0.0, -5.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
    grid.widthChanged(width);
  }
  EXPECT_EQ(asked, (std::vector<int64_t>{320}));
  // The callback here only records, so the test sets the baked width that a real rebuild would
  // leave behind. 320.2 is then cut to 320 and matches it, while 321 differs and asks again.
  grid.bakedTableSnappedWidth = 320;
  grid.widthChanged(320.2);
  EXPECT_EQ(asked.size(), 1u) << "already baked at 320";
  grid.widthChanged(321);
  EXPECT_EQ(asked.back(), 321);
}

// Cell services, cache and grid for one test. services() hands out a pointer to the cache member,
// so the world has to outlive each host or build that uses it; the tests declare it first for that
// reason.
struct HostWorld {
  TableCellWorld cells;
  TableRenderCache cache;
  RecordingGrid grid;

  [[nodiscard]] TableBuildServices services() {
    return {.text = cells.services(), .cache = &cache};
  }
  [[nodiscard]] TableBlockRepresentable plain() {
    return cells.table({u"Item", u"Qty"}, {u"Apples | 3", u"Pears | 4"});
  }
};

// The second build finds its inputs unchanged through the coordinator and does not apply again,
// yet it still writes the baked width. The width is set to 7 in between to show that. If it stayed
// stale, widthChanged would compare against the wrong value and ask for a needless rebuild.
TEST(TableBuild, theSameInputsTwiceOnlyBakeTheWidth) {
  HostWorld world;
  const TableBlockRepresentable table = world.plain();
  auto coordinator = TableBlockRepresentable::makeCoordinator();
  buildTable(table, world.grid, 300, *coordinator, world.services());
  ASSERT_TRUE(world.grid.geometry().has_value());
  EXPECT_EQ(world.grid.appliedBuildCount(), 1u);
  EXPECT_EQ(world.grid.cells().size(), 3u);
  EXPECT_EQ(world.grid.bakedTableSnappedWidth, 300);
  EXPECT_EQ(world.cache.cellStringCount(), 1u);
  EXPECT_EQ(world.cache.geometryCount(), 1u);
  const uint64_t shown = world.grid.lastRenderedTableKeyHash;

  world.grid.bakedTableSnappedWidth = 7;
  buildTable(table, world.grid, 300, *coordinator, world.services());
  EXPECT_EQ(world.grid.appliedBuildCount(), 1u);
  EXPECT_EQ(world.grid.bakedTableSnappedWidth, 300);
  EXPECT_EQ(world.grid.lastRenderedTableKeyHash, shown);
}

// A new coordinator and a new grid remember nothing, so only the shared cache can supply the
// result. The source hash stays unset because the build never reaches the resolving step when
// strings and geometry are both cached.
TEST(TableBuild, cachedStringsAndGeometryNeedNoResolution) {
  HostWorld world;
  const TableBlockRepresentable table = world.plain();
  auto first = TableBlockRepresentable::makeCoordinator();
  buildTable(table, world.grid, 300, *first, world.services());
  // Copied, so that the comparison below does not depend on what the first grid holds later.
  const TableCellStrings strings = world.grid.cells();

  RecordingGrid other;
  auto second = TableBlockRepresentable::makeCoordinator();
  buildTable(table, other, 300, *second, world.services());
  EXPECT_FALSE(second->resolvedTableSourceHash.has_value()) << "resolved although cached";
  EXPECT_EQ(other.cells(), strings);
  EXPECT_EQ(other.geometry(), world.grid.geometry());
  EXPECT_EQ(other.lastRenderedTableKeyHash, world.grid.lastRenderedTableKeyHash);
}

TEST(TableBuild, aPasteAboveATableWithFindDirectivesBelowItMeasuresItOnce) {
  // A paste above moves the table and the note's find directives below it by the same lines:
  // the new grid's measure is the one taken before the paste, and what it shows is what a
  // build from nothing shows.
  const auto directives = [](int64_t shift) {
    return std::vector<markup::FindDirective>{
        {.searchTerm = u"Apples", .replacement = u"Figs and more figs", .lineNumber = 9 + shift},
        {.searchTerm = u"Pears", .lineNumber = 300 + shift}};
  };
  HostWorld world;
  TableBlockRepresentable before =
      world.cells.table({u"Item", u"Qty"}, {u"Apples | 3", u"Pears | 4"}, 4);
  before.environment.findDirectives = directives(0);
  auto coordinator = TableBlockRepresentable::makeCoordinator();
  buildTable(before, world.grid, 300, *coordinator, world.services());
  ASSERT_EQ(world.cache.geometryCount(), 1u);

  TableBlockRepresentable after =
      world.cells.table({u"Item", u"Qty"}, {u"Apples | 3", u"Pears | 4"}, 7);
  after.environment.findDirectives = directives(3);
  RecordingGrid moved;
  auto movedCoordinator = TableBlockRepresentable::makeCoordinator();
  buildTable(after, moved, 300, *movedCoordinator, world.services());
  EXPECT_EQ(world.cache.geometryCount(), 1u) << "measured again";
  EXPECT_EQ(world.cache.cellStringCount(), 2u) << "cell strings carry their lines";

  // A separate world has an empty cache, so this build must measure for itself. Comparing with it
  // shows that the reused geometry is right for the moved table and not merely reused.
  HostWorld fresh;
  RecordingGrid fromNothing;
  auto freshCoordinator = TableBlockRepresentable::makeCoordinator();
  buildTable(after, fromNothing, 300, *freshCoordinator, fresh.services());
  EXPECT_EQ(moved.geometry(), fromNothing.geometry());
  EXPECT_EQ(moved.cells(), fromNothing.cells());
  EXPECT_EQ(moved.geometry(), world.grid.geometry());
}

// Strings with a timer depend on timerNow, so a cached copy would show an old time; that is why
// the string count stays 0 after both builds. Ten seconds later the key hash differs and the
// strings are built again, but the one cached geometry still serves.
TEST(TableBuild, timerStringsAreNeverCachedAndALaterMomentReusesTheGeometry) {
  HostWorld world;
  TableBlockRepresentable table = world.cells.table({u"Step", u"Time"}, {u"Boil | {: 5m}"});
  kf::FakeClock sessionClock(kf::Date::fromUnix(1'700'000'000));
  table.environment.noteSessionState = editor::NoteSessionState::create(std::nullopt, sessionClock);
  table.environment.currentNoteVaultPath = u"Notes/n.md";
  table.timerNow = kf::Date::fromUnix(1'700'000'000);
  auto coordinator = TableBlockRepresentable::makeCoordinator();
  buildTable(table, world.grid, 300, *coordinator, world.services());
  ASSERT_EQ(world.grid.appliedBuildCount(), 1u);
  EXPECT_EQ(world.cache.cellStringCount(), 0u);
  EXPECT_EQ(world.cache.geometryCount(), 1u);
  const std::optional<TableGeometry> measured = world.grid.geometry();
  const uint64_t firstSignature = world.grid.lastRenderedTableKeyHash;

  table.timerNow = kf::Date::fromUnix(1'700'000'010);
  buildTable(table, world.grid, 300, *coordinator, world.services());
  EXPECT_EQ(world.grid.appliedBuildCount(), 2u) << "a later moment builds the strings again";
  EXPECT_NE(world.grid.lastRenderedTableKeyHash, firstSignature);
  EXPECT_EQ(world.grid.geometry(), measured);
  EXPECT_EQ(world.cache.cellStringCount(), 0u);
  EXPECT_EQ(world.cache.geometryCount(), 1u);
}

TEST(TableBuild, aGeometryOfHeightZeroIsMeasuredAgainEachTime) {
  HostWorld world;
  TableBlockRepresentable table = world.plain();
  // Without columns the table measures 0 tall. Such a result is not stored, so the count stays 0
  // after the direct measurement and after the build, although the build still hands the geometry
  // to the grid.
  table.columns.clear();
  const TableGeometry first = measureTable(table, 300, nullptr, nullptr, {}, world.services());
  EXPECT_EQ(first.totalHeight, 0);
  EXPECT_EQ(world.cache.geometryCount(), 0u);
  auto coordinator = TableBlockRepresentable::makeCoordinator();
  buildTable(table, world.grid, 300, *coordinator, world.services());
  EXPECT_TRUE(world.grid.geometry().has_value()) << "still applied";
  EXPECT_EQ(world.cache.geometryCount(), 0u);
}

// The answer repeats the offered width uncut, 300.7, while the height is measured at the whole
// width of 300, the width a build would use. A missing, non-positive or infinite width, or one
// below 1, gets no answer.
TEST(TableGridHost, answersSizesOnlyForUsableWidths) {
  HostWorld world;
  TableGridHost host(world.grid, world.services());
  host.update(world.plain());
  for (const std::optional<double> width :
       std::vector<std::optional<double>>{std::nullopt, 0.0, -5.0, 0.9,
                                          std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(host.sizeThatFits(width).has_value()) << width.value_or(-1);
  }
  const std::optional<TableGridHost::Size> size = host.sizeThatFits(300.7);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 300.7);
  const TableGeometry at300 =
      measureTable(*host.table(), 300, nullptr, nullptr, {}, world.services());
  EXPECT_EQ(size->height, at300.totalHeight);

  // The width of 300 is usable here, so the missing answer comes from the table alone.
  TableBlockRepresentable empty = world.plain();
  empty.columns.clear();
  host.update(empty);
  EXPECT_FALSE(host.sizeThatFits(300).has_value()) << "a table measuring 0 tall";
}

TEST(TableGridHost, buildsAtTheGridsWidthOnlyOnceItHasOne) {
  HostWorld world;
  TableGridHost host(world.grid, world.services());
  host.update(world.plain());
  EXPECT_EQ(world.grid.appliedBuildCount(), 0u) << "width 0 builds nothing";
  // The host answers the grid's width request with a build of the table from its last update, so
  // the build happens here without another update.
  world.grid.widthChanged(320.7);
  EXPECT_EQ(world.grid.appliedBuildCount(), 1u);
  EXPECT_EQ(world.grid.bakedTableSnappedWidth, 320);
  // Keeps currentWidth() in line with the width just built. The next update then finds the same
  // table at the same width and applies nothing.
  world.grid.width = 320.7;
  host.update(world.plain());
  EXPECT_EQ(world.grid.appliedBuildCount(), 1u) << "nothing changed";
  // 0.5 is cut to 0 and ignored, so the last good build stays in place.
  world.grid.widthChanged(0.5);
  EXPECT_EQ(world.grid.bakedTableSnappedWidth, 320);
}

TEST(TableGridHost, fadesOnceForEachChangeBringingAReplacement) {
  HostWorld world;
  TableGridHost host(world.grid, world.services());
  const FindDirective replace{.searchTerm = u"Apples", .replacement = u"Plums"};
  const FindDirective findOnly{.searchTerm = u"Pears"};
  // Each number is the running total of fades after that step. Repeating the same directives adds
  // none, and a change to a find without a replacement adds none; the last step counts because the
  // list changed and contains a replacement. The grid stays at width 0, so no build is needed for
  // a fade.
  const std::vector<std::pair<std::vector<FindDirective>, size_t>> steps = {
      {{}, 0}, {{replace}, 1}, {{replace}, 1}, {{findOnly}, 1}, {{findOnly, replace}, 2}};
  for (const auto& [directives, fades] : steps) {
    TableBlockRepresentable table = world.plain();
    table.environment.findDirectives = directives;
    host.update(table);
    EXPECT_EQ(world.grid.fades.size(), fades);
  }
  EXPECT_EQ(world.grid.fades.front(), 0.2);
}

TEST(TableGridHost, aNewFlashTokenFlashesTheWholeTableOnceItHasAGeometry) {
  HostWorld world;
  TableGridHost host(world.grid, world.services());
  TableBlockRepresentable table = world.plain();
  // The token is marked as seen even though there is nothing to flash yet. The next update creates
  // the geometry but brings the same token, so an old request does not flash late; only a token of
  // 2 does.
  table.flashWholeTableToken = 1;
  host.update(table);
  EXPECT_TRUE(world.grid.flashes.empty()) << "no geometry: consumed silently";
  EXPECT_EQ(host.coordinator().lastFlashToken, 1);

  world.grid.width = 300;
  host.update(table);
  EXPECT_TRUE(world.grid.flashes.empty()) << "the same token again";
  table.flashWholeTableToken = 2;
  host.update(table);
  ASSERT_EQ(world.grid.flashes.size(), 1u);
  const TableGeometry& geometry = *world.grid.geometry();
  EXPECT_EQ(world.grid.flashes[0].first, (Rect{0, 0, geometry.snappedWidth, geometry.totalHeight}));
  EXPECT_EQ(world.grid.flashes[0].second, 6.0);
}

TEST(TableGridHost, followsTheTickOnlyWhileItsTableShowsTimersAndRestartsClickedOnes) {
  HostWorld world;
  // Tables keep a plain pointer to this clock in their environment, so it is declared before the
  // host and outlives it.
  timers::TimerTickClock tick(kf::Date::fromUnix(1'700'000'000));
  kf::FakeClock sessionClock(kf::Date::fromUnix(1'700'000'000));
  auto session = editor::NoteSessionState::create(std::nullopt, sessionClock);
  TableGridHost host(world.grid, world.services());
  world.grid.width = 300;

  TableBlockRepresentable plain = world.plain();
  plain.environment.timerTick = &tick;
  // A tick clock in the environment is not enough: the host follows it only for a table whose
  // cells show timers, so plain tables are not rebuilt at each tick.
  host.update(plain);
  EXPECT_FALSE(host.followsTick());

  TableBlockRepresentable timed = world.cells.table({u"Step", u"Time"}, {u"Boil | {: 5m}"});
  timed.environment.timerTick = &tick;
  timed.environment.noteSessionState = session;
  timed.environment.currentNoteVaultPath = u"Notes/n.md";
  host.update(timed);
  EXPECT_TRUE(host.followsTick());
  // Taken after the update, so the comparison counts only the build that the tick causes.
  const uint64_t builds = world.grid.appliedBuildCount();
  tick.setNow(kf::Date::fromUnix(1'700'000'001));
  EXPECT_EQ(world.grid.appliedBuildCount(), builds + 1) << "a tick shows the timers' new state";

  const editor::NoteSessionState::TimerKey key{
      .vaultPath = "Notes/n.md", .lineNumber = 5, .content = "5m"};
  const kf::Date old = kf::Date::fromUnix(1'600'000'000);
  // Gives the timer a start far in the past, so that a restart shows as a later date. The callback
  // on the grid comes from the host and writes to this session under the same key.
  session->timerStartDates.set({{key, old}});
  ASSERT_TRUE(static_cast<bool>(world.grid.onResetTimer));
  world.grid.onResetTimer(key);
  EXPECT_GT(session->timerStartDates.get().at(key), old) << "restarted at the click";

  // Going back to a table without timers ends the following, which shows that the choice is made
  // anew at each update.
  host.update(plain);
  EXPECT_FALSE(host.followsTick());
}

}  // namespace table_grid_host_test
}  // namespace kestrow::rendered::tables
