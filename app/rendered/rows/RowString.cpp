#include "app/rendered/rows/RowString.h"

#include <cmath>

#include "app/rendered/rows/RenderKeys.h"

namespace kestrow::rendered {

std::optional<int64_t> rowHeightKey(std::optional<double> width, bool singleLine) {
  if (!width || !std::isfinite(*width) || *width <= 0) return std::nullopt;
  return widthBucket(*width) * 2 + (singleLine ? 1 : 0);
}

std::optional<double> RowString::height(std::optional<double> width, bool singleLine,
                                        const TextMeasurer& measurer) const {
  const std::optional<int64_t> key = rowHeightKey(width, singleLine);
  if (!key) return std::nullopt;
  if (const auto found = heights_.find(*key); found != heights_.end()) {
    return found->second > 0 ? std::optional(found->second) : std::nullopt;
  }
  const double measured = measureRowHeight(text_, *width, singleLine, measurer);
  if (!(measured > 0)) return std::nullopt;
  heights_.emplace(*key, measured);
  return measured;
}

}  // namespace kestrow::rendered
