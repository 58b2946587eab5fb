#pragma once

#include "core/formatting/TypographyLocale.h"
#include "platform/base/Text.h"

// The display text of a plain number in the rendered pane's math views.
namespace kestrow::rendered {

// Common fractions strictly between 0 and 1 as one glyph ("½", "⅓", …, within 1e-9); every
// other number with at most six fraction digits and the locale's separators. Values that are not
// finite show as "Infinity", "-Infinity" and "NaN".
[[nodiscard]] kf::Text formatMathNumber(double value, const formatting::TypographyLocale& locale);

// A number text ("1234.5") with the locale's grouping before the first "." and its decimal
// separator in place of that ".".
[[nodiscard]] kf::Text applyNumberSeparators(kf::TextView text,
                                             const formatting::TypographyLocale& locale);

// Digits (optionally led by "-") in groups of three from the right. An empty separator, fewer
// than four digits, or a text that is not such a run ("Infinity", "NaN") stay as they are.
[[nodiscard]] kf::Text groupDigits(kf::TextView digits, kf::TextView separator);

}  // namespace kestrow::rendered
