/*
 * Builds and cuts the styled text that table cells show, keeping attributes and spans in step with
 * the characters. One path looks up a failed formula's sentence by its span and turns it into a
 * short marker; the other splits a text at its break opportunities and cuts each part out as a
 * piece.
 */
#include "app/rendered/tables/TableCellText.h"

#include "app/rendered/tables/TableInlineResolution.h"

namespace kestrow::rendered::tables {

RowText rowTextPiece(const RowText& text, kf::Range range) {
  RowText piece;
  for (const auto& run : text.attributed.runs()) {
    const int64_t start = std::max(run.range.location, range.location);
    const int64_t end = std::min(run.range.end(), range.end());
    if (start >= end) continue;
    piece.append(formatting::AttributedText(
        text.text().substr(static_cast<size_t>(start), static_cast<size_t>(end - start)),
        run.attributes));
  }
  for (const RowSpan& span : text.spans) {
    const int64_t start = std::max(span.range.location, range.location);
    const int64_t end = std::min(span.range.end(), range.end());
    if (start >= end) continue;
    // Spans count from the start of the piece: one over 5 to 9 cut by a range from 7 to 12 becomes
    // location 0, length 2.
    piece.addSpan({.location = start - range.location, .length = end - start}, span.value);
  }
  return piece;
}

RowText makeFormulaErrorMarker(const kf::Text& sentence, const formatting::Font& font,
                               kf::Rgba color) {
  formatting::Font smallCapitals = font;
  smallCapitals.features = font.features.empty() ? "smcp" : font.features + ", smcp";
  RowText marker;
  marker.append(u"err", {.font = smallCapitals, .foregroundColor = color});
  marker.addSpan({.location = 0, .length = 3}, RowSpan::FormulaError{sentence});
  return marker;
}

std::optional<RowText> FormulaErrorBadge::operator()(kf::Range spanRange,
                                                     const formatting::Font& font) const {
  if (map_.empty()) return std::nullopt;
  const auto sentence = formulaErrorSentenceAt(map_, spanRange);
  if (!sentence) return std::nullopt;
  return makeFormulaErrorMarker(*sentence, font, color_);
}

RowText lineBreakTokenString(const RowText& text, const TextMeasurer& measurer) {
  RowText result;
  std::vector<int64_t> bounds = measurer.lineBreakOpportunities(text.text());
  // The end of the text closes the last token, which would otherwise be lost.
  bounds.push_back(text.length());
  int64_t start = 0;
  for (const int64_t end : bounds) {
    const kf::Range token =
        trimTrailingWhitespace({.location = start, .length = end - start}, text.text());
    start = end;
    // A token of white space alone is dropped, so it leaves no empty line.
    if (token.length <= 0) continue;
    if (result.length() > 0) result.append(u"\n", {});
    result.append(rowTextPiece(text, token));
  }
  return result;
}

}  // namespace kestrow::rendered::tables
