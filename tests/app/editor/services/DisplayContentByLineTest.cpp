/*
 * Checks that texts held by line can be moved to other lines by runs and still read like a plain
 * map. Each case places the same four texts and compares the result with an expected map as a
 * whole, by size and emptiness, line by line through find, and by equality. The second test varies
 * one line or one text at a time, so that equality is shown to notice both.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/DisplayContentByLine.h"

namespace kestrow::editor {
namespace {

using PlacedRun = PlacedDisplayContent::Run;

// Four texts judged on lines 2, 3, 7 and 8.
DisplayContentByLine judgedTexts() {
  return DisplayContentByLine{{2, u"two"}, {3, u"three"}, {7, u"seven"}, {8, u"eight"}};
}

TEST(PlacedDisplayContent, placedRunsReadAsTheMapOfTheirLines) {
  struct Case {
    const char* name;
    std::vector<PlacedRun> runs;
    DisplayContentByLine expected;
  };
  const std::vector<Case> cases = {
      {.name = "where judged",
       .runs = {{.first = 0, .end = 4, .delta = 0}},
       .expected = judgedTexts()},
      {.name = "a line opened between the second and third",
       .runs = {{.first = 0, .end = 2, .delta = 0}, {.first = 2, .end = 4, .delta = 1}},
       .expected = {{2, u"two"}, {3, u"three"}, {8, u"seven"}, {9, u"eight"}}},
      {.name = "lines taken out above all",
       .runs = {{.first = 0, .end = 4, .delta = -2}},
       .expected = {{0, u"two"}, {1, u"three"}, {5, u"seven"}, {6, u"eight"}}},
      {.name = "the second left out, the third found elsewhere",
       .runs = {{.first = 0, .end = 1, .delta = 0},
                {.first = 2, .end = 3, .delta = -3},
                {.first = 3, .end = 4, .delta = 3}},
       .expected = {{2, u"two"}, {4, u"seven"}, {11, u"eight"}}},
      {.name = "every text left out", .runs = {}, .expected = {}},
  };
  const PlacedDisplayContent judged(judgedTexts());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlacedDisplayContent placed = judged.placedAt(c.runs);
    EXPECT_EQ(placed.map(), c.expected);
    EXPECT_EQ(placed.size(), c.expected.size());
    EXPECT_EQ(placed.empty(), c.expected.empty());
    // The greatest expected line is 11, so -1 to 12 also asks before, between and after the placed
    // texts.
    for (int64_t line = -1; line < 13; ++line) {
      const kf::SharedText* text = placed.find(line);
      const auto wanted = c.expected.find(line);
      if (wanted == c.expected.end()) {
        EXPECT_EQ(text, nullptr) << line;
      } else {
        ASSERT_NE(text, nullptr) << line;
        EXPECT_EQ(*text, wanted->second) << line;
      }
    }
    // The same texts on the same lines compare equal whichever map they share.
    EXPECT_EQ(placed, PlacedDisplayContent(c.expected));
    // Asked both ways round, because one side was placed by runs and the other built from a map.
    EXPECT_EQ(PlacedDisplayContent(c.expected), placed);
  }
}

TEST(PlacedDisplayContent, placingsDifferWhenALineOrATextDoes) {
  const PlacedDisplayContent judged(judgedTexts());
  const PlacedDisplayContent moved =
      judged.placedAt({{.first = 0, .end = 2, .delta = 0}, {.first = 2, .end = 4, .delta = 1}});
  EXPECT_EQ(moved, judged.placedAt(
                       {{.first = 0, .end = 2, .delta = 0}, {.first = 2, .end = 4, .delta = 1}}));
  EXPECT_NE(moved, judged);
  EXPECT_NE(moved, judged.placedAt(
                       {{.first = 0, .end = 3, .delta = 0}, {.first = 3, .end = 4, .delta = 1}}));
  // Another map's texts on the same lines, one of them spelled otherwise.
  EXPECT_NE(moved, PlacedDisplayContent(DisplayContentByLine{
                       {2, u"two"}, {3, u"three"}, {8, u"seven"}, {9, u"nine"}}));
  EXPECT_NE(moved, PlacedDisplayContent(DisplayContentByLine{
                       {2, u"two"}, {3, u"three"}, {8, u"seven"}, {10, u"eight"}}));
}

}  // namespace
}  // namespace kestrow::editor
