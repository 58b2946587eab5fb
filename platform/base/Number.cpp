/*
 * Converts between numbers and text, partly in fixed C or Swift notation and partly by the current
 * locale. The parsers accept a text only as a whole and return nullopt otherwise; their UTF-16
 * overloads check for ASCII, narrow the text and pass it to the byte versions. The formatters
 * handle NaN and infinities before any digit layout where they need their own spelling. The
 * separator functions at the end ask ICU and fall back to fixed symbols.
 */
#include "platform/base/Number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

#include "platform/base/CurrentLocale.h"

namespace kf {

namespace detail {

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace detail

namespace {

bool isAsciiNumberText(TextView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

// Keeps only the low byte of each unit, so callers must check for ASCII first: U+0131 would
// otherwise turn into the digit 1.
std::string narrowAscii(TextView text) { return std::string(text.begin(), text.end()); }

// strtod skips these before the number; a leading blank must reject the text instead.
bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<double> parseDoubleC(std::string_view text) {
  if (text.empty() || isCSpace(text.front())) return std::nullopt;
  // strtod needs a terminated string; an embedded NUL then shows up as a leftover.
  const std::string terminated(text);
  char* end = nullptr;
  const double value = strtod_l(terminated.c_str(), &end, detail::cLocale());
  // The number must end where the text ends: "1.5x" and "1.5 " leave a remainder, and "abc" leaves
  // everything. Magnitude is not checked, so "1e999" comes back as infinity.
  if (end != terminated.c_str() + terminated.size()) return std::nullopt;
  return value;
}

std::optional<double> parseDoubleC(TextView text) {
  // No character outside ASCII can be part of a C-locale number.
  if (!isAsciiNumberText(text)) return std::nullopt;
  // The narrowed temporary lives until the end of this full expression, so the view stays valid
  // throughout the parse.
  return parseDoubleC(std::string_view(narrowAscii(text)));
}

std::optional<int64_t> parseInt64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches both an empty text and a lone sign.
  if (text.empty()) return std::nullopt;
  // Accumulating towards the negative side reaches INT64_MIN without overflowing.
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Each digit is subtracted: "128" goes through -1 and -12 to -128, and the sign is settled
    // after the loop.
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_sub_overflow(value, c - '0', &value)) {
      return std::nullopt;
    }
  }
  if (negative) return value;
  // INT64_MIN has no positive counterpart, so "9223372036854775808" is rejected here while the
  // same digits with a minus sign were returned above.
  if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
  return -value;
}

std::optional<int64_t> parseInt64(TextView text) {
  if (!isAsciiNumberText(text)) return std::nullopt;
  return parseInt64(std::string_view(narrowAscii(text)));
}

std::string formatFixed(double value, int fractionDigits) {
  return formatC("%.*f", std::clamp(fractionDigits, 0, 12), value);
}

std::string swiftDescription(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits, as "d.ddde±x", then laid out the way Swift prints them.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = scientific.find('e');
  std::string digits(scientific.substr(0, e));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                  scientific.data() + scientific.size(), exponent);

  std::string text = std::signbit(value) ? "-" : "";
  const int digitCount = static_cast<int>(digits.size());
  // Swift switches to exponent form above 2^53, where not every whole number is exact.
  constexpr double largestExactWhole = 9007199254740992.0;
  // 0.00001 has exponent -5 and prints as "1e-05", with the exponent padded to two digits; 1e16
  // prints as "1e+16".
  if (exponent < -4 || std::fabs(value) > largestExactWhole) {
    text += digits[0];
    if (digitCount > 1) text += "." + digits.substr(1);
    text += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
  } else if (exponent < 0) {
    // For 0.00012 the digits are "12" and the exponent is -4, so three zeros follow the point.
    text += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 < digitCount) {
    // For 1234.5 the digits are "12345" and the exponent is 3, so the point goes in after four
    // digits.
    text += digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<size_t>(exponent + 1));
  } else {
    // No fraction digits remain: 100 has the digit "1" and exponent 2, gets two zeros and ends as
    // "100.0".
    text += digits + std::string(static_cast<size_t>(exponent + 1 - digitCount), '0') + ".0";
  }
  return text;
}

std::string formatMathNumber(double value, int maxFractionDigits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return formatC("%.0f", value);
  const int digits = std::clamp(maxFractionDigits, 0, 12);
  std::string text = formatC("%.*f", digits, value);
  // Without a fraction the zeros belong to the whole part: 99.6 at 0 digits gives "100", which
  // trimming would cut to "1". With a fraction, 1.999 at 2 digits goes from "2.00" to "2." to "2".
  if (digits >= 1) {
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

// Halves move outward whatever the current rounding mode: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAwayFromZero(double value) { return std::round(value); }

namespace {

Text separatorSymbol(icu::DecimalFormatSymbols::ENumberFormatSymbol symbol, Text fallback) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(icu::Locale(currentLocaleId().c_str()), status);
  if (U_FAILURE(status)) return fallback;
  const icu::UnicodeString& text = symbols.getConstSymbol(symbol);
  if (text.isEmpty()) return fallback;
  // The symbol is a reference into the local `symbols`, so its characters are copied out before
  // that object is destroyed.
  return Text(text.getBuffer(), static_cast<size_t>(text.length()));
}

}  // namespace

Text decimalSeparator() {
  return separatorSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, u".");
}

Text groupingSeparator() {
  return separatorSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, u",");
}

// If ICU yields no symbol, the "." fallback makes this false.
bool localeUsesDecimalComma() { return decimalSeparator() == u","; }

}  // namespace kf
