#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/search/SharedWordList.h"

namespace kestrow::search {
namespace {

using Words = std::vector<kf::Text>;

TEST(SharedWordList, copiesShareOneListAndCompareByWords) {
  const SharedWordList cut = Words{u"buy", u"oat", u"milk"};
  const SharedWordList copy = cut;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(copy.sharesWith(cut));
  EXPECT_EQ(&copy.list(), &cut.list());

  // Cut again from the same text: another allocation, still equal.
  const SharedWordList again = Words{u"buy", u"oat", u"milk"};
  EXPECT_FALSE(again.sharesWith(cut));
  EXPECT_EQ(again, cut);
  EXPECT_EQ(cut, (Words{u"buy", u"oat", u"milk"}));
  EXPECT_NE(cut, (SharedWordList{u"buy", u"oat"}));
  EXPECT_NE(cut, (Words{u"buy", u"milk", u"oat"}));

  // Reads like the vector it converts to.
  const Words& asVector = cut;
  EXPECT_EQ(asVector, (Words{u"buy", u"oat", u"milk"}));
  ASSERT_EQ(cut.size(), 3U);
  EXPECT_EQ(cut.front(), u"buy");
  EXPECT_EQ(cut[1], u"oat");
  EXPECT_EQ(cut.back(), u"milk");
  EXPECT_EQ(Words(cut.begin(), cut.end()), asVector);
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

}  // namespace
}  // namespace kestrow::search
