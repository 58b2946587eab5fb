/*
 * Reads the system's monotonic clocks as single nanosecond counts and hands out one shared wall
 * clock.
 */
#include "platform/base/Clock.h"

#include <time.h>

namespace kf {

namespace {

int64_t readNanoseconds(clockid_t clock) {
  timespec time{};
  clock_gettime(clock, &time);
  // Seconds are widened before multiplying; 2 s and 5 ns give 2'000'000'005.
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

int64_t uptimeNanoseconds() { return readNanoseconds(CLOCK_MONOTONIC); }

int64_t continuousNanoseconds() { return readNanoseconds(CLOCK_BOOTTIME); }

}  // namespace kf
