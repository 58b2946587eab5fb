#pragma once

#include <cstdint>
#include <vector>

#include "app/rendered/tables/TableStyle.h"

// How wide each column of a table is: the columns' demands quantised to 16-point steps and held
// to 60 % of the width, then the width shared out in whole points by the largest remainder.
namespace kestrow::rendered::tables {

// A demand in whole points.
struct ColumnTrack {
  int64_t minimum = 0;
  int64_t natural = 0;
  bool isStretchable = false;
  bool operator==(const ColumnTrack&) const = default;
};

// One whole-point width per demand, in order, adding up to the width rounded down whenever that
// is at least 1 (every column 0 below it): everything at its natural width when it fits (the
// stretchable columns, else all columns, growing into the rest), else the minimums plus shares
// of the rest, else the width shared by the minimums.
[[nodiscard]] std::vector<double> allocateColumnWidths(
    const std::vector<TableColumnTrackDemand>& demands, double width);

// The steps of the allocation.
[[nodiscard]] std::vector<ColumnTrack> quantizeColumnTracks(
    const std::vector<TableColumnTrackDemand>& demands, int64_t width);
// Hamilton's method: `total` shared in proportion to the weights (negative ones count as 0),
// the leftover points to the largest remainders, ties to the lower index; evenly when the
// weights add up to less than 1; all zeros when `total` is below 1.
[[nodiscard]] std::vector<int64_t> distributeByLargestRemainder(const std::vector<int64_t>& weights,
                                                                int64_t total);
// `count` shares of the whole part of `total`, the first ones one point more.
[[nodiscard]] std::vector<double> distributeEvenly(int64_t count, double total);

}  // namespace kestrow::rendered::tables
