/*
 * Compares the ways of cutting text into lines: at each LF unit, at each LF that stands as a
 * character of its own, and into paragraph ranges that end at any of several terminators. Ranges
 * are a location and a length in UTF-16 units and include their terminator.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Lines.h"

namespace {

using kf::Range;
using kf::Text;
using kf::TextView;

// Copies the views so that they compare with the tables of owned texts; the source text must still
// be alive here.
std::vector<Text> owned(const std::vector<TextView>& views) {
  return std::vector<Text>(views.begin(), views.end());
}

TEST(Lines, theThreeSplittersDisagreeOnCrLf) {
  struct Case {
    Text text;
    std::vector<Text> byLf;
    std::vector<Text> byLfCharacter;
    std::vector<Range> paragraphs;
  };
  // In the first case the LF split leaves "a\r", while the character split keeps CR LF together
  // and cuts only at the final LF. A closing terminator yields an empty last piece, such as {5,
  // 0}. In "\r\r\n\n" the first CR stands alone and the second pairs with the LF, giving {0, 1}
  // and {1, 2}.
  const Case cases[] = {
      {.text = u"a\r\nb\n",
       .byLf = {u"a\r", u"b", u""},
       .byLfCharacter = {u"a\r\nb", u""},
       .paragraphs = {{0, 3}, {3, 2}, {5, 0}}},
      {.text = u"", .byLf = {u""}, .byLfCharacter = {u""}, .paragraphs = {{0, 0}}},
      {.text = u"\n",
       .byLf = {u"", u""},
       .byLfCharacter = {u"", u""},
       .paragraphs = {{0, 1}, {1, 0}}},
      {.text = u"one", .byLf = {u"one"}, .byLfCharacter = {u"one"}, .paragraphs = {{0, 3}}},
      {.text = u"a\rb\u2028c\u0085d\u2029",
       .byLf = {u"a\rb\u2028c\u0085d\u2029"},
       .byLfCharacter = {u"a\rb\u2028c\u0085d\u2029"},
       .paragraphs = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 0}}},
      {.text = u"\r\r\n\n",
       .byLf = {u"\r\r", u"", u""},
       .byLfCharacter = {u"\r\r\n", u""},
       .paragraphs = {{0, 1}, {1, 2}, {3, 1}, {4, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(owned(kf::splitLinesLf(c.text)), c.byLf);
    // Joining undoes the LF split exactly, CRs included.
    EXPECT_EQ(kf::joinLines(kf::splitLinesLf(c.text)), c.text);
    EXPECT_EQ(kf::joinLines(c.byLf), c.text);
    EXPECT_EQ(owned(kf::splitLinesLfChars(c.text)), c.byLfCharacter);
    EXPECT_EQ(kf::paragraphRanges(c.text), c.paragraphs);
  }
}

TEST(Lines, lineRangeCoversWholeLinesWithTerminators) {
  const Text text = u"ab\r\ncd\ref\u2028g";  // lines: "ab\r\n" "cd\r" "ef\u2028" "g"
  struct Case {
    Range range;
    Range line;
  };
  const Case cases[] = {
      {.range = {0, 0}, .line = {0, 4}},
      {.range = {2, 0}, .line = {0, 4}},  // at the CR
      {.range = {3, 0}, .line = {0, 4}},  // between CR and LF
      {.range = {4, 0}, .line = {4, 3}},
      {.range = {1, 4}, .line = {0, 7}},  // from the first line into the second
      {.range = {0, 4}, .line = {0, 4}},  // ends just after a terminator
      {.range = {7, 3}, .line = {7, 3}},
      {.range = {10, 0}, .line = {10, 1}},
      {.range = {11, 0}, .line = {10, 1}},  // the end of a last line without terminator
      {.range = {50, 2}, .line = {10, 1}},  // clamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range.location << "," << c.range.length);
    EXPECT_EQ(kf::lineRange(text, c.range), c.line);
  }
  // After a final terminator, the end of the text is an empty line of its own.
  EXPECT_EQ(kf::lineRange(u"a\n", Range{2, 0}), (Range{2, 0}));
}

TEST(Lines, countsLineFeedsLiterally) {
  // Only LFs before the position count: they sit at 1, 4 and 10, so position 5 gives 2. Positions
  // outside the text are clamped.
  const Text text = u"a\nb\r\nc\rd\u2028e\n";
  EXPECT_EQ(kf::countLf(text, 0), 0);
  EXPECT_EQ(kf::countLf(text, 2), 1);
  EXPECT_EQ(kf::countLf(text, 5), 2);
  EXPECT_EQ(kf::countLf(text, 100), 3);
  EXPECT_EQ(kf::countLf(text, -3), 0);
}

}  // namespace
