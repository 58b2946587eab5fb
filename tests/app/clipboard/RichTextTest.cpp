/*
 * Checks that edits to a RichText keep its runs and paragraph styles in step with its text. Each
 * test starts from the same ten-character sample, edits a range given as start and length, and
 * looks at how the ranges were split, moved or joined.
 */
#include <gtest/gtest.h>

#include "app/clipboard/RichText.h"

namespace kestrow::clipboard {
namespace {

RichText editedSample() {
  RichText text;
  text.append(u"abc", {.font = {.pointSize = 14}});
  text.append(u"DEF", {.font = {.pointSize = 14, .isBold = true}});
  text.append(u"\n", {});
  text.append(u"ghi", {.font = {.pointSize = 14}});
  text.paragraphStyles = {{.start = 0, .length = 7, .style = {.headIndent = 10}},
                          {.start = 7, .length = 3, .style = {.headIndent = 20}}};
  return text;
}

TEST(RichText, changedAttributesSplitTheRunsAtTheRangeAndJoinWhatMatches) {
  RichText text = editedSample();
  // The range covers offsets 1 to 4, so "abc" splits into 1 + 2 and "DEF" into 2 + 1; with the
  // line break and "ghi" that makes six runs.
  text.changeAttributes(1, 4, [](RichTextRun& run) { run.isStrikethrough = true; });
  ASSERT_EQ(text.runs.size(), 6U);
  EXPECT_EQ(text.runs[0].length, 1);
  EXPECT_FALSE(text.runs[0].isStrikethrough);
  EXPECT_EQ(text.runs[1].length, 2);
  EXPECT_TRUE(text.runs[1].isStrikethrough);
  EXPECT_EQ(text.runs[2].length, 2);
  EXPECT_TRUE(text.runs[2].font.isBold && text.runs[2].isStrikethrough);
  EXPECT_EQ(text.runs[3].length, 1);
  EXPECT_FALSE(text.runs[3].isStrikethrough);

  // The length of 100 is cut to the text's end, and neighbours that have become equal join into
  // the original four runs.
  text.changeAttributes(0, 100, [](RichTextRun& run) { run.isStrikethrough = false; });
  EXPECT_EQ(text, editedSample());
}

TEST(RichText, erasingMovesTheRunsAndParagraphStylesBack) {
  RichText text = editedSample();
  // Removes "cDEF", the line break and "g". What is left of the outer runs has equal attributes
  // and becomes one run.
  text.erase(2, 6);
  EXPECT_EQ(text.text, u"abhi");
  ASSERT_EQ(text.runs.size(), 1U);
  EXPECT_EQ(text.runs[0].length, 4);
  EXPECT_EQ(text.paragraphStyleAt(1).headIndent, 10);
  EXPECT_EQ(text.paragraphStyleAt(2).headIndent, 20);
  text.erase(0, 4);
  EXPECT_TRUE(text.text.empty());
  EXPECT_TRUE(text.runs.empty());
  EXPECT_TRUE(text.paragraphStyles.empty());
}

TEST(RichText, aNewParagraphStyleTakesItsRangeFromWhatCoveredIt) {
  RichText text = editedSample();
  // Covers offsets 3 to 7, leaving the old styles 0 to 2 and 8 to 9.
  text.setParagraphStyle(3, 5, {.listMarker = ListMarker::check});
  EXPECT_EQ(text.paragraphStyleAt(2).headIndent, 10);
  EXPECT_EQ(text.paragraphStyleAt(3).listMarker, ListMarker::check);
  EXPECT_EQ(text.paragraphStyleAt(7).listMarker, ListMarker::check);
  EXPECT_EQ(text.paragraphStyleAt(8).headIndent, 20);
  ASSERT_EQ(text.paragraphStyles.size(), 3U);
}

}  // namespace
}  // namespace kestrow::clipboard
