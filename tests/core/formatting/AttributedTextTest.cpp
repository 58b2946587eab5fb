/*
 * Checks how AttributedText keeps its runs while attributes are set and characters are replaced,
 * inserted or appended. Ranges are a location and a length, and neighbouring runs with equal
 * attributes have to become one, so the tests compare exact run lists as well as the text.
 */
#include <gtest/gtest.h>

#include "core/formatting/AttributedText.h"

namespace {

using namespace kestrow::formatting;

const kf::Rgba red{.red = 1};
const kf::Rgba blue{.blue = 1};

TextAttributes coloured(kf::Rgba color) { return {.foregroundColor = color}; }

TEST(AttributedText, settingAnAttributeSplitsAndMergesRuns) {
  AttributedText text(u"abcdef", coloured(red));
  // Covers \"bcd\" and leaves three runs: \"a\", \"bcd\" and \"ef\".
  text.setBackgroundColor({1, 3}, blue);
  ASSERT_EQ(text.runs().size(), 3U);
  EXPECT_EQ(text.runs()[1].range, (kf::Range{1, 3}));
  EXPECT_EQ(text.runs()[1].attributes,
            (TextAttributes{.foregroundColor = red, .backgroundColor = blue}));
  // Other attributes of the range are kept.
  EXPECT_EQ(text.attributesAt(2).foregroundColor, red);
  // Covering the rest with the same value joins the runs again.
  text.setBackgroundColor({0, 1}, blue);
  // With \"a\" done above and \"ef\" here, all six characters have equal attributes, so one run is
  // left.
  text.setBackgroundColor({4, 2}, blue);
  ASSERT_EQ(text.runs().size(), 1U);
  EXPECT_EQ(text.runs()[0].range, (kf::Range{0, 6}));
  text.setLink({2, 0}, u"http://a");  // an empty range changes nothing
  EXPECT_EQ(text.runs().size(), 1U);
}

// An insertion replaces nothing, so it takes the attributes of the character before it: \"++\" at
// 2 becomes red like \"b\". At 0 there is none before, and it takes those of the character after
// it.
TEST(AttributedText, replacedCharactersTakeTheAttributesOfTheFirstReplacedOne) {
  struct Case {
    kf::Range range;
    std::u16string replacement;
    std::u16string text;
    std::vector<AttributeRun> runs;
  };
  // "ab" red, "cd" blue.
  const Case cases[] = {
      {{1, 2}, u"XYZ", u"aXYZd", {{{0, 4}, coloured(red)}, {{4, 1}, coloured(blue)}}},
      {{2, 2}, u"", u"ab", {{{0, 2}, coloured(red)}}},
      {{2, 0}, u"++", u"ab++cd", {{{0, 4}, coloured(red)}, {{4, 2}, coloured(blue)}}},
      {{0, 0}, u"+", u"+abcd", {{{0, 3}, coloured(red)}, {{3, 2}, coloured(blue)}}},
      {{2, 2}, u"Q", u"abQ", {{{0, 2}, coloured(red)}, {{2, 1}, coloured(blue)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    AttributedText text(u"abcd", coloured(red));
    // Splits the text at 2, so each case shows which side of the colour change the new characters
    // join.
    text.setForegroundColor({2, 2}, blue);
    text.replaceCharacters(c.range, c.replacement);
    EXPECT_EQ(text.text(), c.text);
    EXPECT_EQ(text.runs(), c.runs);
  }
}

TEST(AttributedText, emptyTextHasNoRunsUntilCharactersArrive) {
  AttributedText text(u"", coloured(red));
  EXPECT_TRUE(text.runs().empty());
  text.replaceCharacters({0, 0}, u"x");
  ASSERT_EQ(text.runs().size(), 1U);
  EXPECT_EQ(text.runs()[0].range, (kf::Range{0, 1}));
}

}  // namespace

// Stands outside the unnamed namespace but still sees its colours, coloured() and using directive,
// as those names are visible in the enclosing scope.
TEST(AttributedText, insertedTextKeepsItsOwnAttributesAndJoinsEqualNeighbours) {
  AttributedText text(u"abcd", coloured(red));
  text.insert(2, AttributedText(u"XY", coloured(blue)));
  EXPECT_EQ(text.text(), u"abXYcd");
  ASSERT_EQ(text.runs().size(), 3U);
  EXPECT_EQ(text.runs()[1], (AttributeRun{.range = {2, 2}, .attributes = coloured(blue)}));
  EXPECT_EQ(text.runs()[2].range, (kf::Range{4, 2}));
  text.append(AttributedText(u"e", coloured(red)));
  // The appended \"e\" is red like \"cd\", so the last run grows from two characters to three.
  EXPECT_EQ(text.runs().back().range, (kf::Range{4, 3}));
  AttributedText empty;
  empty.insert(0, AttributedText(u"z", {}));
  // Default attributes still make a run: it is the characters that call for one.
  EXPECT_EQ(empty.runs(), (std::vector<AttributeRun>{{.range = {0, 1}}}));
  text.insert(0, AttributedText());  // nothing to insert
  EXPECT_EQ(text.length(), 7);
}
