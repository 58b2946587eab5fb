#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/OptionalLine.h"

// The processed item's directive lines are compared and copied by the sync engine and the
// differential tests as the optionals they stand for: every line (0, a cached copy's -1, the
// largest) has to stay a line, and none has to stay none.
namespace kestrow::markup {
namespace {

using Plain = std::optional<int64_t>;

TEST(OptionalLine, answersExactlyAsTheOptionalItStandsFor) {
  const std::vector<Plain> values = {std::nullopt,
                                     0,
                                     -1,
                                     7,
                                     std::numeric_limits<int64_t>::max(),
                                     std::numeric_limits<int64_t>::min() + 1};
  for (const Plain& left : values) {
    SCOPED_TRACE(left ? std::to_string(*left) : "none");
    const OptionalLine line = left;
    EXPECT_EQ(line.has_value(), left.has_value());
    EXPECT_EQ(static_cast<bool>(line), left.has_value());
    EXPECT_EQ(Plain(line), left);
    EXPECT_EQ(line.value_or(42), left.value_or(42));
    EXPECT_EQ(line == std::nullopt, left == std::nullopt);
    if (left) {
      EXPECT_EQ(*line, *left);
    }
    for (const Plain& right : values) {
      EXPECT_EQ(line == OptionalLine(right), left == right);
      EXPECT_EQ(line == right, left == right);
      EXPECT_EQ(right == line, right == left);
      if (right) {
        EXPECT_EQ(line == *right, left == *right);
      }
    }
  }
}

TEST(OptionalLine, isWrittenByAssignmentAndReset) {
  OptionalLine line;
  EXPECT_FALSE(line);
  line = 0;
  EXPECT_EQ(line, Plain(0));
  line = Plain(12);
  EXPECT_EQ(line, Plain(12));
  line = Plain();
  EXPECT_EQ(line, std::nullopt);
  line = -1;
  line.reset();
  EXPECT_EQ(Plain(line), std::nullopt);
}

}  // namespace
}  // namespace kestrow::markup
