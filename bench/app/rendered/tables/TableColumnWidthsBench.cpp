// Sharing a table's width among its columns, at the widths a live resize passes through: one
// pass per step over the columns and one sort by remainder.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/rendered/tables/TableColumnWidths.h"

namespace {

using namespace kestrow::rendered::tables;

void BM_AllocateColumnWidths(benchmark::State& state) {
  std::vector<TableColumnTrackDemand> demands;
  for (int64_t i = 0; i < state.range(0); ++i) {
    demands.push_back({.minimum = 20.0 + static_cast<double>(i % 7) * 9,
                       .natural = 60.0 + static_cast<double>(i % 5) * 70,
                       .isStretchable = i % 4 == 1});
  }
  double width = 300;
  for (auto _ : state) {
    benchmark::DoNotOptimize(allocateColumnWidths(demands, width));
    width = width >= 1400 ? 300 : width + 7.5;
  }
}
BENCHMARK(BM_AllocateColumnWidths)->Arg(4)->Arg(12)->Arg(40);

}  // namespace
