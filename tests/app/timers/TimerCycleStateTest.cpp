/*
 * Checks how an elapsed time is turned into a phase, the time left in it, a cycle number and a
 * finished flag. compute() is a pure function of the phases, the repeat settings and the elapsed
 * seconds, so most cases are rows of one table. The remaining tests cover the exact end of a
 * counted repeat, extreme or meaningless input, and the time left in a whole cycle.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/timers/TimerCycleState.h"

namespace kestrow::timers {
namespace {

// Builds unnamed phases, since only the durations matter here.
std::vector<markup::Phase> phases(std::initializer_list<double> durations) {
  std::vector<markup::Phase> result;
  for (double duration : durations) result.push_back({.duration = duration});
  return result;
}

TEST(TimerCycleState, placesElapsedTimeInItsPhaseAndCycle) {
  struct Case {
    const char* name;
    bool loops;
    std::optional<int> count;
    double elapsed;
    TimerCycleState expected;
  };
  // The phases last 60 and 30 seconds, so a repeating cycle takes 91 with its one-second pause. At
  // 100 seconds the second cycle is 9 seconds old and 60 − 9 = 51 remain. Two counted cycles end
  // at 2 × 90 + 1 = 181, with no pause after the last. During a pause an endless repeat reads as
  // finished, but a counted one does not until its real end.
  const Case cases[] = {
      {"start", false, {}, 0, {.phaseIndex = 0, .remainingInPhase = 60}},
      {"boundary belongs to the next phase",
       false,
       {},
       60,
       {.phaseIndex = 1, .remainingInPhase = 30}},
      {"once runs out",
       false,
       {},
       90,
       {.phaseIndex = 1, .remainingInPhase = 0, .isFinished = true}},
      {"negative elapsed is 0", false, {}, -5, {.phaseIndex = 0, .remainingInPhase = 60}},
      {"endless pause",
       true,
       {},
       90.5,
       {.phaseIndex = 1, .remainingInPhase = 0, .cycleIndex = 0, .isFinished = true}},
      {"endless next cycle",
       true,
       {},
       91,
       {.phaseIndex = 0, .remainingInPhase = 60, .cycleIndex = 1}},
      {"count below 1 is endless",
       true,
       0,
       91,
       {.phaseIndex = 0, .remainingInPhase = 60, .cycleIndex = 1}},
      {"counted pause is not finished",
       true,
       2,
       90.5,
       {.phaseIndex = 1, .remainingInPhase = 0, .cycleIndex = 0}},
      {"counted second cycle",
       true,
       2,
       100,
       {.phaseIndex = 0, .remainingInPhase = 51, .cycleIndex = 1}},
      {"counted end",
       true,
       2,
       181,
       {.phaseIndex = 1, .remainingInPhase = 0, .cycleIndex = 1, .isFinished = true}},
      {"long after the counted end",
       true,
       2,
       500,
       {.phaseIndex = 1, .remainingInPhase = 0, .cycleIndex = 1, .isFinished = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TimerCycleState::compute(phases({60, 30}), c.loops, c.count, c.elapsed), c.expected);
  }
}

TEST(TimerCycleState, aCountedRepeatEndsAfterItsCyclesAndPauses) {
  // "repeat3" of 5 minutes: 3 × 300 + 2 seconds.
  EXPECT_FALSE(TimerCycleState::compute(phases({300}), true, 3, 901.9).isFinished);
  EXPECT_TRUE(TimerCycleState::compute(phases({300}), true, 3, 902).isFinished);
  // Long past the end the index stays on the last of the three cycles, counted from 0.
  EXPECT_EQ(TimerCycleState::compute(phases({300}), true, 3, 1e6).cycleIndex, 2);
}

TEST(TimerCycleState, survivesNoPhasesAndHugeElapsedTimes) {
  // With no phases there is no cycle length to divide by, so the result is finished at phase 0.
  const TimerCycleState empty = TimerCycleState::compute({}, true, std::nullopt, 10);
  EXPECT_EQ(empty.phaseIndex, 0);
  EXPECT_TRUE(empty.isFinished);
  // The number of cycles passed is far beyond any integer type, so it has to be limited before
  // conversion.
  const TimerCycleState huge = TimerCycleState::compute(phases({1}), true, std::nullopt, 1e300);
  EXPECT_TRUE(huge.cycleIndex.has_value());
}

TEST(TimerCycleState, remainingInCycleAddsTheLaterPhases) {
  const auto twoPhases = phases({60, 30});
  // 50 seconds are left in the first phase, plus the 30 of the second.
  EXPECT_EQ(remainingInCycle(twoPhases, TimerCycleState::compute(twoPhases, false, {}, 10)), 80);
  EXPECT_EQ(remainingInCycle(twoPhases, TimerCycleState::compute(twoPhases, false, {}, 70)), 20);
  // Past the end the result is 0, not −5.
  EXPECT_EQ(remainingInCycle(twoPhases, TimerCycleState::compute(twoPhases, false, {}, 95)), 0);
}

TEST(TimerCycleStateNonFinite, anElapsedTimeThatIsNoNumberReadsAsFinishedInCycleZero) {
  const std::vector<markup::Phase> phases{{.duration = 60}, {.duration = 30}};
  // NaN makes every ordering comparison false, so ordinary range checks do not catch it, and
  // infinity has no position within a cycle. Both must give the last phase with nothing left.
  for (const double elapsed : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    const TimerCycleState state = TimerCycleState::compute(phases, true, std::nullopt, elapsed);
    EXPECT_TRUE(state.isFinished);
    EXPECT_EQ(state.cycleIndex, 0);
    EXPECT_EQ(state.phaseIndex, 1);
    EXPECT_EQ(state.remainingInPhase, 0);
  }
}

}  // namespace
}  // namespace kestrow::timers
