/*
 * Checks that the clock tells its listeners of a date only when it differs from the one held, and
 * that the default clock is one shared object whose date stays the same between two reads.
 */
#include <gtest/gtest.h>

#include "app/timers/TimerTickClock.h"

namespace kestrow::timers {
namespace {

TEST(TimerTickClock, notifiesOnlyWhenTheDateChanges) {
  TimerTickClock clock(kf::Date{.secondsSinceReference = 10});
  int notifications = 0;
  clock.now.changed().connect([&] { ++notifications; });
  clock.setNow(kf::Date{.secondsSinceReference = 10});
  EXPECT_EQ(notifications, 0);
  clock.setNow(kf::Date{.secondsSinceReference = 11});
  // This repeat must not notify, so the count stays at one.
  clock.setNow(kf::Date{.secondsSinceReference = 11});
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(clock.now.get().secondsSinceReference, 11);
}

TEST(TimerTickClock, theDefaultClockStandsStill) {
  TimerTickClock& first = TimerTickClock::defaultClock();
  const kf::Date date = first.now.get();
  EXPECT_EQ(&TimerTickClock::defaultClock(), &first);
  EXPECT_EQ(TimerTickClock::defaultClock().now.get(), date);
}

}  // namespace
}  // namespace kestrow::timers
