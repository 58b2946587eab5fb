/*
 * Checks two easing curves at exact points, at their ends and for input outside 0 to 1.
 */
#include <limits>

#include <gtest/gtest.h>

#include "platform/base/Easing.h"

namespace {

TEST(Easing, easesInAndOutWithinTheClampedFraction) {
  struct Case {
    double t;
    double eased;
  };
  // The curve is symmetric about the middle: 0.25 gives 2 * 0.25^2 = 0.125, and 0.75 gives 1 -
  // 0.125. NaN counts as the start.
  const Case cases[] = {
      {.t = 0, .eased = 0},     {.t = 0.25, .eased = 0.125},
      {.t = 0.5, .eased = 0.5}, {.t = 0.75, .eased = 0.875},
      {.t = 1, .eased = 1},     {.t = -1, .eased = 0},
      {.t = 3, .eased = 1},     {.t = std::numeric_limits<double>::quiet_NaN(), .eased = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_DOUBLE_EQ(kf::easeInOut(c.t), c.eased);
  }
}

TEST(Easing, easesOutFastestAtTheStart) {
  struct Case {
    double t;
    double eased;
  };
  // The values follow 1 - (1 - t)^2: at 0.25 that is 1 - 0.5625 = 0.4375.
  const Case cases[] = {
      {.t = 0, .eased = 0},
      {.t = 0.25, .eased = 0.4375},
      {.t = 0.5, .eased = 0.75},
      {.t = 1, .eased = 1},
      {.t = -1, .eased = 0},
      {.t = 3, .eased = 1},
      {.t = std::numeric_limits<double>::quiet_NaN(), .eased = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_DOUBLE_EQ(kf::easeOut(c.t), c.eased);
  }
}

}  // namespace
