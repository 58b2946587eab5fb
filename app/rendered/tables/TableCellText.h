#pragma once

#include <optional>

#include "app/rendered/rows/RowText.h"
#include "app/rendered/rows/TextMeasurer.h"
#include "app/rendered/tables/TableFormulaErrors.h"
#include "core/formatting/AttributedText.h"
#include "platform/base/Rgba.h"

namespace kestrow::rendered::tables {

// What a cell shows in place of a formula that failed: "err" in small capitals of `font`'s size
// and `color`, carrying the sentence for tooltips and accessibility.
[[nodiscard]] RowText makeFormulaErrorMarker(const kf::Text& sentence, const formatting::Font& font,
                                             kf::Rgba color);

// The markers of one cell's failed formulas, found by the formula span's range in the cell's
// text; nothing for a span without an error.
class FormulaErrorBadge {
 public:
  FormulaErrorBadge(FormulaErrorMap map, kf::Rgba color) : map_(std::move(map)), color_(color) {}
  [[nodiscard]] std::optional<RowText> operator()(kf::Range spanRange,
                                                  const formatting::Font& font) const;

 private:
  FormulaErrorMap map_;
  kf::Rgba color_;
};

// The characters of `range` with their attributes and the parts of the spans over them.
[[nodiscard]] RowText rowTextPiece(const RowText& text, kf::Range range);

// `text` broken at every place a line may break, one piece per line without the white space
// that followed it, attributes and spans kept: what a column's narrowest width is measured on.
[[nodiscard]] RowText lineBreakTokenString(const RowText& text, const TextMeasurer& measurer);

}  // namespace kestrow::rendered::tables
