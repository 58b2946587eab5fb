/*
 * Checks the character predicates at two levels, one Unicode scalar at a time and then one whole
 * user-visible character given as UTF-16 text. Both tests walk a table of inputs with the expected
 * answers and label failures with the input. The tables are separate because the two levels
 * disagree on purpose for some inputs: a lone combining mark counts as a letter scalar but not as
 * a letter character.
 */
#include <gtest/gtest.h>

#include "platform/base/CharClass.h"

namespace {

TEST(CharClass, classifiesScalars) {
  struct Case {
    char32_t scalar;
    bool letter, numeric, decimal, hex, prefix;
  };
  // The numeric classes nest: a superscript two or a Roman numeral is numeric but not a decimal
  // digit, while U+0663 is a decimal digit but not a hex digit. Hex accepts the ASCII and the
  // fullwidth forms, so U+FF26 passes and U+FF47, one past the last hex letter, does not. Prefix
  // characters are ASCII punctuation with exceptions such as the backslash; space and DEL are out
  // as well.
  const Case cases[] = {
      {.scalar = U'a',
       .letter = true,
       .numeric = false,
       .decimal = false,
       .hex = true,
       .prefix = false},
      {.scalar = U'G',
       .letter = true,
       .numeric = false,
       .decimal = false,
       .hex = false,
       .prefix = false},
      {.scalar = U'7',
       .letter = false,
       .numeric = true,
       .decimal = true,
       .hex = true,
       .prefix = false},
      {.scalar = 0x0663,
       .letter = false,
       .numeric = true,
       .decimal = true,
       .hex = false,
       .prefix = false},  // Arabic-Indic three
      {.scalar = 0x00B2,
       .letter = false,
       .numeric = true,
       .decimal = false,
       .hex = false,
       .prefix = false},  // superscript two
      {.scalar = 0x00BD,
       .letter = false,
       .numeric = true,
       .decimal = false,
       .hex = false,
       .prefix = false},  // one half
      {.scalar = 0x2167,
       .letter = false,
       .numeric = true,
       .decimal = false,
       .hex = false,
       .prefix = false},  // Roman numeral eight (Nl)
      {.scalar = 0x0301,
       .letter = true,
       .numeric = false,
       .decimal = false,
       .hex = false,
       .prefix = false},  // a mark is in the letter set
      {.scalar = 0xFF10,
       .letter = false,
       .numeric = true,
       .decimal = true,
       .hex = true,
       .prefix = false},
      {.scalar = 0xFF26,
       .letter = true,
       .numeric = false,
       .decimal = false,
       .hex = true,
       .prefix = false},  // fullwidth F
      {.scalar = 0xFF47,
       .letter = true,
       .numeric = false,
       .decimal = false,
       .hex = false,
       .prefix = false},  // fullwidth g
      {.scalar = U'-',
       .letter = false,
       .numeric = false,
       .decimal = false,
       .hex = false,
       .prefix = true},
      {.scalar = U'~',
       .letter = false,
       .numeric = false,
       .decimal = false,
       .hex = false,
       .prefix = true},
      {.scalar = U'\\',
       .letter = false,
       .numeric = false,
       .decimal = false,
       .hex = false,
       .prefix = false},
      {.scalar = U' ',
       .letter = false,
       .numeric = false,
       .decimal = false,
       .hex = false,
       .prefix = false},
      {.scalar = 0x7F,
       .letter = false,
       .numeric = false,
       .decimal = false,
       .hex = false,
       .prefix = false},
      {.scalar = 0x2022,
       .letter = false,
       .numeric = false,
       .decimal = false,
       .hex = false,
       .prefix = false},  // bullet: not ASCII
  };
  for (const auto& c : cases) {
    // The cast makes the trace print a number, for example 1635 for U+0663, because standard
    // narrow streams have no usable output for char32_t.
    SCOPED_TRACE(static_cast<uint32_t>(c.scalar));
    EXPECT_EQ(kf::isLetterScalar(c.scalar), c.letter);
    EXPECT_EQ(kf::isNumericScalar(c.scalar), c.numeric);
    EXPECT_EQ(kf::isDecimalDigit(c.scalar), c.decimal);
    EXPECT_EQ(kf::isHexDigit(c.scalar), c.hex);
    EXPECT_EQ(kf::isPrefixCharacter(c.scalar), c.prefix);
  }
}

TEST(CharClass, classifiesCharactersByTheirFirstScalar) {
  struct Case {
    kf::Text character;
    bool letter, numeric;
  };
  // Only the leading scalar decides: the keycap sequence is numeric because it begins with 3,
  // whatever follows. U+1D400 takes two UTF-16 units, so code that looked at the first unit alone
  // would see half a surrogate pair and miss the letter. Empty text has no first scalar and must
  // answer false to both questions.
  const Case cases[] = {
      {.character = u"e\u0301", .letter = true, .numeric = false},
      {.character = u"\u2167", .letter = true, .numeric = true},    // Alphabetic and numeric
      {.character = u"\u0301", .letter = false, .numeric = false},  // a mark, not Alphabetic
      {.character = u"\u00B2", .letter = false, .numeric = true},
      {.character = u"3\uFE0F\u20E3", .letter = false, .numeric = true},
      {.character = u"\U0001D400", .letter = true, .numeric = false},  // bold capital A
      {.character = u"_", .letter = false, .numeric = false},
      {.character = u"", .letter = false, .numeric = false},
  };
  for (const auto& c : cases) {
    // UTF-16 text cannot go straight into a narrow trace message, so gtest's printer renders it.
    SCOPED_TRACE(testing::PrintToString(c.character));
    EXPECT_EQ(kf::isLetter(c.character), c.letter);
    EXPECT_EQ(kf::isNumeric(c.character), c.numeric);
  }
}

}  // namespace
