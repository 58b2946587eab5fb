/*
 * Checks that the cache gives back the marks stored for a text, through growth, clearing and the
 * dropping of old generations. Texts and marks are computed from a number, so the expected answer
 * is worked out anew at each check instead of being kept. Looking up and storing both name a
 * generation, and either one counts as meeting the entry in it, which decides what survives when a
 * single generation is kept.
 */
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/spelling/SpellingResultCache.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::editor {
namespace {

kf::Text textNumber(int number) { return u"line " + kf::toUtf16(std::to_string(number)); }

// Every third text has marks, as many as its number modulo 4 plus one.
std::vector<kf::Range> marksOf(int number) {
  // Two texts in three have no marks. They are stored all the same, so a find must tell an empty
  // answer from a missing one.
  if (number % 3 != 0) return {};
  std::vector<kf::Range> marks;
  // Number 6 gives 6 % 4 = 2, so three marks at 0, 3 and 6, each 6 % 7 + 1 = 7 long. Marks may
  // overlap here; the cache only has to return them unchanged.
  for (int mark = 0; mark <= number % 4; ++mark) {
    marks.push_back({.location = mark * 3, .length = number % 7 + 1});
  }
  return marks;
}

// A span has no equality operator, so the marks are copied into a vector that can be compared by
// value.
std::vector<kf::Range> copied(std::span<const kf::Range> marks) {
  return {marks.begin(), marks.end()};
}

TEST(SpellingResultCache, findsEachStoredTextWithItsMarksAcrossGrowth) {
  SpellingResultCache cache;
  EXPECT_FALSE(cache.find(u"line 0", 1));
  constexpr int count = 3000;
  for (int number = 0; number < count; ++number) {
    SCOPED_TRACE(number);
    // The miss before each store shows that no earlier text is taken for this one.
    ASSERT_FALSE(cache.find(textNumber(number), 1));
    EXPECT_EQ(copied(cache.store(textNumber(number), marksOf(number), 1)), marksOf(number));
  }
  EXPECT_EQ(cache.size(), std::size_t{count});
  for (int number = 0; number < count; ++number) {
    SCOPED_TRACE(number);
    // Looked up by a text of its own, equal by units only.
    const std::optional<std::span<const kf::Range>> found = cache.find(textNumber(number), 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(copied(*found), marksOf(number));
  }
  // A prefix of stored texts, the empty text and the number just past the last one must all miss.
  EXPECT_FALSE(cache.find(u"line", 1));
  EXPECT_FALSE(cache.find(u"", 1));
  EXPECT_FALSE(cache.find(textNumber(count), 1));

  cache.clear();
  EXPECT_EQ(cache.size(), 0U);
  EXPECT_FALSE(cache.find(textNumber(0), 1));
  EXPECT_EQ(copied(cache.store(textNumber(0), marksOf(0), 1)), marksOf(0));
  EXPECT_TRUE(cache.find(textNumber(0), 1));
}

TEST(SpellingResultCache, keepsOnlyTheEntriesMetInTheGenerationKept) {
  SpellingResultCache cache;
  constexpr int count = 2000;
  for (int number = 0; number < count; ++number) {
    (void)cache.store(textNumber(number), marksOf(number), 1);
  }
  // Generation 2 meets the texts whose number is odd or a multiple of 5, and a new one.
  const auto isMet = [](int number) { return number % 2 == 1 || number % 5 == 0; };
  for (int number = 0; number < count; ++number) {
    if (isMet(number)) {
      // This find is what carries the entry from generation 1 into generation 2.
      ASSERT_TRUE(cache.find(textNumber(number), 2));
    }
  }
  (void)cache.store(textNumber(count), marksOf(count), 2);
  // Text 6 is even and no multiple of 5, so it goes; 5, 7 and 10 stay.
  cache.keepGeneration(2);
  for (int number = 0; number <= count; ++number) {
    SCOPED_TRACE(number);
    // Finding under generation 3 also renews the survivors, which the next keepGeneration relies
    // on.
    const std::optional<std::span<const kf::Range>> found = cache.find(textNumber(number), 3);
    ASSERT_EQ(found.has_value(), number == count || isMet(number));
    if (found) {
      EXPECT_EQ(copied(*found), marksOf(number));
    }
  }
  // Every entry was met in generation 3; a text dropped before can be stored again.
  cache.keepGeneration(3);
  EXPECT_EQ(copied(cache.store(textNumber(6), marksOf(6), 3)), marksOf(6));
  EXPECT_EQ(copied(*cache.find(textNumber(6), 3)), marksOf(6));
  EXPECT_EQ(copied(*cache.find(textNumber(3), 3)), marksOf(3));

  // Nothing was met in generation 4 yet, so keeping it empties the cache.
  cache.keepGeneration(4);
  EXPECT_EQ(cache.size(), 0U);
  EXPECT_FALSE(cache.find(textNumber(1), 4));
}

}  // namespace
}  // namespace kestrow::editor
