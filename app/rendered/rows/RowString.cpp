/*
 * Answers a row's height from the last result, then from the map, and only then by measuring.
 */
#include "app/rendered/rows/RowString.h"

#include <cmath>
#include <utility>

#include "app/rendered/rows/RenderKeys.h"

namespace kestrow::rendered {

std::optional<int64_t> rowHeightKey(std::optional<double> width, bool singleLine) {
  if (!width || !std::isfinite(*width) || *width <= 0) return std::nullopt;
  // The low bit keeps the two line modes apart: a width of 100.2 falls in bucket 200 and gives key
  // 400, or 401 for a single line.
  return widthBucket(*width) * 2 + (singleLine ? 1 : 0);
}

std::optional<double> RowString::height(std::optional<double> width, bool singleLine,
                                        const TextMeasurer& measurer) const {
  const std::optional<int64_t> key = rowHeightKey(width, singleLine);
  if (!key) return std::nullopt;
  if (last_ && last_->first == *key) return last_->second;
  if (const auto found = heights_.find(*key); found != heights_.end()) {
    last_.emplace(*key, found->second);
    return found->second;
  }
  // Widths that share a bucket also share the height measured for whichever came first.
  const double measured = measureRowHeight(text_, *width, singleLine, measurer);
  // A measure that is not positive, NaN included, is not kept, so the next call measures again.
  if (!(measured > 0)) return std::nullopt;
  heights_.emplace(*key, measured);
  last_.emplace(*key, measured);
  return measured;
}

}  // namespace kestrow::rendered
