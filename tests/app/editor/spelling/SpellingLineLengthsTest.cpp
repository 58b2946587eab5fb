/*
 * Checks that SpellingLineLengths reads like a plain vector of 64-bit lengths, however large they
 * are. Both tests make the same edits to the two and compare size, emptiness, elements and total
 * after the edits; one uses chosen lengths, the other random ones.
 */
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/spelling/SpellingLineLengths.h"

namespace kestrow::editor {
namespace {

// A wrong size leaves this helper before the loop can index past the end. It doesn't stop the
// calling test.
void expectReadsAs(const SpellingLineLengths& lengths, const std::vector<int64_t>& expected) {
  ASSERT_EQ(lengths.size(), expected.size());
  EXPECT_EQ(lengths.empty(), expected.empty());
  for (std::size_t line = 0; line < expected.size(); ++line) {
    EXPECT_EQ(lengths[line], expected[line]) << "line " << line;
  }
  // The start value sets the type of the sum: with a plain 0 it would be added up in int.
  EXPECT_EQ(lengths.total(), std::accumulate(expected.begin(), expected.end(), int64_t{0}));
}

// Lengths on both sides of what two bytes hold, and far beyond.
TEST(SpellingLineLengths, readsBackLengthsOnBothSidesOfTwoBytes) {
  const std::vector<int64_t> lengths = {0, 1, 65'534, 65'535, 65'536, 3, 1'000'000, 2'000'000'000};
  SpellingLineLengths kept;
  for (const int64_t length : lengths) kept.push_back(length);
  expectReadsAs(kept, lengths);

  // Set across the bound both ways, and a long line to another long length.
  const struct {
    std::size_t line;
    int64_t length;
  } sets[] = {{1, 70'000}, {3, 12}, {4, 65'535}, {6, 0}, {0, 65'535}, {0, 65'534}};
  std::vector<int64_t> expected = lengths;
  for (const auto& set : sets) {
    SCOPED_TRACE(set.line);
    kept.set(set.line, set.length);
    expected[set.line] = set.length;
    expectReadsAs(kept, expected);
  }

  kept.clear();
  expectReadsAs(kept, {});
  kept.push_back(100'000);
  expectReadsAs(kept, {100'000});
  // The argument is no count of lines to keep: the container reads as empty.
  kept.restart(4);
  expectReadsAs(kept, {});
}

// Random runs of lines replaced, short and long among them, read back as a vector of the same
// edits reads.
TEST(SpellingLineLengths, replacedRunsReadAsTheSameEditsOfAVector) {
  // Fixed seeds make a failure repeat, and the traces name its seed and step.
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // A quarter of the lengths are 65,534 to 65,536, a quarter run from 65,536 to 1,065,535, and
    // the rest are below 200.
    const auto anyLength = [&random]() -> int64_t {
      switch (random() % 4) {
        case 0:
          return 65'535 + static_cast<int64_t>(random() % 3) - 1;
        case 1:
          return 65'536 + static_cast<int64_t>(random() % 1'000'000);
        default:
          return static_cast<int64_t>(random() % 200);
      }
    };
    SpellingLineLengths kept;
    std::vector<int64_t> expected;
    for (int line = 0; line < 40; ++line) {
      expected.push_back(anyLength());
      kept.push_back(expected.back());
    }
    for (int step = 0; step < 300; ++step) {
      SCOPED_TRACE(step);
      const std::size_t from = random() % (expected.size() + 1);
      // The end lies between from and the size, both included, so runs may be empty, reach the end
      // or cover everything. With 40 lines and from 40, to is 40 and the lines are appended.
      const std::size_t to = from + random() % (expected.size() - from + 1);
      std::vector<int64_t> added(random() % 5);
      for (int64_t& length : added) length = anyLength();
      // The emptiness test guards the modulo by size below.
      if (random() % 4 == 0 && !expected.empty()) {
        const std::size_t line = random() % expected.size();
        const int64_t length = anyLength();
        kept.set(line, length);
        expected[line] = length;
      } else {
        kept.replace(from, to, added);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(from),
                       expected.begin() + static_cast<std::ptrdiff_t>(to));
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(from), added.begin(),
                        added.end());
      }
      expectReadsAs(kept, expected);
      // Once the two differ, later steps would just repeat the failure.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kestrow::editor
