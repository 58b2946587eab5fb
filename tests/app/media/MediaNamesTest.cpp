/*
 * Tests how random 64-bit values become word indexes, three-word names and lists of distinct
 * names. The random source is passed in, so the tests can script exact draws, seed an engine or
 * return a constant. The table's size and order come first, because the expected indexes and the
 * binary search further down depend on them.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/media/MediaNameWords.h"
#include "app/media/MediaNames.h"
#include "tests/app/media/MediaTesting.h"

namespace kestrow::media {
namespace {

// Replays a fixed sequence and counts the draws.
struct ScriptedRandom {
  std::vector<uint64_t> values;
  // Doubles as the number of draws made so far, which the tests compare with the expected count.
  std::size_t next = 0;
  // at() throws once the script runs out, so one draw too many fails the test instead of reading
  // past the end.
  uint64_t operator()() { return values.at(next++); }
};

TEST(MediaNames, theWordTableIsSortedDistinctAndBoundedByItsKnownEnds) {
  // Fatal, since the slices of eight words below need a table at least that long and the scripted
  // draws assume exactly this size.
  ASSERT_EQ(mediaNameWords.size(), 4305u);
  // The predicate matches a neighbouring pair that is out of order or equal, so finding none
  // proves that the order is strict.
  EXPECT_TRUE(std::adjacent_find(mediaNameWords.begin(), mediaNameWords.end(),
                                 [](auto a, auto b) { return a >= b; }) == mediaNameWords.end())
      << "strictly ascending byte order (so also distinct)";
  for (std::string_view word : mediaNameWords) {
    SCOPED_TRACE(std::string(word));
    EXPECT_GE(word.size(), 3u);
    EXPECT_LE(word.size(), 12u);
    EXPECT_TRUE(std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
  }
  const std::vector<std::string_view> head(mediaNameWords.begin(), mediaNameWords.begin() + 8);
  const std::vector<std::string_view> tail(mediaNameWords.end() - 8, mediaNameWords.end());
  EXPECT_EQ(head, (std::vector<std::string_view>{"abacus", "abbey", "able", "about", "above",
                                                 "absorb", "abuse", "abyss"}));
  EXPECT_EQ(tail, (std::vector<std::string_view>{"zest", "zigzag", "zinc", "zodiac", "zone",
                                                 "zoning", "zoo", "zucchini"}));
}

TEST(MediaNames, drawsAWordIndexFromTheHighHalfAndRedrawsInTheRejectionZone) {
  // r * 4305 mod 2^64 below 16 is the zone; 5763268473667676405 * 4305 leaves 5 there.
  struct Case {
    const char* title;
    std::vector<uint64_t> values;
    std::size_t index;
    std::size_t draws;
  };
  // The index is the high 64 bits of r * 4305, and the low 64 bits decide on a redraw. The zone is
  // 16 wide because 2^64 mod 4305 is 16. For 1 << 63 the product is 2152.5 * 2^64, which gives
  // index 2152. For 0x8000 it stays far below 2^64 but well above 16, so index 0 is accepted.
  const Case cases[] = {
      {.title = "zero is in the zone", .values = {0, UINT64_MAX}, .index = 4304, .draws = 2},
      {.title = "low half 5 is redrawn",
       .values = {5763268473667676405ull, 5763268473667676405ull, 1ull << 63},
       .index = 2152,
       .draws = 3},
      {.title = "low half 15 is the zone's last value",
       .values = {17289805421003029215ull, 0x8000},
       .index = 0,
       .draws = 2},
      {.title = "low half 16 is accepted",
       .values = {18442459115736564496ull},
       .index = 4304,
       .draws = 1},
      {.title = "the largest value gives the last word",
       .values = {UINT64_MAX},
       .index = 4304,
       .draws = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ScriptedRandom script{.values = c.values};
    // Passed by reference so that the draws advance this script and not a copy, whose count would
    // be lost.
    const std::size_t index = drawMediaNameWordIndex(std::ref(script));
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(script.next, c.draws);
  }
}

TEST(MediaNames, everyIndexOccursWithEvenFrequency) {
  // The fixed seed makes the counts the same on every run, so the bounds below cannot fail by
  // chance.
  std::mt19937_64 engine(20261217);
  const RandomSource random = [&] { return engine(); };
  constexpr int perIndex = 200;
  std::vector<int> counts(mediaNameWordCount, 0);
  for (std::size_t i = 0; i < mediaNameWordCount * perIndex; ++i) {
    const std::size_t index = drawMediaNameWordIndex(random);
    // Fatal, because the index is used as a subscript right after.
    ASSERT_LT(index, mediaNameWordCount);
    ++counts[index];
  }
  const auto [least, most] = std::minmax_element(counts.begin(), counts.end());
  // With 200 expected per index the spread stays far inside these bounds (about 7 sigma).
  EXPECT_GT(*least, 100);
  EXPECT_LT(*most, 300);
}

TEST(MediaNames, aNameIsThreeTableWordsJoinedByHyphens) {
  for (int i = 0; i < 200; ++i) {
    const std::string name = generateMediaName();
    SCOPED_TRACE(name);
    // Guarantees exactly two hyphens, which the split into three pieces below relies on.
    ASSERT_TRUE(testing::isGeneratedName(name));
    std::size_t start = 0;
    for (int word = 0; word < 3; ++word) {
      // For the third word find() gives npos. The length end - start is then still larger than
      // what remains, and substr() cuts it at the end of the name.
      const std::size_t end = name.find('-', start);
      const std::string_view piece = std::string_view(name).substr(start, end - start);
      EXPECT_TRUE(std::binary_search(mediaNameWords.begin(), mediaNameWords.end(), piece));
      start = end + 1;
    }
  }
}

TEST(MediaNames, uniqueNamesStopAtTheCountOrAfterFiftyDrawsPerName) {
  EXPECT_TRUE(generateUniqueMediaNames(0).empty());
  EXPECT_TRUE(generateUniqueMediaNames(-4).empty());

  const std::vector<std::string> three = generateUniqueMediaNames(3);
  EXPECT_EQ(three.size(), 3u);
  EXPECT_EQ(std::set<std::string>(three.begin(), three.end()).size(), 3u);

  // A source that never changes yields one name, then gives up after 50 * 3 names (3 words each).
  int calls = 0;
  // 1 << 62 is a quarter of the range, and 4305 / 4 is 1076.25, so each draw gives word 1076 and
  // each name is the same. The one distinct name is returned instead of an error or an endless
  // loop.
  const std::vector<std::string> stuck = generateUniqueMediaNames(3, [&] {
    ++calls;
    return uint64_t{1} << 62;
  });
  EXPECT_EQ(stuck, std::vector<std::string>{std::string(mediaNameWords[1076]) + "-" +
                                            std::string(mediaNameWords[1076]) + "-" +
                                            std::string(mediaNameWords[1076])});
  // 450 calls also show that this value is never redrawn, as each word costs exactly one call.
  EXPECT_EQ(calls, 50 * 3 * 3);
}

}  // namespace
}  // namespace kestrow::media
