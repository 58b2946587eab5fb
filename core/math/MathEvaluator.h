#pragma once

#include <string>
#include <string_view>

namespace kestrow::math {

// The entry point of math evaluation. Holds the fixed locale and the number text that every
// math result goes through on screen, in exports and on the clipboard.
class MathEvaluator {
 public:
  // All math lower-casing and formatting happens in this locale, never the user's.
  static constexpr std::string_view posixLocale = "en_US_POSIX";

  // The message of every operation that meets a whole column where one value is needed.
  static constexpr std::string_view columnReferenceOutsideAggregateError =
      "column reference outside an aggregate";

  // "NaN", "Infinity", "-Infinity"; whole numbers below 1e15 without fraction ("-0" for
  // negative zero); otherwise at most `precision` (0…12) fraction digits with trailing zeros
  // and point removed. Always "." and no grouping.
  static std::string format(double value, int precision);
  static std::string format(double value) { return format(value, 6); }

  // "12.5 km"; a currency symbol goes first with no space: "$12.5", "$-5".
  static std::string formatQuantity(double value, std::string_view unit);
  static std::string formatQuantity(std::string_view formattedNumber, std::string_view unit);
};

}  // namespace kestrow::math
