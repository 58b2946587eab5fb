/*
 * Tests a container that keeps a list of lines for each word, in the order they were filed. Fixed
 * steps settle how duplicates, missing words and equality behave, and random steps are then
 * mirrored on a plain map that serves as the reference.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/incremental/WordLineLists.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using Lists = WordLineLists::Lists;
using Lines = std::vector<int64_t>;

TEST(WordLineLists, keepsEachWordsLinesInFilingOrderAndDropsEmptiedWords) {
  WordLineLists lists;
  lists.file(u"buy", 9);
  lists.file(u"buy", 3);
  lists.file(u"call", 5);
  lists.file(u"buy", 9);
  EXPECT_EQ(lists.at(u"buy"), (Lines{9, 3, 9}));
  EXPECT_EQ(lists.size(), 2u);

  // Every copy of the line goes; the freed slots take the next lines filed.
  lists.unfile(u"buy", 9);
  EXPECT_EQ(lists.at(u"buy"), (Lines{3}));
  lists.file(u"zoo", 1);
  lists.file(u"zoo", 2);
  lists.file(u"zoo", 4);
  EXPECT_EQ(lists.at(u"zoo"), (Lines{1, 2, 4}));

  lists.unfile(u"call", 5);
  // Unfiling from a word that was never filed changes nothing.
  lists.unfile(u"none", 5);
  EXPECT_FALSE(lists.contains(u"call"));
  EXPECT_THROW((void)lists.at(u"call"), std::out_of_range);
  // The 7 shows that lines are added after what the vector already holds, and that a missing word
  // leaves it as it was.
  Lines appended{7};
  EXPECT_FALSE(lists.appendLinesOf(u"call", appended));
  EXPECT_TRUE(lists.appendLinesOf(u"zoo", appended));
  EXPECT_EQ(appended, (Lines{7, 1, 2, 4}));
  EXPECT_EQ(lists.lists(), (Lists{{u"buy", {3}}, {u"zoo", {1, 2, 4}}}));
}

TEST(WordLineLists, equalsWhateverSlotsHoldTheLines) {
  WordLineLists filedInOrder;
  filedInOrder.file(u"a", 1);
  filedInOrder.file(u"a", 2);
  WordLineLists refiled;
  // Filing and later removing "b" around the first line of "a" varies how slots are taken, while
  // the remaining content is the same.
  refiled.file(u"b", 0);
  refiled.file(u"a", 1);
  refiled.unfile(u"b", 0);
  refiled.file(u"a", 2);
  EXPECT_EQ(refiled, filedInOrder);
  EXPECT_EQ(WordLineLists(filedInOrder.lists()), filedInOrder);

  // The order of filing is part of the value: {2, 1} differs from {1, 2}.
  WordLineLists otherOrder;
  otherOrder.file(u"a", 2);
  otherOrder.file(u"a", 1);
  EXPECT_FALSE(otherOrder == filedInOrder);
  WordLineLists otherWord;
  otherWord.file(u"c", 1);
  otherWord.file(u"c", 2);
  EXPECT_FALSE(otherWord == filedInOrder);
}

// Random filings, unfilings and line moves, against the same steps on a plain map.
TEST(WordLineLists, answersAsAPlainMapOverRandomSteps) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto pick = [&](int64_t below) {
      return std::uniform_int_distribution<int64_t>(0, below - 1)(random);
    };
    const std::vector<kf::Text> words{u"a", u"b", u"c", u"d"};
    WordLineLists lists;
    Lists plain;
    for (int step = 0; step < 400; ++step) {
      const kf::Text& word = words[static_cast<std::size_t>(pick(4))];
      switch (pick(3)) {
        case 0: {
          const int64_t line = pick(60);
          lists.file(word, line);
          plain[word].push_back(line);
          break;
        }
        case 1: {
          const int64_t line = pick(60);
          lists.unfile(word, line);
          if (const auto found = plain.find(word); found != plain.end()) {
            std::erase(found->second, line);
            // An emptied word must leave the plain map too, or the comparison of contents and
            // sizes below would fail.
            if (found->second.empty()) plain.erase(found);
          }
          break;
        }
        default: {
          const int64_t from = pick(60);
          const int64_t delta = pick(11) - 5;
          lists.moveLines(from, delta);
          for (auto& [key, lines] : plain) {
            for (int64_t& line : lines) line += line >= from ? delta : 0;
          }
          break;
        }
      }
      // Stops at the first step that differs, as later differences would only follow from it.
      ASSERT_EQ(lists.lists(), plain) << "step " << step;
      ASSERT_EQ(lists.size(), plain.size());
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
