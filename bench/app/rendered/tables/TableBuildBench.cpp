// Building a 1,000-row, 6-column table for its grid at one width: once from nothing (resolution,
// measuring, every cell string), then again for a new grid from the render cache's strings and
// geometry, as when the same note is shown in a second pane.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/rendered/tables/TableBlockGridModel.h"
#include "app/rendered/tables/TableBuildPipeline.h"
#include "tests/app/rendered/tables/TableCellTestSupport.h"

namespace {

using namespace kestrow::rendered;
using namespace kestrow::rendered::tables;

// Takes the place of a grid on screen: redraws, fades and copy flashes are ignored, so the
// benchmarks time the build without any drawing. The constant width of 900 matches the width both
// benchmarks pass to buildTable and has to change together with it.
class SilentGrid final : public TableBlockGridModel {
 public:
  void setNeedsDisplay(Rect) override {}
  void setNeedsDisplayAll() override {}
  bool addFindReplaceFade(double) override { return false; }
  void flashCopy(Rect, double, CopyFlashExtent) override {}
  [[nodiscard]] double currentWidth() const override { return 900; }
};

// The day, quantity and note repeat every 31, 17 and 4 rows, so cell strings recur often, but no
// two whole lines are equal: the pattern would first repeat after 2,108 rows. Row 40 gives "May 10
// | apples | 7 | 2.50 | {=Kilograms * Price} | picked early".
TableBlockRepresentable bigTable(cellfixtures::TableCellWorld& world) {
  TableBlockRepresentable table = world.table({u"Day", u"Crop", u"Kilograms", u"Price", u"Total",
                                               u"Notes"},
                                              {});
  const char16_t* notes[] = {u"picked early", u"a note about the orchard and its trees",
                             u"late frost", u"sold at the market"};
  for (int row = 0; row < 1000; ++row) {
    kf::Text line = u"May " + kf::toUtf16(std::to_string(row % 31 + 1)) + u" | apples | " +
                    kf::toUtf16(std::to_string(row % 17 + 1)) + u" | 2.50 | {=Kilograms * Price} | " +
                    notes[row % 4];
    table.nodes.push_back(kestrow::rendered::test::makeItem(kestrow::markup::ItemType::table, line,
                                                            0, std::nullopt, 5 + row));
  }
  return table;
}

void BM_BuildTableFromNothing(benchmark::State& state) {
  cellfixtures::TableCellWorld world;
  const TableBlockRepresentable table = bigTable(world);
  for (auto _ : state) {
    TableRenderCache cache;
    // The world outlives the iterations, so its render cache is trimmed each time; otherwise later
    // builds could reuse what earlier ones left there. The trim runs inside the timing.
    world.renderCache.trim(kestrow::sync::CacheTrimLevel::critical);
    SilentGrid grid;
    auto coordinator = TableBlockRepresentable::makeCoordinator();
    buildTable(table, grid, 900, *coordinator, {.text = world.services(), .cache = &cache});
    benchmark::DoNotOptimize(grid.geometry());
  }
}
BENCHMARK(BM_BuildTableFromNothing)->Unit(benchmark::kMillisecond);

void BM_BuildTableFromTheCaches(benchmark::State& state) {
  cellfixtures::TableCellWorld world;
  const TableBlockRepresentable table = bigTable(world);
  // Declared outside the loop because it carries strings and geometry from the untimed first build
  // into each timed one. The first grid and coordinator end with their block.
  TableRenderCache cache;
  {
    SilentGrid first;
    auto coordinator = TableBlockRepresentable::makeCoordinator();
    buildTable(table, first, 900, *coordinator, {.text = world.services(), .cache = &cache});
  }
  for (auto _ : state) {
    // A new grid and coordinator per iteration leave the caches as the means of reuse.
    SilentGrid grid;
    auto coordinator = TableBlockRepresentable::makeCoordinator();
    buildTable(table, grid, 900, *coordinator, {.text = world.services(), .cache = &cache});
    benchmark::DoNotOptimize(grid.geometry());
  }
}
BENCHMARK(BM_BuildTableFromTheCaches)->Unit(benchmark::kMillisecond);

}  // namespace
