/*
 * Pushes lists of line numbers into a LineRuns and checks that it gives them back in the order
 * pushed, in the expected number of runs, and visits just those within given bounds.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/instance/LineRuns.h"

namespace kestrow::rendered {
namespace {

std::vector<int64_t> within(const LineRuns& runs, int64_t lower, int64_t upper) {
  std::vector<int64_t> visited;
  runs.forEachWithin(lower, upper, [&](int64_t line) { visited.push_back(line); });
  return visited;
}

TEST(LineRuns, givesBackItsLinesInTheOrderGivenWhateverRunsTheyMake) {
  struct Case {
    const char* name;
    std::vector<int64_t> lines;
    // A run goes on only while each line is one more than the last: {1, 2, 4, 5, 9} makes three, a
    // repeated line starts a new one, and falling lines make one each.
    size_t runs;
    // Visited within [4, 7].
    std::vector<int64_t> within;
  };
  const Case cases[] = {
      {.name = "none", .lines = {}, .runs = 0, .within = {}},
      {.name = "one line", .lines = {5}, .runs = 1, .within = {5}},
      {.name = "one after another",
       .lines = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       .runs = 1,
       .within = {4, 5, 6, 7}},
      {.name = "gaps", .lines = {1, 2, 4, 5, 9}, .runs = 3, .within = {4, 5}},
      {.name = "a line twice", .lines = {4, 5, 5, 6}, .runs = 2, .within = {4, 5, 5, 6}},
      {.name = "falling", .lines = {7, 6, 5, 4, 3}, .runs = 5, .within = {7, 6, 5, 4}},
      {.name = "runs out of order", .lines = {6, 7, 8, 2, 3, 4}, .runs = 2, .within = {6, 7, 4}},
      {.name = "runs ending at the bounds",
       .lines = {1, 2, 3, 4, 7, 8},
       .runs = 2,
       .within = {4, 7}},
      {.name = "all outside", .lines = {-3, -2, 10, 11}, .runs = 2, .within = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineRuns runs;
    for (const int64_t line : c.lines) runs.push(line);
    // Needed for the capacity check below, which expects no room beyond the runs held.
    runs.shrinkToFit();
    EXPECT_EQ(runs.lines(), c.lines);
    EXPECT_EQ(runs.size(), c.lines.size());
    EXPECT_EQ(runs.empty(), c.lines.empty());
    EXPECT_EQ(runs.runCount(), c.runs);
    EXPECT_EQ(runs.runCapacity(), c.runs);
    // Both bounds are included, and a run past the upper one doesn't end the visit: {6, 7, 8, 2,
    // 3, 4} gives 6, 7, then 4.
    EXPECT_EQ(within(runs, 4, 7), c.within);
    EXPECT_EQ(within(runs, 7, 4), std::vector<int64_t>{});
  }
}

}  // namespace
}  // namespace kestrow::rendered
