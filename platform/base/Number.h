#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <locale.h>

#include "platform/base/Text.h"

namespace kf {

// Reads the WHOLE text as a double with strtod in the C locale: not empty, no leading blank,
// nothing left over. Accepts everything strtod does: "+1.5", "1e3", "5.", ".5", "0x1p4", "inf",
// "nan". Out-of-range values give ±infinity or zero, as strtod returns them. Digits other
// than ASCII ("٣") never parse.
std::optional<double> parseDoubleC(std::string_view text);
std::optional<double> parseDoubleC(TextView text);

// Reads an optional "+" or "-" followed by ASCII digits only, the whole text; nothing on an
// empty text, any other character, or a value outside the signed 64-bit range.
std::optional<int64_t> parseInt64(std::string_view text);
std::optional<int64_t> parseInt64(TextView text);

namespace detail {

// The C locale, made once and never freed (every thread may use it with uselocale).
locale_t cLocale();

// Switches the calling thread to the C locale for its lifetime.
class ScopedCLocale {
 public:
  ScopedCLocale() : previous_(uselocale(cLocale())) {}
  ~ScopedCLocale() { uselocale(previous_); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t previous_;
};

template <class T>
inline constexpr bool isPrintfArgument =
    std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_enum_v<T>;

}  // namespace detail

// printf-style formatting that always runs in the C/POSIX locale, whatever the process
// locale: "%.2f" always writes ".", "%'d" never groups. Only scalars and C strings may be
// passed, as with snprintf itself; `format` must be a printf format the arguments match.
template <class... Args>
std::string formatC(const char* format, Args... args) {
  static_assert((detail::isPrintfArgument<Args> && ...),
                "formatC takes only numbers, enums and C strings");
  detail::ScopedCLocale inC;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  const int size = std::snprintf(nullptr, 0, format, args...);
  if (size <= 0) return {};
  std::string result(static_cast<size_t>(size), '\0');
  std::snprintf(result.data(), result.size() + 1, format, args...);
#pragma GCC diagnostic pop
  return result;
}

// "%.Nf" in the C locale with N clamped to 0…12. Negative zero keeps its sign ("-0.00").
std::string formatFixed(double value, int fractionDigits);

// The shortest text that reads back as the same double, laid out as Swift's `description`:
// "1.0", "0.1", "123456.789", "-0.0"; exponent form with a sign and at least two exponent
// digits below 1e-4 and above 2^53 ("1e-05", "1e+16", "5e-324"); "nan", "inf", "-inf".
std::string swiftDescription(double value);

// The number text of math results: "NaN", "Infinity", "-Infinity"; whole values below 1e15
// as "%.0f"; otherwise "%.Nf" (N = maxFractionDigits clamped to 0…12) with trailing zeros and
// then a trailing "." removed when N ≥ 1. Always "." and no grouping.
std::string formatMathNumber(double value, int maxFractionDigits = 6);

// Rounds to the nearest whole number, halves away from zero (2.5 → 3, -2.5 → -3), whatever
// the floating-point rounding mode.
double roundHalfAwayFromZero(double value);

// The decimal and grouping separators of the current formatting locale (see
// CurrentLocale.h), read on each call; "." and "," when the locale has none.
Text decimalSeparator();
Text groupingSeparator();

// True when the current locale's decimal separator is exactly ",".
bool localeUsesDecimalComma();

}  // namespace kf
