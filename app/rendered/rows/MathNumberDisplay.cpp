/*
 * Formats a number in stages: a close match with a common fraction ends the work with one glyph,
 * otherwise the plain number text is split at its point, the integer part is grouped and the
 * locale's separators are put in.
 */
#include "app/rendered/rows/MathNumberDisplay.h"

#include <array>
#include <cmath>
#include <utility>

#include "platform/base/Number.h"

namespace kestrow::rendered {

namespace {

// Consulted in this order.
const std::array<std::pair<double, char16_t>, 15> fractionGlyphs{{
    {0.5, u'\u00BD'},
    {0.25, u'\u00BC'},
    {0.75, u'\u00BE'},
    {1.0 / 3, u'\u2153'},
    {2.0 / 3, u'\u2154'},
    {0.2, u'\u2155'},
    {0.4, u'\u2156'},
    {0.6, u'\u2157'},
    {0.8, u'\u2158'},
    {1.0 / 6, u'\u2159'},
    {5.0 / 6, u'\u215A'},
    {0.125, u'\u215B'},
    {0.375, u'\u215C'},
    {0.625, u'\u215D'},
    {0.875, u'\u215E'},
}};

bool isDigitRun(kf::TextView text) {
  if (text.empty()) return false;
  for (char16_t unit : text) {
    if (unit < u'0' || unit > u'9') return false;
  }
  return true;
}

}  // namespace

kf::Text formatMathNumber(double value, const formatting::TypographyLocale& locale) {
  if (value > 0 && value < 1) {
    for (const auto& [fraction, glyph] : fractionGlyphs) {
      // The tolerance absorbs rounding from earlier arithmetic: 0.3333333333 is about 3e-11 away
      // from 1/3 and becomes the glyph, while 0.333 stays a decimal number.
      if (std::abs(value - fraction) < 1e-9) return kf::Text(1, glyph);
    }
  }
  return applyNumberSeparators(kf::toUtf16(kf::formatMathNumber(value, 6)), locale);
}

kf::Text applyNumberSeparators(kf::TextView text, const formatting::TypographyLocale& locale) {
  const size_t point = text.find(u'.');
  if (point == kf::TextView::npos) return groupDigits(text, locale.groupingSeparator);
  // Only the integer part is grouped: "1234567.8912" with "," and "." becomes "1,234,567.8912".
  kf::Text result = groupDigits(text.substr(0, point), locale.groupingSeparator);
  result += locale.decimalSeparator;
  result += text.substr(point + 1);
  return result;
}

kf::Text groupDigits(kf::TextView digits, kf::TextView separator) {
  if (separator.empty()) return kf::Text(digits);
  const bool negative = digits.starts_with(u'-');
  const kf::TextView rest = negative ? digits.substr(1) : digits;
  // The sign is already removed, so "-123" counts as three digits and stays unchanged.
  if (rest.size() < 4 || !isDigitRun(rest)) return kf::Text(digits);
  kf::Text result = negative ? u"-" : u"";
  const size_t count = rest.size();
  for (size_t index = 0; index < count; ++index) {
    // A separator goes in wherever a multiple of three digits remains: in "12345" that is index 2,
    // giving "12,345". Excluding index 0 keeps "123456" from starting with one.
    if (index > 0 && (count - index) % 3 == 0) result += separator;
    result += rest[index];
  }
  return result;
}

}  // namespace kestrow::rendered
