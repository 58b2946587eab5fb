#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/values/BoxedOptional.h"
#include "platform/base/Text.h"

// The boxed optional stands in for std::optional in the resolution entry, which the engine's
// handlers, the incremental maintenance and the differential tests compare and copy as if it
// were one: it has to answer exactly as the optional would, and its copies must not share.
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

TEST(BoxedOptional, copiesAreDeepAndWritesGoThroughToTheValue) {
  Boxed original = kf::Text(u"home");
  Boxed copy = original;
  *copy += u" office";
  EXPECT_EQ(original, Plain(u"home"));
  EXPECT_EQ(copy, Plain(u"home office"));

  copy = original;  // assignment over a value copies, too
  copy->append(u"!");
  EXPECT_EQ(*original, u"home");
  EXPECT_EQ(*copy, u"home!");

  Boxed empty;
  copy = empty;
  EXPECT_FALSE(copy.has_value());
  copy = original;
  copy = copy;  // NOLINT(clang-diagnostic-self-assign-overloaded)
  EXPECT_EQ(copy, original);

  Boxed moved = std::move(copy);
  EXPECT_EQ(moved, original);
  EXPECT_EQ(moved.emplace(u"garden"), u"garden");
  moved = std::nullopt;
  EXPECT_EQ(moved, std::nullopt);
  EXPECT_THROW((void)moved.value(), std::bad_optional_access);

  const BoxedOptional<std::vector<kf::Text>> words = std::vector<kf::Text>{u"buy", u"milk"};
  const auto wordsCopy = words;
  EXPECT_EQ(wordsCopy, words);
  EXPECT_NE(&*wordsCopy, &*words);
}

}  // namespace
}  // namespace kestrow::resolution
