/*
 * Exercises unit lookup, conversion, comparison and currency symbols, then how numbers and
 * quantities become text. The tests that need a ready unit get it from unit(), which unwraps a
 * lookup, so they all depend on the spellings checked first. Converted values are doubles and are
 * compared through nearlyEqual, while names, messages and formatted text must match exactly. The
 * pairwise test also adds quantities through Value, which ties the addition rule to the
 * conversions.
 */
#include <cmath>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "core/math/MathEvaluator.h"
#include "core/math/UnitRegistry.h"
#include "core/math/Value.h"

namespace kestrow::math {
namespace {

// Unwraps the lookup at once, so pass only spellings the registry knows; checks for unknown
// spellings call lookup directly.
Unit unit(std::string_view name) { return UnitRegistry::lookup(name).value(); }

// The tolerance grows with the larger operand but does not drop below 1e-9: 43560 may be off by
// about 4.4e-5, while values near zero are held to an absolute 1e-9. A NaN on either side makes
// the result false.
bool nearlyEqual(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// Spaces and tabs around a spelling are dropped and letter case is ignored, so " KM\t" finds km,
// but a newline or an inner space prevents a match. U+0130 is not folded to a plain i. Currencies
// match by symbol, hence no result for "EUR" or "dollars".
TEST(UnitRegistry, findsEveryTabledSpellingAndNothingElse) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: no unit
  };
  const Case cases[] = {
      {.text = " KM\t", .canonical = "km"},
      {.text = "Kilometers", .canonical = "km"},
      {.text = "kilometre", .canonical = nullptr},
      {.text = "c", .canonical = "C"},
      {.text = "C", .canonical = "C"},
      {.text = "litres", .canonical = "L"},
      {.text = "ML", .canonical = "mL"},
      {.text = "d", .canonical = "days"},
      {.text = "W", .canonical = "weeks"},
      {.text = "hr", .canonical = "h"},
      {.text = "lbs", .canonical = "lb"},
      {.text = "\u20AC", .canonical = "\u20AC"},
      {.text = " $ ", .canonical = "$"},
      {.text = "eur", .canonical = nullptr},
      {.text = "EUR", .canonical = nullptr},
      {.text = "dollars", .canonical = nullptr},
      {.text = "k m", .canonical = nullptr},
      {.text = "km\n", .canonical = nullptr},
      {.text = "K\u0130LOGRAM", .canonical = nullptr},
      {.text = "", .canonical = nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto found = UnitRegistry::lookup(std::string_view(c.text));
    if (c.canonical == nullptr) {
      EXPECT_FALSE(found);
    } else {
      // ASSERT leaves the test on failure, which keeps the next line from dereferencing an empty
      // result.
      ASSERT_TRUE(found);
      EXPECT_EQ(found->displayName(), c.canonical);
    }
  }
  // lookup also accepts kf::TextView, here over a UTF-16 literal, and ignores case there too.
  EXPECT_EQ(UnitRegistry::lookup(kf::TextView(u"Kilogram"))->displayName(), "kg");
}

TEST(UnitRegistry, listsFortyTwoDistinctCanonicalNames) {
  const auto& names = UnitRegistry::canonicalAbbreviations();
  EXPECT_EQ(names.size(), 42u);
  // The parentheses make std::set copy the range and drop duplicates, so an unchanged size proves
  // the names distinct; braces would build a set of the two iterators instead.
  EXPECT_EQ(std::set(names.begin(), names.end()).size(), 42u);
  EXPECT_EQ(names.front(), "km");
  EXPECT_EQ(names.back(), "hectare");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A canonical name must itself be a spelling that resolves to its own unit, which keeps the
    // list and the lookup in step.
    EXPECT_EQ(unit(name).displayName(), name);
  }
  EXPECT_EQ(UnitRegistry::dayUnit(), unit("days"));
}

// Temperatures need an offset as well as a factor: 0 K is -273.15 C, and -273.15 * 1.8 + 32 gives
// -459.67 F. The other rows are plain ratios, such as 36 h / 24 = 1.5 days, and a currency
// converts to itself unchanged.
TEST(UnitRegistry, convertsByTheStandardDefinitions) {
  struct Case {
    double value;
    const char* from;
    const char* to;
    double expected;
  };
  const Case cases[] = {
      {.value = 1, .from = "mi", .to = "m", .expected = 1609.344},
      {.value = 1, .from = "lb", .to = "kg", .expected = 0.45359237},
      {.value = 1, .from = "st", .to = "lb", .expected = 14},
      {.value = 1, .from = "lb", .to = "oz", .expected = 16},
      {.value = 1, .from = "cup", .to = "mL", .expected = 236.5882365},
      {.value = 1, .from = "gal", .to = "L", .expected = 3.785411784},
      {.value = 1, .from = "tbsp", .to = "tsp", .expected = 3},
      {.value = 1, .from = "floz", .to = "mL", .expected = 29.5735295625},
      {.value = 0, .from = "C", .to = "K", .expected = 273.15},
      {.value = 100, .from = "C", .to = "F", .expected = 212},
      {.value = -40, .from = "F", .to = "C", .expected = -40},
      {.value = 0, .from = "K", .to = "F", .expected = -459.67},
      {.value = 1, .from = "weeks", .to = "days", .expected = 7},
      {.value = 36, .from = "h", .to = "days", .expected = 1.5},
      {.value = 1, .from = "knots", .to = "kph", .expected = 1.852},
      {.value = 60, .from = "mph", .to = "mps", .expected = 26.8224},
      {.value = 1, .from = "sqmi", .to = "acre", .expected = 640},
      {.value = 1, .from = "sqkm", .to = "hectare", .expected = 100},
      {.value = 1, .from = "acre", .to = "sqft", .expected = 43560},
      {.value = 7, .from = "$", .to = "$", .expected = 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.from << " -> " << c.to);
    const auto converted = UnitRegistry::convert(c.value, unit(c.from), unit(c.to));
    ASSERT_TRUE(converted);
    EXPECT_TRUE(nearlyEqual(*converted, c.expected)) << *converted;
  }
}

// Two currencies are as incompatible as km and kg, since no exchange rate is applied. Area and
// length are separate kinds too, so sqm to m fails.
TEST(UnitRegistry, refusesConversionAcrossKindsAndCurrencies) {
  const char* pairs[][2] = {{"km", "kg"}, {"$", "\u20AC"}, {"$", "m"},
                            {"m", "$"},   {"h", "C"},      {"sqm", "m"}};
  for (const auto& [from, to] : pairs) {
    SCOPED_TRACE(testing::Message() << from << " -> " << to);
    const auto converted = UnitRegistry::convert(1, unit(from), unit(to));
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().message, "Incompatible units");
  }
}

// Every ordered pair of units of one kind: a round trip returns the input, converting
// through a third unit gives the direct result, and the addition rule equals converting by
// hand.
TEST(UnitRegistry, conversionsAgreeAcrossEveryPairOfOneKind) {
  const auto& names = UnitRegistry::canonicalAbbreviations();
  // The fixed seed repeats the same engine sequence on each run, so a failing pair can be
  // reproduced.
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> magnitudes(-1e4, 1e4);
  // Value::add takes a calendar even when, as here, neither operand is a date.
  const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      const Unit ua = unit(a);
      const Unit ub = unit(b);
      // Converting across kinds is an error, and the value() calls below rely on such pairs being
      // skipped.
      if (!Unit::sameKind(ua, ub)) continue;
      SCOPED_TRACE(a + " -> " + b);
      for (int i = 0; i < 5; ++i) {
        const double x = magnitudes(random);
        const double there = UnitRegistry::convert(x, ua, ub).value();
        EXPECT_TRUE(nearlyEqual(UnitRegistry::convert(there, ub, ua).value(), x));
        for (const std::string& c : names) {
          const Unit uc = unit(c);
          if (!Unit::sameKind(ua, uc)) continue;
          const double viaC =
              UnitRegistry::convert(UnitRegistry::convert(x, ua, uc).value(), uc, ub).value();
          EXPECT_TRUE(nearlyEqual(viaC, there)) << c;
        }
        const double y = magnitudes(random);
        // The left operand is in ub, so the sum must be in ub as well: x is converted first, which
        // makes the expected magnitude y + there.
        const auto sum = Value::add(Value::quantity(y, ub), Value::quantity(x, ua), calendar);
        ASSERT_TRUE(sum);
        EXPECT_EQ(sum->ifQuantity()->unit, ub);
        EXPECT_TRUE(nearlyEqual(sum->ifQuantity()->magnitude, y + there));
      }
    }
  }
}

// Equality is narrower than sameKind: km and m convert into each other yet are unequal. A currency
// shares a kind with itself but not with another currency.
TEST(Unit, comparesByCanonicalNameOrCurrency) {
  EXPECT_EQ(unit("kilometer"), unit("KM"));
  EXPECT_NE(unit("km"), unit("m"));
  EXPECT_NE(unit("$"), unit("\u00A3"));
  EXPECT_NE(unit("$"), unit("m"));
  EXPECT_TRUE(Unit::sameKind(unit("days"), unit("ms")));
  EXPECT_TRUE(Unit::sameKind(unit("\u00A5"), unit("\u00A5")));
  EXPECT_FALSE(Unit::sameKind(unit("\u00A5"), unit("$")));
  EXPECT_FALSE(Unit::sameKind(unit("$"), unit("km")));
}

// Unlike lookup, this mapping is exact: one trailing space after the euro sign is enough to miss.
TEST(Unit, currenciesAreTheirSymbolsOnly) {
  EXPECT_EQ(currencyFromRawValue("\u20AC"), Unit::Currency::euro);
  EXPECT_EQ(currencyFromRawValue("\u00A3"), Unit::Currency::pound);
  EXPECT_EQ(currencyFromRawValue("EUR"), std::nullopt);
  EXPECT_EQ(currencyFromRawValue("\u20AC "), std::nullopt);
  for (const Unit::Currency currency : allCurrencies) {
    EXPECT_EQ(currencyFromRawValue(rawValue(currency)), currency);
  }
  // size() counts UTF-8 bytes, not characters, so these one-character symbols differ in length.
  EXPECT_EQ(rawValue(Unit::Currency::dollar).size(), 1u);
  EXPECT_EQ(rawValue(Unit::Currency::euro).size(), 3u);
  EXPECT_EQ(rawValue(Unit::Currency::yen).size(), 2u);
}

// The precision is an upper limit on decimals, and trailing zeros are dropped: 0.1 + 0.2 is
// slightly above 0.3, rounds to 0.300000 and prints as 0.3. 1e15 is written out without an
// exponent, and negative zero keeps its sign.
TEST(MathEvaluator, formatsNumbersTheSameInEveryLocale) {
  struct Case {
    double value;
    int precision;
    const char* text;
  };
  const Case cases[] = {
      {.value = NAN, .precision = 6, .text = "NaN"},
      {.value = INFINITY, .precision = 6, .text = "Infinity"},
      {.value = -INFINITY, .precision = 6, .text = "-Infinity"},
      {.value = 1e15, .precision = 6, .text = "1000000000000000"},
      {.value = 0.1234567, .precision = 6, .text = "0.123457"},
      {.value = 9.6, .precision = 0, .text = "10"},
      {.value = 2.5, .precision = 2, .text = "2.5"},
      {.value = -0.0, .precision = 6, .text = "-0"},
      {.value = 0.1 + 0.2, .precision = 6, .text = "0.3"},
      {.value = 1.0 / 3, .precision = 6, .text = "0.333333"},
      {.value = 1234567.891, .precision = 6, .text = "1234567.891"},
      {.value = 3, .precision = 6, .text = "3"},
      {.value = 1.5, .precision = 40, .text = "1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MathEvaluator::format(c.value, c.precision), c.text);
  }
  EXPECT_EQ(MathEvaluator::format(2.5), "2.5");
}

// The symbol comes before the sign, giving $-5. "EUR" is not a symbol, so it follows the number
// after a space, as km does.
TEST(MathEvaluator, putsCurrencySymbolsFirst) {
  EXPECT_EQ(MathEvaluator::formatQuantity(12.5, "$"), "$12.5");
  EXPECT_EQ(MathEvaluator::formatQuantity(-5, "$"), "$-5");
  EXPECT_EQ(MathEvaluator::formatQuantity(3, "\u20AC"), "\u20AC3");
  EXPECT_EQ(MathEvaluator::formatQuantity(12.5, "km"), "12.5 km");
  // This overload takes number text that is already formatted and leaves it alone, decimal comma
  // included.
  EXPECT_EQ(MathEvaluator::formatQuantity(std::string_view("1,5"), "kg"), "1,5 kg");
  EXPECT_EQ(MathEvaluator::formatQuantity(2, "EUR"), "2 EUR");
}

}  // namespace
}  // namespace kestrow::math
