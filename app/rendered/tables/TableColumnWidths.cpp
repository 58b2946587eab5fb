/*
 * Turns the columns' demands into whole-point widths that fill the table. The demands are first
 * rounded and capped into tracks, then the sums of their natural and minimum widths, held against
 * the available width, choose one of four ways of sharing, each of which ends in the same
 * largest-remainder division. That division works on integers, so rounding neither loses nor adds
 * a point.
 */
#include "app/rendered/tables/TableColumnWidths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kestrow::rendered::tables {

namespace {

// A demand value as whole points: rounded up to 16, capped, 0 for nothing or not a number.
int64_t quantizedTrackValue(double value, int64_t cap) {
  if (cap < 1 || std::isnan(value) || value <= 0) return 0;
  if (std::isinf(value)) return cap;
  // 0.0625 is one sixteenth. With a cap of 300, a value of 50 gives 3.125 steps, so 4 and 64
  // points; 295 gives 19 steps or 304, which the outer minimum brings back to 300.
  const double steps = std::ceil(std::min(value, static_cast<double>(cap)) * 0.0625);
  return std::min(cap, 16 * static_cast<int64_t>(steps));
}

int64_t wholePoints(double width) {
  if (std::isnan(width) || width < 1) return 0;
  // Far beyond any screen; keeps the cast and the products in range.
  constexpr double largest = 1e12;
  return static_cast<int64_t>(std::floor(std::min(width, largest)));
}

std::vector<int64_t> naturals(const std::vector<ColumnTrack>& tracks) {
  std::vector<int64_t> values;
  values.reserve(tracks.size());
  for (const ColumnTrack& track : tracks) values.push_back(track.natural);
  return values;
}

}  // namespace

std::vector<ColumnTrack> quantizeColumnTracks(const std::vector<TableColumnTrackDemand>& demands,
                                              int64_t width) {
  const auto cap = static_cast<int64_t>(std::floor(static_cast<double>(width) * 0.6));
  std::vector<ColumnTrack> tracks;
  tracks.reserve(demands.size());
  for (const TableColumnTrackDemand& demand : demands) {
    const double natural = demand.minimum > demand.natural ? demand.minimum : demand.natural;
    ColumnTrack track{.natural = quantizedTrackValue(natural, cap),
                      .isStretchable = demand.isStretchable};
    // A minimum is at least 48 points but never above the natural width: a natural of 32 gives a
    // minimum of 32, so natural less minimum cannot go negative.
    track.minimum =
        std::min(std::max<int64_t>(quantizedTrackValue(demand.minimum, cap), 48), track.natural);
    tracks.push_back(track);
  }
  return tracks;
}

std::vector<int64_t> distributeByLargestRemainder(const std::vector<int64_t>& weights,
                                                  int64_t total) {
  if (weights.empty()) return {};
  if (total < 1) return std::vector<int64_t>(weights.size(), 0);
  std::vector<int64_t> clamped;
  clamped.reserve(weights.size());
  for (const int64_t weight : weights) clamped.push_back(std::max<int64_t>(weight, 0));
  const int64_t sum = std::accumulate(clamped.begin(), clamped.end(), int64_t{0});
  // With no positive weight the division below would be by zero, so the total is shared evenly.
  if (sum < 1) {
    std::vector<int64_t> even;
    for (const double share : distributeEvenly(static_cast<int64_t>(weights.size()), total)) {
      even.push_back(static_cast<int64_t>(share));
    }
    return even;
  }
  std::vector<int64_t> quotients(clamped.size());
  std::vector<int64_t> remainders(clamped.size());
  int64_t given = 0;
  for (size_t i = 0; i < clamped.size(); ++i) {
    // Weights and totals are widths in points: the product stays far inside 64 bits.
    const int64_t product = clamped[i] * total;
    quotients[i] = product / sum;
    // Weights 1, 1 and 2 with a total of 10 give quotients 2, 2 and 5 and remainders 2, 2 and 0;
    // the one point left goes to the first, for 3, 2 and 5.
    remainders[i] = product - quotients[i] * sum;
    given += quotients[i];
  }
  std::vector<size_t> order(clamped.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // The sort has to be stable, or equal remainders could be served out of column order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return remainders[a] > remainders[b]; });
  const int64_t leftover = total - given;
  for (int64_t i = 0; i < leftover && i < static_cast<int64_t>(order.size()); ++i) {
    ++quotients[order[static_cast<size_t>(i)]];
  }
  return quotients;
}

std::vector<double> distributeEvenly(int64_t count, double total) {
  if (count < 1) return {};
  const int64_t whole = wholePoints(total);
  std::vector<double> shares(static_cast<size_t>(count), static_cast<double>(whole / count));
  // Three shares of 10 are 3 each with one point over, so 4, 3 and 3.
  for (int64_t i = 0; i < whole % count; ++i) shares[static_cast<size_t>(i)] += 1;
  return shares;
}

std::vector<double> allocateColumnWidths(const std::vector<TableColumnTrackDemand>& demands,
                                         double width) {
  if (demands.empty()) return {};
  const int64_t available = wholePoints(width);
  if (available < 1) return std::vector<double>(demands.size(), 0);
  const std::vector<ColumnTrack> tracks = quantizeColumnTracks(demands, available);
  std::vector<int64_t> widths;
  int64_t naturalSum = 0;
  int64_t minimumSum = 0;
  for (const ColumnTrack& track : tracks) {
    naturalSum += track.natural;
    minimumSum += track.minimum;
  }
  const bool anyStretchable = std::any_of(tracks.begin(), tracks.end(),
                                          [](const ColumnTrack& t) { return t.isStretchable; });
  if (available >= naturalSum && !anyStretchable) {
    widths = distributeByLargestRemainder(naturals(tracks), available);
  } else if (available >= naturalSum) {
    std::vector<int64_t> stretchWeights;
    int64_t fixed = 0;
    widths.assign(tracks.size(), 0);
    for (size_t i = 0; i < tracks.size(); ++i) {
      if (tracks[i].isStretchable) {
        stretchWeights.push_back(tracks[i].natural);
      } else {
        widths[i] = tracks[i].natural;
        fixed += tracks[i].natural;
      }
    }
    // With 500 available, a fixed 96 and stretchable naturals of 64 and 128, the 404 left divide
    // into 135 and 269.
    const std::vector<int64_t> shares =
        distributeByLargestRemainder(stretchWeights, available - fixed);
    size_t next = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
      if (tracks[i].isStretchable) widths[i] = shares[next++];
    }
  } else if (available >= minimumSum) {
    std::vector<int64_t> slack;
    for (const ColumnTrack& track : tracks) slack.push_back(track.natural - track.minimum);
    // The rest is smaller than the total slack here, so no column passes its natural width: with
    // 300 available, minimums 48 and 96 and naturals of 176 give slacks 128 and 80, shares 96 and
    // 60, and widths 144 and 156.
    const std::vector<int64_t> shares = distributeByLargestRemainder(slack, available - minimumSum);
    for (size_t i = 0; i < tracks.size(); ++i) widths.push_back(tracks[i].minimum + shares[i]);
  } else {
    std::vector<int64_t> minimums;
    for (const ColumnTrack& track : tracks) minimums.push_back(track.minimum);
    // Here columns go below their minimums: three minimums of 48 in 100 points become 34, 33 and
    // 33.
    widths = distributeByLargestRemainder(minimums, available);
  }
  return std::vector<double>(widths.begin(), widths.end());
}

}  // namespace kestrow::rendered::tables
