#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/Clock.h"
#include "platform/base/MainLoop.h"

namespace kestrow::timers {

// Calls `onTick` with the wall-clock date every `interval` seconds, at anchor + k × interval on
// the main loop's time, the anchor being the moment the ticker was made. Each tick re-arms one
// main-loop timer from the anchor, so late turns never make the schedule drift; ticks a busy
// loop missed are skipped, not delivered in a burst. Nothing is called inside the constructor.
// A changed interval starts a fresh schedule anchored at the change, with one tick at once (on
// the next turn of the main loop, never inside `setInterval`); an equal one keeps the running
// schedule. Destroying the ticker stops it. Main thread only.
class TimerWallClockTicker {
 public:
  using TickHandler = std::function<void(kf::Date)>;

  // `interval` in seconds, above 0 (a smaller or non-finite one counts as 1); `clock` gives
  // the dates handed to `onTick` and must outlive the ticker.
  TimerWallClockTicker(double interval, TickHandler onTick,
                       const kf::Clock& clock = kf::systemClock());
  TimerWallClockTicker(const TimerWallClockTicker&) = delete;
  TimerWallClockTicker& operator=(const TimerWallClockTicker&) = delete;

  [[nodiscard]] double interval() const { return interval_; }
  void setInterval(double interval);

 private:
  void arm();
  void fire();

  double interval_;
  TickHandler onTick_;
  const kf::Clock& clock_;
  int64_t anchor_;  // main-loop nanoseconds
  kf::MainTimer timer_;
};

}  // namespace kestrow::timers
