#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kf {

class Json;

// A thread-safe list of named phase durations. Operations that accept an optional recorder time
// their phases into it when they are given one; without one they read no clock at all, so the
// application, which passes none, pays nothing.
class PerfRecorder {
 public:
  struct Phase {
    std::string name;
    double ms = 0;  // milliseconds on the monotonic uptime clock

    bool operator==(const Phase&) const = default;
  };

  PerfRecorder() = default;
  PerfRecorder(const PerfRecorder&) = delete;
  PerfRecorder& operator=(const PerfRecorder&) = delete;

  // Appends one phase. Any thread; the lock is held for the append alone.
  void record(std::string name, double ms);

  // A copy of the phases in the order recorded. Any thread.
  [[nodiscard]] std::vector<Phase> phases() const;

 private:
  mutable std::mutex lock_;
  std::vector<Phase> phases_;
};

// Milliseconds between two readings of uptimeNanoseconds, in double precision.
[[nodiscard]] double elapsedMilliseconds(int64_t startNs, int64_t endNs);

// Runs `step` and, when `recorder` is given, records its duration under `name`. Without a
// recorder the clock is not read.
template <class Step>
decltype(auto) timePhase(PerfRecorder* recorder, const char* name, Step&& step);

// {"name": text, "ms": number}.
Json toJson(const PerfRecorder::Phase& phase);

// The count, sum and maximum of the elapsed times of an operation, for the few caches and
// services that watch their own expensive steps. Not locked: its holder guards it like the rest
// of its state.
struct PerfTally {
  int64_t count = 0;
  uint64_t totalNs = 0;  // wraps
  uint64_t maxNs = 0;

  bool operator==(const PerfTally&) const = default;

  // Counts one operation that started at `startNs` (uptimeNanoseconds) and ends now.
  void record(int64_t startNs);
  // The same with the end given: the elapsed time is end − start, wrapping.
  void record(int64_t startNs, int64_t endNs);
};

}  // namespace kf

#include "platform/base/Clock.h"

template <class Step>
decltype(auto) kf::timePhase(PerfRecorder* recorder, const char* name, Step&& step) {
  if (recorder == nullptr) return step();
  struct Recording {
    PerfRecorder* recorder;
    const char* name;
    int64_t start = uptimeNanoseconds();
    ~Recording() { recorder->record(name, elapsedMilliseconds(start, uptimeNanoseconds())); }
  } recording{recorder, name};
  return step();
}
