/*
 * Pins down which scalars count as whitespace, as newlines or as either, and how trimming uses
 * those sets. The first test checks scalars one by one, the second checks whole characters, and
 * the third checks text trimmed at one or both ends. Plain trimming stops at a newline, while the
 * variants with newlines in their name go through it. Expected values are written out in the
 * tables, so a change of classification shows up both there and in the trimmed texts.
 */
#include <gtest/gtest.h>

#include "platform/base/Whitespace.h"

namespace {

using kf::Text;

TEST(Whitespace, classifiesScalarsIntoTheThreeSets) {
  struct Case {
    char32_t scalar;
    // In each row orNewline is the union of the other two, and no scalar is both whitespace and
    // newline.
    bool whitespace, orNewline, newline;
  };
  const Case cases[] = {
      {.scalar = U' ', .whitespace = true, .orNewline = true, .newline = false},
      {.scalar = U'\t', .whitespace = true, .orNewline = true, .newline = false},
      {.scalar = U'\n', .whitespace = false, .orNewline = true, .newline = true},
      {.scalar = U'\r', .whitespace = false, .orNewline = true, .newline = true},
      {.scalar = 0x0B, .whitespace = false, .orNewline = true, .newline = true},
      {.scalar = 0x0C, .whitespace = false, .orNewline = true, .newline = true},
      {.scalar = 0x85, .whitespace = false, .orNewline = true, .newline = true},
      {.scalar = 0xA0, .whitespace = true, .orNewline = true, .newline = false},
      {.scalar = 0x1680, .whitespace = true, .orNewline = true, .newline = false},
      {.scalar = 0x2003, .whitespace = true, .orNewline = true, .newline = false},
      {.scalar = 0x202F, .whitespace = true, .orNewline = true, .newline = false},
      {.scalar = 0x3000, .whitespace = true, .orNewline = true, .newline = false},
      {.scalar = 0x2028, .whitespace = false, .orNewline = true, .newline = true},
      {.scalar = 0x2029, .whitespace = false, .orNewline = true, .newline = true},
      // Not whitespace anywhere, whatever other classifications say.
      {.scalar = 0xFEFF, .whitespace = false, .orNewline = false, .newline = false},
      {.scalar = 0x200B, .whitespace = false, .orNewline = false, .newline = false},
      {.scalar = 0x180E, .whitespace = false, .orNewline = false, .newline = false},
      {.scalar = 0x1C, .whitespace = false, .orNewline = false, .newline = false},
      {.scalar = 0x1F, .whitespace = false, .orNewline = false, .newline = false},
      {.scalar = U'a', .whitespace = false, .orNewline = false, .newline = false},
  };
  for (const auto& c : cases) {
    // The number identifies the row even where the scalar is invisible or a control character.
    SCOPED_TRACE(static_cast<uint32_t>(c.scalar));
    EXPECT_EQ(kf::isWhitespace(c.scalar), c.whitespace);
    EXPECT_EQ(kf::isWhitespaceOrNewline(c.scalar), c.orNewline);
    EXPECT_EQ(kf::isNewline(c.scalar), c.newline);
    // The White_Space property holds exactly the "whitespace and newlines" scalars.
    Text character;
    // One UTF-16 unit is enough because the scalars in the table are all at most 0xFFFF and not
    // surrogates; a larger one would be cut off here and would need a pair.
    character.push_back(static_cast<char16_t>(c.scalar));
    EXPECT_EQ(kf::isWhitespaceCharacter(character), c.orNewline);
  }
}

// A space followed by a combining accent counts as whitespace, the reverse order does not, and an
// empty text has no first scalar and so gives false.
TEST(Whitespace, judgesACharacterByItsFirstScalar) {
  EXPECT_TRUE(kf::isWhitespaceCharacter(u"\r\n"));
  EXPECT_TRUE(kf::isWhitespaceCharacter(u" \u0301"));
  EXPECT_FALSE(kf::isWhitespaceCharacter(u"\u0301 "));
  EXPECT_FALSE(kf::isWhitespaceCharacter(u""));
}

TEST(Whitespace, trimsScalarsFromTheEnds) {
  struct Case {
    Text text;
    Text trimmed, start, end, withNewlines;
  };
  // Trimming goes scalar by scalar, not character by character: a space that carries U+0301 is
  // removed and the accent stays behind. In the row with line ends, the outer newlines shield the
  // inner spaces, so plain trimming changes nothing.
  const Case cases[] = {
      {.text = u" \ta b\t ",
       .trimmed = u"a b",
       .start = u"a b\t ",
       .end = u" \ta b",
       .withNewlines = u"a b"},
      {.text = u"\n a \r\n",
       .trimmed = u"\n a \r\n",
       .start = u"\n a \r\n",
       .end = u"\n a \r\n",
       .withNewlines = u"a"},
      {.text = u" \u0301x",
       .trimmed = u"\u0301x",
       .start = u"\u0301x",
       .end = u" \u0301x",
       .withNewlines = u"\u0301x"},
      {.text = u"\u00A0x\u3000",
       .trimmed = u"x",
       .start = u"x\u3000",
       .end = u"\u00A0x",
       .withNewlines = u"x"},
      {.text = u"\uFEFFx\u200B",
       .trimmed = u"\uFEFFx\u200B",
       .start = u"\uFEFFx\u200B",
       .end = u"\uFEFFx\u200B",
       .withNewlines = u"\uFEFFx\u200B"},
      {.text = u"\u2028x\u0085",
       .trimmed = u"\u2028x\u0085",
       .start = u"\u2028x\u0085",
       .end = u"\u2028x\u0085",
       .withNewlines = u"x"},
      {.text = u" \t ", .trimmed = u"", .start = u"", .end = u"", .withNewlines = u""},
      {.text = u"", .trimmed = u"", .start = u"", .end = u"", .withNewlines = u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(kf::trimmed(c.text), c.trimmed);
    // The view variant must give the same text as the copying one.
    EXPECT_EQ(kf::trimmedView(c.text), c.trimmed);
    EXPECT_EQ(kf::trimmedStart(c.text), c.start);
    EXPECT_EQ(kf::trimmedEnd(c.text), c.end);
    EXPECT_EQ(kf::trimmedWhitespaceAndNewlines(c.text), c.withNewlines);
  }
  EXPECT_EQ(kf::trimmedStartWhitespaceAndNewlines(u"\n x \n"), u"x \n");
  EXPECT_EQ(kf::trimmedEndWhitespaceAndNewlines(u"\n x \n"), u"\n x");
}

}  // namespace
