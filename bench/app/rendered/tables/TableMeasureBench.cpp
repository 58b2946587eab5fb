// Laying a table out with Pango at the widths a live resize passes through: per cell two layouts
// for its column's demand and one for its height, on strings built once.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/tables/TableMeasurement.h"
#include "platform/base/Text.h"

namespace {

using namespace kestrow::rendered;
using namespace kestrow::rendered::tables;

MeasurableRows sampleRows(int64_t rowCount) {
  const char16_t* words[] = {u"apples", u"a note about the orchard and its trees", u"12.50",
                             u"Thursday", u"picked early before the frost came down"};
  MeasurableRows rows;
  for (int64_t r = 0; r <= rowCount; ++r) {
    std::vector<MeasurableCell>& row = rows.emplace_back();
    for (int64_t c = 0; c < 5; ++c) {
      MeasurableCell cell{.mediaLineHeight = 17};
      cell.attributedText.append(words[(r + c) % 5],
                                 {.font = kestrow::formatting::Font{.size = r == 0 ? 15.0 : 13.0}});
      row.push_back(std::move(cell));
    }
  }
  return rows;
}

void BM_MeasureTable(benchmark::State& state) {
  const kestrow::platform::PangoTextMeasurer pango;
  const MeasurableRows rows = sampleRows(state.range(0));
  const TableStyle style{.fontSize = 15};
  double width = 300;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TableLayout::measure(rows, style, width, pango));
    width = width >= 1400 ? 300 : width + 37;
  }
}
BENCHMARK(BM_MeasureTable)->Arg(5)->Arg(40);

}  // namespace
