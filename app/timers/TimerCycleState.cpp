#include "app/timers/TimerCycleState.h"

#include <algorithm>
#include <cmath>

namespace kestrow::timers {

namespace {

// The integer part of a finite quotient, clamped into int64 so that a huge elapsed time never
// overflows the conversion.
int64_t wholeCycles(double elapsed, double cycleLength) {
  if (cycleLength <= 0) return 0;
  const double cycles = std::floor(elapsed / cycleLength);
  if (!(cycles < 9.0e18)) return INT64_MAX;
  return static_cast<int64_t>(cycles);
}

}  // namespace

double totalDuration(const std::vector<markup::Phase>& phases) {
  double total = 0;
  for (const markup::Phase& phase : phases) total += phase.duration;
  return total;
}

TimerCycleState TimerCycleState::compute(const std::vector<markup::Phase>& phases, bool loops,
                                         std::optional<int> cycleCount, double elapsed) {
  const double total = totalDuration(phases);
  TimerCycleState state;
  // An elapsed time that is not a number (a clock gone wrong) reads as a timer that ran out,
  // in its first cycle, rather than as an arbitrary cycle.
  if (!std::isfinite(elapsed) && !(elapsed < 0)) {
    state.phaseIndex = phases.empty() ? 0 : static_cast<int64_t>(phases.size() - 1);
    if (loops) state.cycleIndex = 0;
    state.isFinished = true;
    return state;
  }
  const double e = std::max(elapsed, 0.0);
  double position = e;
  if (!loops) {
    state.isFinished = total <= e;
  } else {
    // Each cycle is followed by a one-second pause.
    const double cycleLength = total + 1;
    const double inCycle = cycleLength > 0 ? std::fmod(e, cycleLength) : 0;
    if (!cycleCount || *cycleCount < 1) {
      state.cycleIndex = wholeCycles(e, cycleLength);
      if (inCycle < total) {
        position = inCycle;
      } else {
        position = total;
        state.isFinished = true;
      }
    } else {
      const int64_t count = *cycleCount;
      state.cycleIndex = std::min(count - 1, wholeCycles(e, cycleLength));
      const double end = total * static_cast<double>(count) + static_cast<double>(count - 1);
      if (end <= e) {
        position = total;
        state.isFinished = true;
      } else {
        // Inside a pause between two counted cycles the timer shows its end, not finished.
        position = std::min(inCycle, total);
      }
    }
  }
  double runningSum = 0;
  for (size_t index = 0; index < phases.size(); ++index) {
    runningSum += phases[index].duration;
    if (runningSum > position) {
      state.phaseIndex = static_cast<int64_t>(index);
      state.remainingInPhase = runningSum - position;
      return state;
    }
  }
  state.phaseIndex = phases.empty() ? 0 : static_cast<int64_t>(phases.size() - 1);
  state.remainingInPhase = 0;
  return state;
}

double remainingInCycle(const std::vector<markup::Phase>& phases, const TimerCycleState& state) {
  double remaining = state.remainingInPhase;
  for (size_t index = static_cast<size_t>(state.phaseIndex) + 1; index < phases.size(); ++index) {
    remaining += phases[index].duration;
  }
  return remaining;
}

}  // namespace kestrow::timers
