#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/ItemType.h"
#include "core/markup/OptionalItemType.h"

// A processed row's completion target is compared, copied and handed on as the optional it
// stands for: every type (the first, the last, plain text) has to stay that type, and none has
// to stay none.
namespace kestrow::markup {
namespace {

using PlainType = std::optional<ItemType>;

std::string nameOf(const PlainType& type) {
  return type ? std::string(rawValueUtf8(*type)) : "none";
}

TEST(OptionalItemType, answersExactlyAsTheOptionalItStandsFor) {
  std::vector<PlainType> values = {std::nullopt};
  for (const ItemType type : allItemTypes()) values.emplace_back(type);
  for (const PlainType& left : values) {
    SCOPED_TRACE(nameOf(left));
    const OptionalItemType target = left;
    EXPECT_EQ(target.has_value(), left.has_value());
    EXPECT_EQ(static_cast<bool>(target), left.has_value());
    EXPECT_EQ(PlainType(target), left);
    EXPECT_EQ(target.value_or(ItemType::task), left.value_or(ItemType::task));
    EXPECT_EQ(target == std::nullopt, left == std::nullopt);
    if (left) {
      EXPECT_EQ(*target, *left);
    }
    for (const PlainType& right : values) {
      EXPECT_EQ(target == OptionalItemType(right), left == right);
      EXPECT_EQ(target == right, left == right);
      EXPECT_EQ(right == target, right == left);
      if (right) {
        EXPECT_EQ(target == *right, left == *right);
        EXPECT_EQ(target != *right, left != *right);
      }
    }
  }
}

TEST(OptionalItemType, isWrittenByAssignmentAndReset) {
  OptionalItemType target;
  EXPECT_FALSE(target);
  target = ItemType::heading;
  EXPECT_EQ(target, PlainType(ItemType::heading));
  target = PlainType(ItemType::plainText);
  EXPECT_EQ(target, ItemType::plainText);
  target = PlainType();
  EXPECT_EQ(target, std::nullopt);
  target = ItemType::task;
  target.reset();
  EXPECT_EQ(PlainType(target), std::nullopt);
}

}  // namespace
}  // namespace kestrow::markup
