#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/SharedWordList.h"

namespace kestrow::markup {
namespace {

using Words = std::vector<kf::Text>;

TEST(SharedWordList, copiesShareOneListAndCompareByWords) {
  const SharedWordList cut = Words{u"buy", u"oat", u"milk"};
  const SharedWordList copy = cut;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(copy.sharesWith(cut));
  EXPECT_EQ(copy.front().data(), cut.front().data());

  // Cut again from the same text: another allocation, still equal.
  const SharedWordList again = Words{u"buy", u"oat", u"milk"};
  EXPECT_FALSE(again.sharesWith(cut));
  EXPECT_EQ(again, cut);
  EXPECT_EQ(cut, (Words{u"buy", u"oat", u"milk"}));
  EXPECT_NE(cut, (SharedWordList{u"buy", u"oat"}));
  EXPECT_NE(cut, (Words{u"buy", u"milk", u"oat"}));

  // Reads like the vector it copies out.
  const Words asVector = cut.words();
  EXPECT_EQ(asVector, (Words{u"buy", u"oat", u"milk"}));
  ASSERT_EQ(cut.size(), 3U);
  EXPECT_EQ(cut.front(), u"buy");
  EXPECT_EQ(cut[1], u"oat");
  EXPECT_EQ(cut.back(), u"milk");
  EXPECT_EQ(Words(cut.begin(), cut.end()), asVector);
}

// The words are kept one after another in one block: each reads back whole and in its place,
// whatever its length (in place or not in a text of its own), and empty words take no room.
TEST(SharedWordList, readsBackEveryWordOfTheListItWasCutFrom) {
  struct Case {
    const char* name;
    Words words;
  };
  const Case cases[] = {
      {.name = "one word", .words = {u"oat"}},
      {.name = "long and short", .words = {u"supercalifragilistic", u"a", u"milk"}},
      {.name = "empty words", .words = {u"", u"tea", u"", u""}},
      {.name = "beyond the basic plane", .words = {u"\U0001F44D\U0001F3FD", u"caf\u00e9"}},
      {.name = "many", .words = Words(40, u"word")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedWordList list = c.words;
    ASSERT_EQ(list.size(), c.words.size());
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(list.words(), c.words);
    EXPECT_EQ(list, c.words);
    EXPECT_EQ(list.end() - list.begin(), std::ssize(c.words));
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ(list[i], c.words[i]) << i;
      EXPECT_EQ(list.begin()[static_cast<std::ptrdiff_t>(i)], c.words[i]) << i;
    }
    EXPECT_EQ(*(list.end() - 1), c.words.back());
    // A list that differs in one word's last unit, or by a word moved across a boundary, differs.
    Words changed = c.words;
    changed.back() += u'x';
    EXPECT_NE(list, changed);
    EXPECT_NE(list, SharedWordList(changed));
    if (c.words.size() > 1 && !c.words[1].empty()) {
      Words moved = c.words;
      moved[0] += moved[1].front();
      moved[1].erase(0, 1);
      EXPECT_NE(list, SharedWordList(moved));
    }
  }
}

TEST(SharedWordList, anEmptyListIsNoListAndEqualsEveryOtherEmptyOne) {
  const SharedWordList none;
  const SharedWordList cutEmpty = Words{};
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0U);
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_TRUE(cutEmpty.sharesWith(none));
  EXPECT_EQ(none, Words{});

  // Absence and an empty list stay apart when wrapped in an optional, as the caches rely on.
  const std::optional<SharedWordList> absent;
  const std::optional<SharedWordList> empty = SharedWordList();
  EXPECT_NE(absent, empty);
  EXPECT_EQ(empty, std::optional<Words>(Words{}));
}

// Absence and an empty list are two values, however each was made, and copies keep them apart.
TEST(OptionalSharedWordList, tellsAbsenceFromAnEmptyListLikeAnOptional) {
  const std::optional<SharedWordList> noList;
  const std::optional<Words> emptyWords = Words{};
  struct Case {
    const char* name;
    OptionalSharedWordList list;
    std::optional<SharedWordList> expected;
  };
  const Case cases[] = {
      {.name = "default", .list = {}, .expected = std::nullopt},
      {.name = "nullopt", .list = std::nullopt, .expected = std::nullopt},
      {.name = "absent optional", .list = noList, .expected = std::nullopt},
      {.name = "empty list", .list = SharedWordList{}, .expected = SharedWordList{}},
      {.name = "empty words", .list = Words{}, .expected = SharedWordList{}},
      {.name = "optional empty words", .list = emptyWords, .expected = SharedWordList{}},
      {.name = "words", .list = Words{u"oat"}, .expected = SharedWordList{u"oat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OptionalSharedWordList copy = c.list;
    for (const OptionalSharedWordList* list : {&c.list, &copy}) {
      EXPECT_EQ(list->has_value(), c.expected.has_value());
      EXPECT_EQ(*list == std::nullopt, !c.expected.has_value());
      EXPECT_EQ(*list, c.expected);
      if (c.expected) {
        EXPECT_EQ(**list, *c.expected);
      }
    }
    for (const Case& other : cases) {
      EXPECT_EQ(c.list == other.list, c.expected == other.expected) << other.name;
    }
  }
}

TEST(OptionalSharedWordList, holdsTheListItIsGivenAndLetsGoOnReset) {
  const SharedWordList words = Words{u"buy", u"milk"};
  OptionalSharedWordList held = words;
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->sharesWith(words));
  EXPECT_EQ(held, (Words{u"buy", u"milk"}));
  held.reset();
  EXPECT_FALSE(held.has_value());
  EXPECT_NE(held, SharedWordList{});
  EXPECT_NE(held, Words{});
}

// A list lives as long as its last holder, whichever way holders were copied, assigned, moved
// or reset; an absent list is no holder of any list. The sanitizers catch a count off by one.
TEST(SharedWordList, livesUntilItsLastHolderLetsGo) {
  const Words milk{u"buy", u"oat", u"milk"};
  std::vector<SharedWordList> holders;
  {
    SharedWordList cut = milk;
    holders.push_back(cut);
    holders.push_back(std::move(cut));
    EXPECT_TRUE(cut.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  }
  SharedWordList assigned = Words{u"tea"};
  assigned = holders[0];
  const SharedWordList& self = assigned;
  assigned = self;
  holders[1] = SharedWordList(Words{u"tea"});
  SharedWordList& same = holders[1];
  holders[1] = std::move(same);
  EXPECT_EQ(holders[1], (Words{u"tea"}));

  OptionalSharedWordList optional = holders[0];
  OptionalSharedWordList absent;
  absent = optional;
  optional.reset();
  absent.reset();
  absent.reset();
  holders.clear();
  EXPECT_EQ(assigned, milk);

  // Absent lists come and go without a count: many copies of one, all dropped, leave it absent.
  std::vector<OptionalSharedWordList> absents(64);
  const std::vector<OptionalSharedWordList> copies = absents;
  absents.clear();
  EXPECT_FALSE(copies.front().has_value());
  EXPECT_FALSE(OptionalSharedWordList().has_value());
}

}  // namespace
}  // namespace kestrow::markup
