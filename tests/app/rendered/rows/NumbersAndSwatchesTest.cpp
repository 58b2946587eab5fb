/*
 * Checks how numbers and colour literals are shown in rendered text. The number tests go from the
 * whole formatter down to its two steps, grouping digits and swapping separators, with the
 * separators supplied by a small locale helper. The swatch tests insert a disc after each colour
 * annotation and look at both the text and its attributes.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "app/rendered/rows/ColorSwatches.h"
#include "app/rendered/rows/MathNumberDisplay.h"
#include "core/formatting/TextStylizer.h"

namespace kestrow::rendered {
namespace {

// Sets the two separators and leaves the rest of the locale at its defaults.
formatting::TypographyLocale separators(const char16_t* grouping, const char16_t* decimal) {
  formatting::TypographyLocale locale;
  locale.groupingSeparator = grouping;
  locale.decimalSeparator = decimal;
  return locale;
}

TEST(MathNumberDisplay, showsFractionsAsGlyphsAndGroupsOtherNumbers) {
  struct Case {
    double value;
    const char16_t* grouping;
    const char16_t* decimal;
    const char16_t* expected;
  };
  // The fraction match has a tolerance: 0.3333333333 becomes the one-third glyph, while 0.33 stays
  // a decimal. Negative fractions and mixed numbers such as 1.5 get no glyph, and an empty
  // grouping separator turns grouping off.
  const Case cases[] = {
      {0.5, u",", u".", u"\u00BD"},
      {0.3333333333, u"", u",", u"\u2153"},
      {5.0 / 6, u",", u".", u"\u215A"},
      {0.33, u",", u".", u"0.33"},
      {0.1, u",", u".", u"0.1"},
      {0, u",", u".", u"0"},
      {1, u",", u".", u"1"},
      {1.5, u",", u".", u"1.5"},
      {-0.5, u",", u".", u"-0.5"},
      {1234567.891, u",", u".", u"1,234,567.891"},
      {-1234.5, u",", u".", u"-1,234.5"},
      {999, u",", u".", u"999"},
      {-999, u",", u".", u"-999"},
      {1234.5, u"", u",", u"1234,5"},
      {1234.5, u"\u2009", u",", u"1\u2009234,5"},
      {1e15, u",", u".", u"1,000,000,000,000,000"},
      {INFINITY, u",", u".", u"Infinity"},
      {-INFINITY, u",", u".", u"-Infinity"},
      {NAN, u",", u".", u"NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(formatMathNumber(c.value, separators(c.grouping, c.decimal)), c.expected);
  }
}

TEST(MathNumberDisplay, groupsOnlyRunsOfDigits) {
  EXPECT_EQ(groupDigits(u"1234", u"."), u"1.234");
  // The sign is set aside before counting in threes from the right, so no separator lands directly
  // after the minus.
  EXPECT_EQ(groupDigits(u"-123456", u" "), u"-123 456");
  EXPECT_EQ(groupDigits(u"Infinity", u","), u"Infinity");
  EXPECT_EQ(groupDigits(u"-Infinity", u","), u"-Infinity");
  // One character that is not a digit leaves the whole string as it was.
  EXPECT_EQ(groupDigits(u"12a45", u","), u"12a45");
  EXPECT_EQ(groupDigits(u"", u","), u"");
  // The first dot splits off the whole part: "1234" becomes "1,234", that dot becomes a comma, and
  // the rest, "5.6", is kept unchanged.
  EXPECT_EQ(applyNumberSeparators(u"1234.5.6", separators(u",", u",")), u"1,234,5.6");
}

TEST(ColorSwatches, aDiscInTheLiteralsColourFollowsEachLiteral) {
  const kf::TextView source = u"#f00 and #00ff00";
  const auto stylized = formatting::TextStylizer::stylize(source, {});
  ASSERT_EQ(stylized.annotations.size(), 2U);
  const formatting::Font font{.size = 15};
  const formatting::TextAttributes plain{.foregroundColor = kf::Rgba{.blue = 0.5}};
  formatting::AttributedText text(stylized.text, plain);
  // Each disc shifts what follows by one. The first literal ends at 4, so its disc is at 4; the
  // second ended at 16 in the source, so its disc is at 17.
  insertColorSwatches(stylized.annotations, text, font);
  EXPECT_EQ(text.text(), u"#f00\u25CF and #00ff00\u25CF");
  EXPECT_EQ(text.attributesAt(4),
            (formatting::TextAttributes{.font = font, .foregroundColor = kf::Rgba{.red = 1}}));
  EXPECT_EQ(text.attributesAt(17),
            (formatting::TextAttributes{.font = font, .foregroundColor = kf::Rgba{.green = 1}}));
  EXPECT_EQ(text.attributesAt(5), plain);  // the text around keeps its attributes
}

// The second range starts at 10 in a text of four units. It must be passed over without stopping
// the valid annotation before it.
TEST(ColorSwatches, anAnnotationPastTheTextInsertsNothing) {
  formatting::AttributedText text(u"#abc", {});
  const std::vector<formatting::StylizationAnnotation> annotations{
      {.range = {0, 4}, .color = {.red = 1}},
      {.range = {10, 4}, .color = {.green = 1}},
  };
  insertColorSwatches(annotations, text, {});
  EXPECT_EQ(text.text(), u"#abc\u25CF");
  insertColorSwatches({}, text, {});
  // Four units plus the one disc from the first call: an empty annotation list adds nothing.
  EXPECT_EQ(text.length(), 5);
}

}  // namespace
}  // namespace kestrow::rendered
