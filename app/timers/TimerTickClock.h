#pragma once

#include "platform/base/Date.h"
#include "platform/base/Observable.h"

namespace kestrow::timers {

// The time every timer view of one host draws from. The host advances it on each tick; views
// that show running timers follow `now`, others never connect. Writing the date already held
// notifies nobody, so an idle host causes no redraws. Main thread.
class TimerTickClock {
 public:
  explicit TimerTickClock(kf::Date start) : now(start) {}
  TimerTickClock(const TimerTickClock&) = delete;
  TimerTickClock& operator=(const TimerTickClock&) = delete;

  kf::Property<kf::Date> now;

  // Stores `date`; observers of `now` hear of it only when it differs from the held one.
  void setNow(kf::Date date) { now.set(date); }

  // The clock of views outside any host: made with the time of the first call and never
  // advanced, so such views show their timers frozen at that moment.
  [[nodiscard]] static TimerTickClock& defaultClock();
};

}  // namespace kestrow::timers
