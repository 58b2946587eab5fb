#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/markup/DurationParser.h"

namespace kestrow::timers {

// Where a duration timer stands at one moment: its phase, the time left in it and, for a timer
// that loops, its cycle. A looping timer pauses one second after each cycle.
struct TimerCycleState {
  int64_t phaseIndex = 0;             // 0-based
  double remainingInPhase = 0;        // seconds
  std::optional<int64_t> cycleIndex;  // 0-based; none when the timer does not loop
  // The timer has run out. An endless loop is "finished" during each one-second pause.
  bool isFinished = false;

  bool operator==(const TimerCycleState&) const = default;

  // `cycleCount` is the N of "repeatN"; none (or below 1) loops without end. A negative
  // `elapsed` counts as 0. Durations and elapsed times must be finite.
  [[nodiscard]] static TimerCycleState compute(const std::vector<markup::Phase>& phases, bool loops,
                                               std::optional<int> cycleCount, double elapsed);
};

// The sum of the phases' durations.
[[nodiscard]] double totalDuration(const std::vector<markup::Phase>& phases);

// The seconds left in the current cycle: the time left in the current phase plus the durations
// of the phases after it.
[[nodiscard]] double remainingInCycle(const std::vector<markup::Phase>& phases,
                                      const TimerCycleState& state);

}  // namespace kestrow::timers
