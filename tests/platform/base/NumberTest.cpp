/*
 * Fixes the exact text and values that number formatting, parsing and rounding give, mostly as
 * tables of input and expected result. The parsers run on both UTF-8 and UTF-16 input and must
 * agree. Formatting and parsing in C style must ignore the process locale, which one test switches
 * to a decimal comma, while the separator functions must follow the current locale, set for the
 * scope of a loop pass. Failed parses are nullopt, so that zero stays a valid result.
 */
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/CurrentLocale.h"
#include "platform/base/Number.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(SwiftDescription, printsShortestDigitsInSwiftLayout) {
  struct Case {
    double value;
    std::string text;
  };
  // Marks where the layout changes: 0.0001 is plain but 0.00001 becomes "1e-05", and
  // 9007199254740992 (2 to the 53rd) is plain while the next double, 9007199254740994, takes an
  // exponent. Negative zero keeps its sign, whereas a negative NaN loses it.
  const Case cases[] = {
      {.value = 1.0, .text = "1.0"},
      {.value = 15.0, .text = "15.0"},
      {.value = 0.1, .text = "0.1"},
      {.value = 0.1 + 0.2, .text = "0.30000000000000004"},
      {.value = 123456.789, .text = "123456.789"},
      {.value = -2.5, .text = "-2.5"},
      {.value = 0.0, .text = "0.0"},
      {.value = -0.0, .text = "-0.0"},
      {.value = 1e-4, .text = "0.0001"},
      {.value = 1e-5, .text = "1e-05"},
      {.value = 1.5e-7, .text = "1.5e-07"},
      {.value = 5e-324, .text = "5e-324"},
      {.value = 1e15, .text = "1000000000000000.0"},
      {.value = 9007199254740992.0, .text = "9007199254740992.0"},
      {.value = 9007199254740994.0, .text = "9.007199254740994e+15"},
      {.value = 1e16, .text = "1e+16"},
      {.value = -1.25e100, .text = "-1.25e+100"},
      {.value = 1.7976931348623157e308, .text = "1.7976931348623157e+308"},
      {.value = nan, .text = "nan"},
      {.value = -nan, .text = "nan"},
      {.value = inf, .text = "inf"},
      {.value = -inf, .text = "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kf::swiftDescription(c.value), c.text);
  }
}

TEST(ParseDoubleC, readsOnlyWholeCLocaleNumbers) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  // The whole text must be a number, so blanks on either side, a comma or an unfinished exponent
  // give nullopt. Overflow is not a failure: "1e400" reads as infinity. The last row passes its
  // length of 3 explicitly, as a view made from the bare literal would stop at the null character
  // and see just "5"; the literal is split so that the 1 does not become part of the octal escape.
  const Case cases[] = {
      {.text = "5", .value = 5},
      {.text = "5.", .value = 5},
      {.text = ".5", .value = 0.5},
      {.text = "+1.5", .value = 1.5},
      {.text = "-0.25", .value = -0.25},
      {.text = "1e1", .value = 10},
      {.text = "0x10", .value = 16},
      {.text = "1e400", .value = inf},
      {.text = "-inf", .value = -inf},
      {.text = "", .value = std::nullopt},
      {.text = " 5", .value = std::nullopt},
      {.text = "\t5", .value = std::nullopt},
      {.text = "5 ", .value = std::nullopt},
      {.text = "5,0", .value = std::nullopt},
      {.text = "1e", .value = std::nullopt},
      {.text = "abc", .value = std::nullopt},
      {.text = std::string_view("5\0"
                                "1",
                                3),
       .value = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(kf::parseDoubleC(c.text), c.value);
    EXPECT_EQ(kf::parseDoubleC(kf::toUtf16(c.text)), c.value);
  }
  // Kept out of the table because NaN compares unequal to itself, so an equality check could not
  // pass.
  const auto notANumber = kf::parseDoubleC(std::string_view("nan"));
  ASSERT_TRUE(notANumber.has_value());
  EXPECT_TRUE(std::isnan(*notANumber));
  EXPECT_EQ(kf::parseDoubleC(kf::TextView(u"\u0663")), std::nullopt);  // Arabic-Indic three
  EXPECT_EQ(kf::parseDoubleC(kf::TextView(u"\uFF15")), std::nullopt);  // fullwidth five
}

TEST(ParseInt64, acceptsSignAndAsciiDigitsWithinRange) {
  struct Case {
    std::string_view text;
    std::optional<int64_t> value;
  };
  // Both ends of the 64-bit range parse, and one step beyond either gives nullopt instead of a
  // clamped value. The minimum needs care in any parser, since its magnitude, 9223372036854775808,
  // does not fit a positive int64_t. Leading zeros are decimal, not octal.
  const Case cases[] = {
      {.text = "0", .value = 0},
      {.text = "+3", .value = 3},
      {.text = "-0", .value = 0},
      {.text = "007", .value = 7},
      {.text = "9223372036854775807", .value = std::numeric_limits<int64_t>::max()},
      {.text = "-9223372036854775808", .value = std::numeric_limits<int64_t>::min()},
      {.text = "9223372036854775808", .value = std::nullopt},
      {.text = "-9223372036854775809", .value = std::nullopt},
      {.text = "99999999999999999999", .value = std::nullopt},
      {.text = "", .value = std::nullopt},
      {.text = "+", .value = std::nullopt},
      {.text = "+-1", .value = std::nullopt},
      {.text = " 1", .value = std::nullopt},
      {.text = "1.0", .value = std::nullopt},
      {.text = "0x1", .value = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(kf::parseInt64(c.text), c.value);
    EXPECT_EQ(kf::parseInt64(kf::toUtf16(c.text)), c.value);
  }
  // A digit in the Unicode sense, but not an ASCII one, so it is refused.
  EXPECT_EQ(kf::parseInt64(kf::TextView(u"\u0663")), std::nullopt);
}

TEST(FormatC, formatsLikePrintfInTheCLocale) {
  // The double nearest to 2.345 lies slightly above it, so this is no tie and rounds up.
  EXPECT_EQ(kf::formatC("%.2f", 2.345), "2.35");
  EXPECT_EQ(kf::formatC("%.0f", -0.0), "-0");
  // Six significant digits cannot hold the seven digits before the point, so %g changes to
  // exponent form.
  EXPECT_EQ(kf::formatC("%.6g", 1234567.0), "1.23457e+06");
  EXPECT_EQ(kf::formatC("%016llx", 0xABCDULL), "000000000000abcd");
  EXPECT_EQ(kf::formatC("#%02X%02X%02X", 255, 0, 16), "#FF0010");
  EXPECT_EQ(kf::formatC("%04d-%s", 7, "x"), "0007-x");
  EXPECT_EQ(kf::formatC("100%%"), "100%");
  EXPECT_EQ(kf::formatC(""), "");
}

TEST(FormatC, ignoresAProcessLocaleWithDecimalComma) {
  // A null locale queries without changing anything. The returned string may be overwritten by the
  // next setlocale call, hence the copy into saved.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  EXPECT_EQ(kf::formatC("%.1f", 2.5), "2.5");
  EXPECT_EQ(kf::formatFixed(1234.5, 1), "1234.5");
  EXPECT_EQ(kf::parseDoubleC(std::string_view("2.5")), 2.5);
  // Reached even when a check above fails, because EXPECT, unlike ASSERT, does not leave the test.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(FormatFixed, clampsDigitsToZeroThroughTwelve) {
  EXPECT_EQ(kf::formatFixed(2.5, 2), "2.50");
  EXPECT_EQ(kf::formatFixed(2.5, -3), "2");  // printf rounds the tie to even
  // 40 digits are cut to 12, just as -3 above is raised to 0.
  EXPECT_EQ(kf::formatFixed(1.0 / 3.0, 40), "0.333333333333");
  // The value rounds to zero but keeps its minus sign.
  EXPECT_EQ(kf::formatFixed(-0.001, 2), "-0.00");
}

TEST(FormatMathNumber, stripsZerosAndNamesNonFiniteValues) {
  struct Case {
    double value;
    int digits;
    std::string text;
  };
  // Zeros are stripped from the fraction alone: 9.6 at 0 digits must stay "10", not become "1".
  // Rounding comes before stripping, so 0.1 + 0.2 is first 0.300000 and then "0.3", and 1e-9 ends
  // as "0". Large values are written out without an exponent.
  const Case cases[] = {
      {.value = nan, .digits = 6, .text = "NaN"},
      {.value = inf, .digits = 6, .text = "Infinity"},
      {.value = -inf, .digits = 6, .text = "-Infinity"},
      {.value = 1e15, .digits = 6, .text = "1000000000000000"},
      {.value = 0.1234567, .digits = 6, .text = "0.123457"},
      {.value = 9.6, .digits = 0, .text = "10"},
      {.value = 2.5, .digits = 2, .text = "2.5"},
      {.value = 0.1 + 0.2, .digits = 6, .text = "0.3"},
      {.value = 1234567.891, .digits = 6, .text = "1234567.891"},
      {.value = 3, .digits = 6, .text = "3"},
      {.value = -0.0, .digits = 6, .text = "-0"},
      {.value = 1e-9, .digits = 6, .text = "0"},
      {.value = 1.5e15, .digits = 6, .text = "1500000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kf::formatMathNumber(c.value, c.digits), c.text);
  }
}

TEST(RoundHalfAwayFromZero, roundsTiesOutward) {
  // Rounding ties to even, as printf does, would give 2 here.
  EXPECT_EQ(kf::roundHalfAwayFromZero(2.5), 3.0);
  EXPECT_EQ(kf::roundHalfAwayFromZero(-2.5), -3.0);
  EXPECT_EQ(kf::roundHalfAwayFromZero(0.5), 1.0);
  // The largest double below 1.5 is not a tie, so it goes down.
  EXPECT_EQ(kf::roundHalfAwayFromZero(1.4999999999999998), 1.0);
}

TEST(LocaleSeparators, followTheCurrentLocale) {
  struct Case {
    std::string localeId;
    kf::Text decimal;
    kf::Text grouping;
    bool decimalComma;
  };
  // The decimal comma does not follow from the language: de_DE uses one and de_CH does not.
  // Grouping may be a non-ASCII character, such as the narrow no-break space of fr_FR or the right
  // single quotation mark of de_CH.
  const Case cases[] = {
      {.localeId = "en_US", .decimal = u".", .grouping = u",", .decimalComma = false},
      {.localeId = "de_DE", .decimal = u",", .grouping = u".", .decimalComma = true},
      {.localeId = "fr_FR", .decimal = u",", .grouping = u"\u202F", .decimalComma = true},
      {.localeId = "de_CH", .decimal = u".", .grouping = u"\u2019", .decimalComma = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.localeId);
    const kf::ScopedCurrentLocale locale(c.localeId);
    EXPECT_EQ(kf::decimalSeparator(), c.decimal);
    EXPECT_EQ(kf::groupingSeparator(), c.grouping);
    EXPECT_EQ(kf::localeUsesDecimalComma(), c.decimalComma);
  }
}

}  // namespace
