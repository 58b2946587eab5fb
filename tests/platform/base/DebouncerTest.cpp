/*
 * Tests a debouncer, which holds back an action until no newer one has come for a set delay, on a
 * main loop whose time is fake. Tests schedule, cancel or flush, then advance the clock by hand,
 * which lets due timers and tasks run with no real waiting. Actions note their name and the fake
 * time in a shared list, so both order and timing can be compared exactly. A table covers the
 * plain sequences; the later tests use coroutine actions to look at what happens while an action
 * is running, dropped or flushed.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Debouncer.h"
#include "platform/base/MainLoop.h"

namespace {

// An action that ran, and when (fake milliseconds).
struct Ran {
  std::string name;
  int64_t atMs = 0;
  // Lets whole lists of runs be compared with one EXPECT_EQ, names and times together.
  bool operator==(const Ran&) const = default;
};

// gtest finds this when a comparison fails and prints a run as "b@300ms" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Ran& ran) {
  return out << ran.name << "@" << ran.atMs << "ms";
}

class DebouncerTest : public ::testing::Test {
 protected:
  // The clock counts nanoseconds, and the division drops whatever is below a millisecond.
  int64_t nowMs() const { return clock.now() / 1'000'000; }

  // A plain action that records its run.
  kf::AsyncAction record(std::string name) {
    // The name is copied into the action, which runs after this call has returned, and the time is
    // read when it runs. It holds a pointer to the fixture but none to the debouncer, so it can
    // outlive the latter.
    return [this, name] { runs.push_back({name, nowMs()}); };
  }

  // Runs `task` as a task of its own until it has finished.
  void await(kf::Task<void> task) {
    // Settling does not wait for a delay to pass, so the helper suits only tasks that can finish
    // at the current fake time. A failed assertion leaves this helper, not the calling test.
    const kf::TaskHandle handle = kf::spawnMain(std::move(task));
    kf::FakeMainLoopClock::settle();
    ASSERT_TRUE(handle.isFinished());
  }

  kf::FakeMainLoopClock clock;
  std::vector<Ran> runs;
};

TEST_F(DebouncerTest, runsOnlyTheLatestActionOnceTheChangesAreQuiet) {
  enum class Op { schedule, cancel, flush };
  struct Step {
    // Counted from the start of the case, not from the start of the clock.
    int64_t atMs;
    Op op;
    std::string name = {};
    // A schedule whose quiet period counts from this time, not from the call.
    std::optional<int64_t> quietSinceMs = std::nullopt;
  };
  struct Case {
    const char* title;
    double delay;
    std::vector<Step> steps;
    std::vector<Ran> expected;
  };
  // A quiet period ends at its start plus the delay. For the change taken up at 600 but counted
  // from 400, that is 400 + 1500 = 1900, not 2100. For the one counted from 100 the end, 1600, has
  // passed by the time it is scheduled at 2000, so it runs at 2000.
  const Case cases[] = {
      {.title = "two schedules 0.1 s apart run only the second, 0.2 s after it",
       .delay = 0.2,
       .steps = {{0, Op::schedule, "a"}, {100, Op::schedule, "b"}},
       .expected = {{"b", 300}}},
      {.title = "a lone schedule runs once, after the delay",
       .delay = 1.5,
       .steps = {{0, Op::schedule, "a"}},
       .expected = {{"a", 1500}}},
      {.title = "a schedule after the action ran starts a new quiet period",
       .delay = 0.2,
       .steps = {{0, Op::schedule, "a"}, {500, Op::schedule, "b"}},
       .expected = {{"a", 200}, {"b", 700}}},
      {.title = "cancel drops the waiting action; a later flush does nothing",
       .delay = 0.2,
       .steps = {{0, Op::schedule, "a"}, {100, Op::cancel}, {150, Op::flush}},
       .expected = {}},
      {.title = "a schedule after cancel waits its full delay",
       .delay = 0.2,
       .steps = {{0, Op::schedule, "a"}, {100, Op::cancel}, {150, Op::schedule, "b"}},
       .expected = {{"b", 350}}},
      {.title = "flush runs the waiting action at once, and the timer does not run it again",
       .delay = 0.2,
       .steps = {{0, Op::schedule, "a"}, {50, Op::flush}},
       .expected = {{"a", 50}}},
      {.title = "flush after the action ran does nothing",
       .delay = 0.2,
       .steps = {{0, Op::schedule, "a"}, {300, Op::flush}},
       .expected = {{"a", 200}}},
      {.title = "a quiet period counted from an earlier change ends the delay after it",
       .delay = 1.5,
       .steps = {{0, Op::schedule, "a"}, {600, Op::schedule, "b", 400}},
       .expected = {{"b", 1900}}},
      {.title = "a change taken up after its delay has passed runs on the next turn",
       .delay = 1.5,
       .steps = {{2000, Op::schedule, "a", 100}},
       .expected = {{"a", 2000}}},
      {.title = "cancel and flush on a new debouncer do nothing",
       .delay = 0.2,
       .steps = {{0, Op::cancel}, {0, Op::flush}},
       .expected = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    runs.clear();
    // The fake clock is shared by all rows and is not reset, so each row measures from its own
    // start.
    const int64_t startMs = nowMs();
    kf::Debouncer debouncer(c.delay);
    for (const Step& step : c.steps) {
      // Advances by what is still missing: with steps at 0 and 100 the second move is 0.1 s. Steps
      // have to be listed in time order, or the difference would be negative.
      clock.advance(static_cast<double>(startMs + step.atMs - nowMs()) / 1000);
      switch (step.op) {
        case Op::schedule:
          if (step.quietSinceMs) {
            // The start of the quiet period is passed as an absolute clock time in nanoseconds, so
            // the row's own start is added first.
            debouncer.schedule(record(step.name), (startMs + *step.quietSinceMs) * 1'000'000);
          } else {
            debouncer.schedule(record(step.name));
          }
          break;
        case Op::cancel:
          debouncer.cancel();
          break;
        case Op::flush:
          await(debouncer.flush());
          break;
      }
    }
    // Far longer than the longest delay in the table, so an action that should have been dropped,
    // or that runs a second time, would show up in the list.
    clock.advance(10);
    // Turns clock times into times relative to the row, to match the expected values.
    for (Ran& ran : runs) ran.atMs -= startMs;
    EXPECT_EQ(runs, c.expected);
    EXPECT_FALSE(debouncer.hasPendingAction());
  }
}

TEST_F(DebouncerTest, aZeroDelayRunsOnTheNextTurnNotInsideSchedule) {
  kf::Debouncer debouncer(0);
  debouncer.schedule(record("a"));
  // Even with no delay the action must not run inside the call, so a caller can finish its own
  // work first.
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(debouncer.hasPendingAction());
  kf::FakeMainLoopClock::turn();
  EXPECT_EQ(runs, (std::vector<Ran>{{"a", 0}}));
  EXPECT_FALSE(debouncer.hasPendingAction());
}

TEST_F(DebouncerTest, clearsThePendingActionBeforeItRunsAndAFlushMeanwhileNeitherRunsNorWaits) {
  kf::Debouncer debouncer(0.2);
  std::vector<std::string> events;
  debouncer.schedule([&]() -> kf::Task<> {
    // Notes the pending state from inside the action, which shows that it was cleared before the
    // action began and not after it ended.
    events.push_back(debouncer.hasPendingAction() ? "started, still pending" : "started");
    co_await kf::sleepFor(1.0);
    events.push_back("ended");
  });
  clock.advance(0.2);
  EXPECT_EQ(events, std::vector<std::string>{"started"});

  await(debouncer.flush());  // finishes at once although the action still sleeps
  EXPECT_EQ(events, std::vector<std::string>{"started"});
  // The action started at 0.2 s and sleeps for 1 s, so it ends here. Letting it finish also
  // matters for the test itself, as the action refers to local variables.
  clock.advance(1.0);
  EXPECT_EQ(events, (std::vector<std::string>{"started", "ended"}));
}

TEST_F(DebouncerTest, flushAwaitsTheActionItRuns) {
  kf::Debouncer debouncer(0.2);
  std::vector<std::string> events;
  debouncer.schedule([&]() -> kf::Task<> {
    co_await kf::sleepFor(0.5);
    events.push_back("action ended");
  });
  // Spawned by hand instead of through the await helper, which would demand that the flush finish
  // without time moving on.
  const kf::TaskHandle flushing = kf::spawnMain([&]() -> kf::Task<> {
    co_await debouncer.flush();
    events.push_back("flush returned");
  });
  clock.advance(0.1);
  EXPECT_FALSE(flushing.isFinished());
  // 0.1 + 0.4 reaches the end of the action's 0.5 s sleep exactly. The order of the two events
  // shows that the flush returned after the action, not beside it.
  clock.advance(0.4);
  EXPECT_EQ(events, (std::vector<std::string>{"action ended", "flush returned"}));
  clock.advance(1.0);
  EXPECT_EQ(events.size(), 2u) << "the timer must not run the flushed action";
}

TEST_F(DebouncerTest, scheduleFromARunningActionCancelsItsTaskButTheActionGoesOn) {
  kf::Debouncer debouncer(0.2);
  std::vector<Ran> events;
  debouncer.schedule([&]() -> kf::Task<> {
    events.push_back({"first started", nowMs()});
    // Scheduling cancels the waiting task, and here that is the very task this action runs in. The
    // new quiet period counts from now, so "second" is due at 200 + 200 = 400.
    debouncer.schedule(record("second"));
    // Its task is cancelled now: the action's own sleep ends without waiting.
    const bool slept = co_await kf::sleepFor(0.05);
    // The sleep reports false when it was cut short. Cancelling only ends the wait, so the code
    // after it still runs, at the same 200 ms.
    events.push_back({slept ? "first slept" : "first sleep cut short", nowMs()});
  });
  clock.advance(1.0);
  EXPECT_EQ(events, (std::vector<Ran>{{"first started", 200}, {"first sleep cut short", 200}}));
  EXPECT_EQ(runs, (std::vector<Ran>{{"second", 400}}));
}

TEST_F(DebouncerTest, aWaitingActionStillRunsWhenTheDebouncerIsDropped) {
  {
    // Dropping the debouncer is not a cancel. Code that wants the waiting action gone has to call
    // cancel first.
    kf::Debouncer debouncer(0.2);
    debouncer.schedule(record("a"));
  }
  clock.advance(0.2);
  EXPECT_EQ(runs, (std::vector<Ran>{{"a", 200}}));
}

TEST_F(DebouncerTest, aDroppedActionIsReleasedAtOnceNotAtItsDeadline) {
  enum class Drop { bySchedule, byCancel, byFlush };
  for (const Drop drop : {Drop::bySchedule, Drop::byCancel, Drop::byFlush}) {
    SCOPED_TRACE(static_cast<int>(drop));
    runs.clear();
    kf::Debouncer debouncer(60);
    auto guard = std::make_shared<int>(0);
    // The only strong reference moves into the action, so this one expires exactly when the action
    // and what it captured are destroyed. That matters to callers whose actions hold on to large
    // objects.
    const std::weak_ptr<int> watched = guard;
    debouncer.schedule([this, guard = std::move(guard)] { runs.push_back({"first", nowMs()}); });
    switch (drop) {
      case Drop::bySchedule:
        debouncer.schedule(record("second"));
        break;
      case Drop::byCancel:
        debouncer.cancel();
        break;
      case Drop::byFlush:
        await(debouncer.flush());
        break;
    }
    // The old timer task ends on a later turn without waiting for its minute to pass.
    kf::FakeMainLoopClock::settle();
    // Checked before the clock moves: with a delay of 60 s, an action kept until its deadline
    // would still be alive here.
    EXPECT_TRUE(watched.expired());
    // Drops "second" in the first variant, so in the end only the flush has run anything: one run
    // there, none in the other two.
    debouncer.cancel();
    clock.advance(120);
    EXPECT_EQ(runs.size(), drop == Drop::byFlush ? 1u : 0u);
  }
}

TEST_F(DebouncerTest, anActionRunByFlushMayScheduleAFreshQuietPeriod) {
  kf::Debouncer debouncer(0.2);
  const int64_t startMs = nowMs();
  debouncer.schedule([&] {
    runs.push_back({"flushed", nowMs() - startMs});
    // The flush must clear the old action before running it. If it cleared afterwards, it would
    // throw away the one scheduled here.
    debouncer.schedule(record("next"));
  });
  clock.advance(0.05);
  await(debouncer.flush());
  EXPECT_TRUE(debouncer.hasPendingAction());
  // The flush came at 50 ms, so the new deadline is 250. This step reaches 240 with nothing run,
  // and the last 10 ms bring the action due.
  clock.advance(0.19);
  EXPECT_EQ(runs.size(), 1u);
  clock.advance(0.01);
  ASSERT_EQ(runs.size(), 2u);
  // This run was noted by the shared helper in clock time, so the start is added, while the
  // flushed one had already subtracted it.
  EXPECT_EQ(runs[1], (Ran{"next", startMs + 250}));
  EXPECT_EQ(runs[0], (Ran{"flushed", 50}));
}

}  // namespace
