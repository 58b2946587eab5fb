/*
 * Checks the arithmetic that keeps the rendered note beside the editor's line, with plain numbers
 * and no widgets. Three tables cover the three steps: where to scroll so that a line is well
 * placed, how an estimated line position is held between its drawn neighbours, and whether the
 * resulting move is large enough to make. A case names only the inputs that matter to it and
 * leaves the rest at their defaults.
 */
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/rendered/motion/FollowMath.h"

namespace kestrow::rendered {
namespace {

TEST(FollowMath, theTargetKeepsTheLineInsideTheMarginsOrCentresIt) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // The last four fields have defaults, so a case writes them only when it differs; only "no
  // viewport" does.
  struct Case {
    const char* name;
    double offset;
    double y;
    double fraction;
    double target;
    double firstSectionTop = 20;
    double viewport = 800;
    double document = 5000;
    double fontSize = 16;
  };
  // A fraction of 0.25 of the 800-point viewport makes a margin of 200. Below the bottom margin,
  // 1700 + 25.6 - 600 = 1125.6, rounded to 1126. Centred, the line's middle is at 1000 + 12.8, and
  // less half the viewport that is 612.8, rounded to 613; fractions above one half give the same.
  // Past the end, the target stops at 5000 - 800 = 4200. With no viewport the offset stays as it
  // is.
  const Case cases[] = {
      // 50 points below the top is above the 200-point margin: the line goes to 200.
      {.name = "above the top margin", .offset = 1000, .y = 1050, .fraction = 0.25, .target = 850},
      {.name = "within 200 below the first section",
       .offset = 100,
       .y = 150,
       .fraction = 0.25,
       .target = 0},
      // Its bottom (700 + 25.6) is past the bottom limit 600.
      {.name = "below the bottom margin",
       .offset = 1000,
       .y = 1700,
       .fraction = 0.25,
       .target = 1126},
      {.name = "already well placed", .offset = 1000, .y = 1400, .fraction = 0.25, .target = 1000},
      {.name = "centred", .offset = 1000, .y = 1000, .fraction = 0.5, .target = 613},
      {.name = "centred above one half", .offset = 1000, .y = 1000, .fraction = 2, .target = 613},
      {.name = "a negative fraction has no margin",
       .offset = 1000,
       .y = 1050,
       .fraction = -1,
       .target = 1000},
      {.name = "NaN has no margin", .offset = 1000, .y = 900, .fraction = nan, .target = 900},
      {.name = "past the end", .offset = 4000, .y = 4900, .fraction = 0.25, .target = 4200},
      {.name = "within half a point",
       .offset = 1000,
       .y = 1199.6,
       .fraction = 0.25,
       .target = 1000},
      {.name = "no viewport",
       .offset = 1000,
       .y = 9000,
       .fraction = 0.25,
       .target = 1000,
       .viewport = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FollowGeometry geometry{.viewportHeight = c.viewport,
                                  .documentHeight = c.document,
                                  .offset = c.offset,
                                  .firstSectionTop = c.firstSectionTop};
    // The targets are whole points, so the doubles can be compared exactly.
    EXPECT_EQ(followTargetOffset(geometry, c.y, c.fontSize, c.fraction), c.target);
  }
}

TEST(FollowMath, anEstimateIsKeptBetweenTheAnchorsOfItsRenderedNeighbours) {
  struct Case {
    const char* name;
    std::map<int64_t, double> anchors;
    LineIndex order;
    // Lines drawn more than once. They have no single position, so they are neither clamped
    // themselves nor used as a bound for others.
    std::set<int64_t> multiply;
    int64_t line;
    double proposed;
    LineClamp expected;
  };
  // Lines 1, 2, 4, 5 are drawn in source order; line 3 is blank.
  const LineIndex order{{1, 0}, {2, 1}, {4, 2}, {5, 3}};
  const std::map<int64_t, double> anchors{{1, 100}, {2, 140}, {4, 300}, {5, 340}};
  const Case cases[] = {
      {.name = "no anchors",
       .order = order,
       .line = 2,
       .proposed = 999,
       .expected = {.position = 999, .proposed = 999, .finalPosition = 999}},
      {.name = "drawn twice",
       .anchors = anchors,
       .order = order,
       .multiply = {4},
       .line = 4,
       .proposed = 999,
       .expected = {.position = 999,
                    .outcome = LineClampOutcome::multiplyRendered,
                    .proposed = 999,
                    .finalPosition = 999}},
      {.name = "not drawn and not blank",
       .anchors = anchors,
       .order = order,
       .line = 7,
       .proposed = 999,
       .expected = {.position = 999,
                    .outcome = LineClampOutcome::missingFromOrder,
                    .proposed = 999,
                    .finalPosition = 999}},
      {.name = "too far down",
       .anchors = anchors,
       .order = order,
       .line = 2,
       .proposed = 999,
       .expected = {.position = 300,
                    .clamped = true,
                    .lower = 100,
                    .upper = 300,
                    .outcome = LineClampOutcome::clamped,
                    .proposed = 999,
                    .finalPosition = 300}},
      {.name = "the blank line, by line number",
       .anchors = anchors,
       .order = order,
       .line = 3,
       .proposed = 50,
       .expected = {.position = 140,
                    .clamped = true,
                    .lower = 140,
                    .upper = 300,
                    .outcome = LineClampOutcome::clamped,
                    .proposed = 50,
                    .finalPosition = 140}},
      {.name = "a doubled neighbour is no bound",
       .anchors = anchors,
       .order = order,
       .multiply = {1},
       .line = 2,
       .proposed = 10,
       .expected = {.position = 10,
                    .clamped = true,
                    .upper = 300,
                    .outcome = LineClampOutcome::clamped,
                    .proposed = 10,
                    .finalPosition = 10}},
      {.name = "a later line above an earlier one",
       .anchors = {{1, 500}, {2, 140}, {4, 300}},
       .order = order,
       .line = 2,
       .proposed = 999,
       .expected = {.position = 999,
                    .lower = 500,
                    .upper = 300,
                    .outcome = LineClampOutcome::boundsCrossed,
                    .proposed = 999,
                    .finalPosition = 999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FollowLineIndexes indexes{.anchorFrames = c.anchors,
                                    .renderedLineOrderIndex = c.order,
                                    .multiplyRenderedLines = c.multiply,
                                    .isBlankLine = [](int64_t line) { return line == 3; }};
    // Compares the whole result, so the bounds and the outcome are checked along with the
    // position.
    EXPECT_EQ(renderedLineForEditorLine(indexes, c.line, c.proposed), c.expected);
  }
}

TEST(FollowMath, aFollowMovesOnlyByHalfALineOrMore) {
  struct Case {
    double current;
    double target;
    double fontSize;
    bool moves;
  };
  // A move must reach both half a point and 0.8 x the font size. At size 0.1 the second is only
  // 0.08, so half a point decides: 0.4 stays, 0.6 moves. At size 16 it is 12.8, half of the
  // 25.6-point line used above: 12 stays, 13 moves.
  const Case cases[] = {
      // Under half a point, whatever the font.
      {.current = 100, .target = 100.4, .fontSize = 0.1, .moves = false},
      {.current = 100, .target = 100.6, .fontSize = 0.1, .moves = true},
      // 12 points: under 0.8 x 16.
      {.current = 100, .target = 112, .fontSize = 16, .moves = false},
      {.current = 100, .target = 113, .fontSize = 16, .moves = true},
      // Upwards alike.
      {.current = 200, .target = 187, .fontSize = 16, .moves = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target) + " at " + std::to_string(c.fontSize));
    EXPECT_EQ(isFollowMoveWorthwhile(c.current, c.target, c.fontSize), c.moves);
  }
}

}  // namespace
}  // namespace kestrow::rendered
