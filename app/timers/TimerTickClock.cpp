/*
 * Makes the shared default clock on first use, from the current time.
 */
#include "app/timers/TimerTickClock.h"

namespace kestrow::timers {

TimerTickClock& TimerTickClock::defaultClock() {
  static TimerTickClock clock(kf::Date::now());
  return clock;
}

}  // namespace kestrow::timers
