#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/Date.h"

namespace kf {

// Where "now" comes from. Components that read the time take a Clock so tests can fix it.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual Date now() const = 0;
};

// The system's wall clock.
class SystemClock final : public Clock {
 public:
  [[nodiscard]] Date now() const override { return Date::now(); }
};

// The shared system clock; lives for the whole process.
const Clock& systemClock();

// A clock that stands still until told to move. Safe to read from any thread.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(Date start = Date{}) : now_(start.secondsSinceReference) {}
  [[nodiscard]] Date now() const override { return Date{.secondsSinceReference = now_.load()}; }
  void set(Date date) { now_.store(date.secondsSinceReference); }
  void advance(double seconds) {
    double current = now_.load();
    while (!now_.compare_exchange_weak(current, current + seconds)) {
    }
  }

 private:
  std::atomic<double> now_;
};

// Monotonic time since boot in nanoseconds, not counting suspend (CLOCK_MONOTONIC): for
// measuring how long a phase took.
int64_t uptimeNanoseconds();

// Monotonic time since boot in nanoseconds that keeps counting while the machine sleeps
// (CLOCK_BOOTTIME): for waits that must cover wall time, such as a reminder in ten minutes.
int64_t continuousNanoseconds();

}  // namespace kf
