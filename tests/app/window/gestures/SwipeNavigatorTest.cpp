#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/gestures/SwipeNavigator.h"
#include "platform/base/MainLoop.h"

namespace kestrow::window {
namespace {

using kf::FakeMainLoopClock;

struct SwipeFixture {
  SwipeFixture() : navigator(feed) {
    navigator.onSwipePrev = [this] { log.push_back("prev"); };
    navigator.onSwipeNext = [this] { log.push_back("next"); };
    navigator.startMonitoring();
    // Far from the distant past, so the first swipe is never within a cooldown.
    loop.advance(10);
  }

  // A whole touchpad gesture: a begin, moves of (dx, dy) each, an end.
  void swipe(double dx, double dy, int moves = 4, bool precise = true) {
    feed.scrolled.emit({.hasPreciseDeltas = precise, .phase = ScrollSample::began});
    for (int i = 0; i < moves; ++i) {
      feed.scrolled.emit({.hasPreciseDeltas = precise,
                          .phase = ScrollSample::changed,
                          .deltaX = dx,
                          .deltaY = dy});
    }
    feed.scrolled.emit({.hasPreciseDeltas = precise, .phase = ScrollSample::ended});
  }

  FakeMainLoopClock loop;
  ScrollEventFeed feed;
  SwipeNavigator navigator;
  std::vector<std::string> log;
};

TEST(SwipeNavigator, aHorizontalSwipeNavigatesOnceAndOtherMovesNever) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double dx;
    double dy;
    bool precise = true;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {.name = "right", .dx = 20, .dy = 0, .expected = {"prev"}},
      {.name = "left", .dx = -20, .dy = 3, .expected = {"next"}},
      {.name = "more vertical than horizontal", .dx = 20, .dy = 25, .expected = {}},
      {.name = "not past the threshold", .dx = 12, .dy = 0, .expected = {}},
      {.name = "a mouse wheel", .dx = 40, .dy = 0, .precise = false, .expected = {}},
      {.name = "NaN travel", .dx = 20, .dy = nan, .expected = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwipeFixture f;
    f.swipe(c.dx, c.dy, 4, c.precise);
    EXPECT_EQ(f.log, c.expected);
  }
}

TEST(SwipeNavigator, aSecondSwipeWithinTheCooldownDoesNothing) {
  SwipeFixture f;
  f.swipe(30, 0);
  ASSERT_EQ(f.log.size(), 1u);
  f.loop.advance(0.3);
  f.swipe(30, 0);
  EXPECT_EQ(f.log.size(), 1u);
  f.loop.advance(0.3);  // 0.6 s after the navigation
  f.swipe(-30, 0);
  EXPECT_EQ(f.log, (std::vector<std::string>{"prev", "next"}));
}

TEST(SwipeNavigator, aGestureIsDecidedOnceAndTheFeedOnlyCountsWhileMonitoring) {
  SwipeFixture f;
  // One long gesture, far past the threshold twice over: one navigation.
  f.swipe(30, 0, 20);
  EXPECT_EQ(f.log.size(), 1u);

  f.loop.advance(1);
  f.navigator.startMonitoring();  // twice: still one listener
  f.swipe(-30, 0);
  EXPECT_EQ(f.log.size(), 2u);

  f.loop.advance(1);
  f.navigator.stopMonitoring();
  f.navigator.stopMonitoring();
  f.swipe(-30, 0);
  EXPECT_EQ(f.log.size(), 2u);
  EXPECT_FALSE(f.navigator.isMonitoring());
}

}  // namespace
}  // namespace kestrow::window
