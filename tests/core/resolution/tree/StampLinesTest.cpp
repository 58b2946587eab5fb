#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/NodeID.h"
#include "core/resolution/tree/StampLines.h"

namespace kestrow::resolution {
namespace {

using document::NodeID;
using Stamp = StampLines::Stamp;
using Model = std::set<Stamp>;

// The model's stamps as a line-count change moves them: a stamp on a replaced line goes to the
// change's first line, one below moves by the change in count.
Model moved(const Model& model, int64_t fromLine, int64_t removedLines, int64_t delta) {
  Model after;
  for (const auto& [line, id] : model) {
    int64_t now = line;
    if (line >= fromLine + removedLines) {
      now = line + delta;
    } else if (line >= fromLine) {
      now = fromLine;
    }
    after.emplace(now, id);
  }
  return after;
}

std::vector<Stamp> inRange(const StampLines& stamps, int64_t first, int64_t last) {
  std::vector<Stamp> visited;
  stamps.forEachIn(first, last,
                   [&](int64_t line, const NodeID& id) { visited.emplace_back(line, id); });
  return visited;
}

TEST(StampLines, replacedLinesJoinTheFirstLineAndLinesBelowMove) {
  struct Case {
    std::string name;
    std::vector<Stamp> before;
    int64_t fromLine;
    int64_t removedLines;
    int64_t delta;
    std::vector<Stamp> after;
  };
  const NodeID a{1};
  const NodeID b{2};
  const NodeID c{3};
  const std::vector<Case> cases = {
      {"a line put in moves the stamps from it on",
       {{4, a}, {5, b}, {9, c}},
       5,
       0,
       1,
       {{4, a}, {6, b}, {10, c}}},
      {"a line taken out moves the stamps below it up",
       {{4, a}, {6, b}, {9, c}},
       5,
       1,
       -1,
       {{4, a}, {5, b}, {8, c}}},
      {"the stamps of replaced lines go to the first of them",
       {{2, a}, {3, b}, {4, c}},
       2,
       2,
       1,
       {{2, a}, {2, b}, {5, c}}},
      {"an item stamped on a replaced line and on the line below is held once",
       {{2, a}, {3, a}, {3, b}},
       2,
       1,
       -1,
       {{2, a}, {2, b}}},
      {"lines replaced by as many leave the lines below",
       {{2, a}, {3, b}, {8, c}},
       2,
       2,
       0,
       {{2, a}, {2, b}, {8, c}}},
      {"nothing changed", {{2, a}, {3, b}}, 2, 0, 0, {{2, a}, {3, b}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    StampLines stamps = StampLines::of(test.before);
    stamps.moveLines(test.fromLine, test.removedLines, test.delta);
    EXPECT_EQ(stamps.stamps(), test.after);
    EXPECT_EQ(stamps.size(), test.after.size());
    EXPECT_EQ(stamps, StampLines::of(test.after));
  }
}

// Random stamps over a long note, added one by one, the lines changed as Returns, joins and
// pastes change them: after each step the set, its size and each range read equal the model's,
// and a copy taken before a step keeps what it held.
TEST(StampLines, followsASetOfPairsThroughAddsAndMoves) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2654435761U);
    int64_t lineCount = 2000;
    StampLines stamps;
    Model model;
    for (int step = 0; step < 800; ++step) {
      const auto pick = [&](int64_t below) { return static_cast<int64_t>(random() % below); };
      if (random() % 3 != 0) {
        // Several items on a line are common (one removal stamps many), and a pair twice.
        const int64_t line = pick(lineCount);
        const NodeID id{static_cast<uint64_t>(pick(300)) + 1};
        stamps.add(line, id);
        model.emplace(line, id);
      } else {
        const int64_t fromLine = pick(lineCount);
        const int64_t removedLines = std::min<int64_t>(pick(4), lineCount - fromLine);
        const int64_t insertedLines = pick(4);
        const int64_t delta = insertedLines - removedLines;
        const StampLines copy = stamps;
        const Model copyModel = model;
        stamps.moveLines(fromLine, removedLines, delta);
        model = moved(model, fromLine, removedLines, delta);
        lineCount += delta;
        ASSERT_EQ(copy.stamps(), std::vector<Stamp>(copyModel.begin(), copyModel.end()));
      }
      ASSERT_EQ(stamps.stamps(), std::vector<Stamp>(model.begin(), model.end()));
      ASSERT_EQ(stamps.size(), model.size());
      const int64_t first = pick(lineCount);
      const int64_t last = first + pick(200);
      const std::vector<Stamp> expected(model.lower_bound({first, NodeID{}}),
                                        model.lower_bound({last + 1, NodeID{}}));
      ASSERT_EQ(inRange(stamps, first, last), expected);
    }
    EXPECT_EQ(stamps, StampLines::of(std::vector<Stamp>(model.begin(), model.end())));
  }
}

TEST(StampLines, equalityComparesThePairsHeld) {
  const StampLines one = StampLines::of({{1, NodeID{1}}, {1, NodeID{2}}, {7, NodeID{1}}});
  StampLines added;
  added.add(7, NodeID{1});
  added.add(1, NodeID{2});
  added.add(1, NodeID{1});
  added.add(1, NodeID{2});
  EXPECT_EQ(one, added);
  added.add(8, NodeID{1});
  EXPECT_NE(one, added);
  EXPECT_NE(one, StampLines::of({{1, NodeID{1}}, {1, NodeID{3}}, {7, NodeID{1}}}));
}

}  // namespace
}  // namespace kestrow::resolution
