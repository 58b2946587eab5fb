/*
 * Turns the render and locale settings into the style values the table steps share, and hashes
 * styles and measured geometry. makeTableStyle fills a style from the settings, then sets its
 * picture cap with tableMediaCapHeight, from the pane's height or, without one, from a measured
 * data-cell line. Both hashValue methods feed their fields in a fixed order through the two
 * helpers, so objects that compare equal hash equal.
 */
#include "app/rendered/tables/TableStyle.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/rendered/rows/RichContentPredicate.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "platform/base/Hasher.h"

namespace kestrow::rendered::tables {

namespace {

// 0 and −0 compare equal but differ in their sign bit, so both are hashed as 0.0; hashing the raw
// bits would give equal styles different hashes.
void combineTableDouble(kf::Hasher& hasher, double value) {
  hasher.combineUInt(std::bit_cast<uint64_t>(value == 0 ? 0.0 : value));
}

// The count goes in first so neighbouring lists can't run together: {1}, {2, 3} and {1, 2}, {3}
// feed different sequences.
void combineTableDoubles(kf::Hasher& hasher, const std::vector<double>& values) {
  hasher.combineUInt(values.size());
  for (const double value : values) combineTableDouble(hasher, value);
}

}  // namespace

uint64_t TableStyle::hashValue() const {
  kf::Hasher hasher;
  combineTableDouble(hasher, fontSize);
  combineTableDouble(hasher, headerScale);
  combineTableDouble(hasher, cellScale);
  hasher.combineOptional(headerWeight,
                         [](kf::Hasher& into, double weight) { combineTableDouble(into, weight); });
  hasher.combineBytes(fontFamily);
  hasher.combineUInt(fontFamily.size());
  hasher.combineBool(smartTypography);
  hasher.combineBool(inlineFormattingDisabled);
  hasher.combineUInt(std::hash<formatting::TypographyLocale>{}(typographyLocale));
  combineTableDouble(hasher, cellPaddingH);
  combineTableDouble(hasher, cellPaddingV);
  combineTableDouble(hasher, headerDividerHeight);
  combineTableDouble(hasher, dataRowBorder);
  combineTableDouble(hasher, mediaCapHeight);
  return hasher.finish();
}

uint64_t TableGeometry::hashValue() const {
  kf::Hasher hasher;
  combineTableDouble(hasher, snappedWidth);
  combineTableDoubles(hasher, columnWidths);
  combineTableDoubles(hasher, rowHeights);
  combineTableDoubles(hasher, rowYOrigins);
  combineTableDouble(hasher, totalHeight);
  return hasher.finish();
}

double tableCellLineHeight(const std::string& fontFamily, double fontSize, double scale,
                           const formatting::FontCatalog& fonts, const TextMeasurer& measurer) {
  return cachedDefaultLineHeight(fontFamily, fontSize * scale, fonts, measurer);
}

// A pane 900 high gives 630 / 40 = 15.75, rounded to 16, so 640; one 400 high gives 7 × 40 = 280
// and is raised to 320.
double tableMediaCapHeight(double dataCellLineHeight, std::optional<double> mediaPaneHeight) {
  // A line height of 20 gives 340; the floor of 1 keeps the cap at 17 or more when the line height
  // is zero or negative.
  if (!mediaPaneHeight) return std::max(dataCellLineHeight, 1.0) * 17;
  const double height = *mediaPaneHeight;
  if (!std::isfinite(height) || height <= 0) return 400;
  // std::round takes halves away from zero.
  return std::max(40 * std::round(height * 0.7 / 40), 320.0);
}

TableStyle makeTableStyle(const RenderSettings& settings, const LocaleSettings& locale,
                          std::optional<double> mediaPaneHeight,
                          const formatting::FontCatalog& fonts, const TextMeasurer& measurer) {
  TableStyle style{.fontSize = settings.renderedFontSize.get(),
                   .fontFamily = settings.renderedFontFamily.get(),
                   .smartTypography = settings.smartTypography.get(),
                   .inlineFormattingDisabled = settings.inlineFormattingDisabled.get(),
                   .typographyLocale = locale.makeTypographyLocale()};
  // With a pane height the cap doesn't depend on the line height, so the font isn't measured and 0
  // stands in.
  const double lineHeight = mediaPaneHeight ? 0
                                            : tableCellLineHeight(style.fontFamily, style.fontSize,
                                                                  style.cellScale, fonts, measurer);
  style.mediaCapHeight = tableMediaCapHeight(lineHeight, mediaPaneHeight);
  return style;
}

}  // namespace kestrow::rendered::tables
