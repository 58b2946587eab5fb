#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/values/BoxedOptional.h"
#include "platform/base/Text.h"

// The boxed optional stands in for std::optional in the resolution entry, which the engine's
// handlers, the incremental maintenance and the differential tests compare and copy as if it
// were one: it has to answer exactly as the optional would, and a copy has to stay its own
// value although copies share the stored one.
namespace kestrow::resolution {
namespace {

using Plain = std::optional<kf::Text>;
using Boxed = BoxedOptional<kf::Text>;

TEST(BoxedOptional, comparesAndConvertsExactlyAsTheOptionalItStandsFor) {
  struct Case {
    Plain left;
    Plain right;
  };
  const std::vector<Case> cases = {
      {.left = std::nullopt, .right = std::nullopt},
      {.left = std::nullopt, .right = kf::Text()},
      {.left = kf::Text(), .right = kf::Text()},
      {.left = kf::Text(u"groceries"), .right = std::nullopt},
      {.left = kf::Text(u"groceries"), .right = kf::Text(u"groceries")},
      {.left = kf::Text(u"groceries"), .right = kf::Text(u"Groceries")},
      // Past the string's inline room: equal texts in two heap blocks.
      {.left = kf::Text(u"a block name long enough to live on the heap"),
       .right = kf::Text(u"a block name long enough to live on the heap")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "left " << c.left.has_value() << " right " << c.right.has_value());
    const Boxed left = c.left;
    const Boxed right = c.right;
    const bool expected = c.left == c.right;
    EXPECT_EQ(left == right, expected);
    EXPECT_EQ(left == c.right, expected);
    EXPECT_EQ(c.left == right, expected);
    EXPECT_EQ(left != right, !expected);
    EXPECT_EQ(left == std::nullopt, !c.left.has_value());
    EXPECT_EQ(left.has_value(), c.left.has_value());
    EXPECT_EQ(static_cast<bool>(left), c.left.has_value());
    EXPECT_EQ(Plain(left), c.left);
    EXPECT_EQ(left.value_or(u"none"), c.left.value_or(u"none"));
    if (c.right) {
      EXPECT_EQ(left == *c.right, c.left == *c.right);
      EXPECT_EQ(left != *c.right, c.left != *c.right);
    }
  }
  EXPECT_TRUE(Boxed(u"milk") == u"milk");
  EXPECT_FALSE(Boxed() == u"");
  EXPECT_TRUE(Boxed(kf::Text()) == u"");
}

TEST(BoxedOptional, copiesShareTheValueYetWritingOneLeavesTheOthers) {
  const kf::Text name = u"a block name long enough to live on the heap";
  Boxed original = name;
  Boxed copy = original;
  EXPECT_TRUE(copy.sharesWith(original));
  copy = kf::Text(u"home office");  // replaces the copy's value only
  EXPECT_EQ(original, Plain(name));
  EXPECT_EQ(copy, Plain(u"home office"));
  EXPECT_FALSE(copy.sharesWith(original));

  copy = original;
  EXPECT_EQ(copy.emplace(u"garden"), u"garden");
  EXPECT_EQ(*original, name);

  // The value outlives the holder it was made in.
  Boxed kept = original;
  original.reset();
  EXPECT_FALSE(original.has_value());
  EXPECT_EQ(kept, Plain(name));
  original = kept;
  original = std::nullopt;
  EXPECT_EQ(kept, Plain(name));

  Boxed empty;
  copy = empty;
  EXPECT_FALSE(copy.has_value());
  copy = kept;
  copy = copy;  // NOLINT(clang-diagnostic-self-assign-overloaded)
  EXPECT_EQ(copy, kept);

  Boxed moved = std::move(copy);
  EXPECT_TRUE(moved.sharesWith(kept));
  moved = std::nullopt;
  EXPECT_EQ(moved, std::nullopt);
  EXPECT_EQ(kept, Plain(name));
  EXPECT_THROW((void)moved.value(), std::bad_optional_access);

  const BoxedOptional<std::vector<kf::Text>> words = std::vector<kf::Text>{u"buy", u"milk"};
  const auto wordsCopy = words;
  EXPECT_EQ(wordsCopy, words);
  EXPECT_EQ(&*wordsCopy, &*words);
}

// Entries are copied and dropped on the resolving thread while the main thread holds copies of
// the same values: the last holder, whichever thread it is on, frees the value once.
TEST(BoxedOptional, copiesMadeAndDroppedOnSeveralThreadsKeepTheValue) {
  const kf::Text name = u"a block name long enough to live on the heap";
  const Boxed shared = name;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        Boxed copy = shared;
        Boxed again = copy;
        copy.reset();
        if (!again.has_value()) return;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared, Plain(name));
}

}  // namespace
}  // namespace kestrow::resolution
