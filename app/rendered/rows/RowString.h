#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "app/rendered/rows/RowText.h"
#include "core/formatting/AttributedText.h"

namespace kestrow::rendered {

class TextMeasurer;

// The height key of a row measured at `width`: the width in half-point buckets (rounded, halves
// away from zero) × 2, plus 1 for a single line. None for a missing, non-finite or non-positive
// width: such a row has no size of its own.
[[nodiscard]] std::optional<int64_t> rowHeightKey(std::optional<double> width, bool singleLine);

// One row's string with the heights measured for it. Rows showing equal inputs share one
// object, so a height measured for one serves all; it goes when the last row lets go of it.
// Main thread.
class RowString {
 public:
  RowString(RowText text, formatting::Font baseFont)
      : text_(std::move(text)), baseFont_(std::move(baseFont)) {}
  RowString(const RowString&) = delete;
  RowString& operator=(const RowString&) = delete;

  [[nodiscard]] const RowText& text() const { return text_; }
  [[nodiscard]] const formatting::Font& baseFont() const { return baseFont_; }

  // The row's height at `width`: measured once per height key and kept; none without a key or
  // when the measure gives no positive height (an empty row).
  [[nodiscard]] std::optional<double> height(std::optional<double> width, bool singleLine,
                                             const TextMeasurer& measurer) const;
  // How many heights are kept.
  [[nodiscard]] size_t heightCount() const { return heights_.size(); }

 private:
  RowText text_;
  formatting::Font baseFont_;
  mutable std::unordered_map<int64_t, double> heights_;
  // The last height asked for: layout passes ask the same key again and again.
  mutable std::optional<std::pair<int64_t, double>> last_;
};

}  // namespace kestrow::rendered
