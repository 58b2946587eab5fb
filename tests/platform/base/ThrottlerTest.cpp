/*
 * Drives a throttler on a fake clock and compares which actions ran, and at which millisecond,
 * with the expected list. The two tables, one for each start mode, go through play, which submits
 * and flushes at given times and then lets ten seconds pass. Actions made by record append to the
 * shared list of runs as they execute. The other tests work the throttler by hand for what such
 * steps cannot express: single turns, actions that take time, a flush and a submission in one
 * turn, and destruction.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/MainLoop.h"
#include "platform/base/Throttler.h"

namespace {

struct Ran {
  std::string name;
  int64_t atMs = 0;
  bool operator==(const Ran&) const = default;
};

// gtest finds this printer by argument-dependent lookup, so it has to stay in the namespace of
// Ran; a failure then reads as a@0ms.
std::ostream& operator<<(std::ostream& out, const Ran& ran) {
  return out << ran.name << "@" << ran.atMs << "ms";
}

class ThrottlerTest : public ::testing::Test {
 protected:
  // The clock counts nanoseconds; the division drops any part of a millisecond.
  int64_t nowMs() const { return clock.now() / 1'000'000; }

  kf::AsyncAction record(std::string name) {
    // The time is read when the action runs, not when it is made. The action holds a pointer to
    // the fixture, so the throttlers that keep such actions are locals of a test or of play and go
    // before it.
    return [this, name] { runs.push_back({name, nowMs()}); };
  }

  // The task has to finish while the loop settles. ASSERT_TRUE returns from this helper only and
  // not from the calling test, and it requires the helper to return void.
  void await(kf::Task<void> task) {
    const kf::TaskHandle handle = kf::spawnMain(std::move(task));
    kf::FakeMainLoopClock::settle();
    ASSERT_TRUE(handle.isFinished());
  }

  enum class Op { submit, flush };
  struct Step {
    // Counted from the start of play; steps must be listed in order of time, since the clock is
    // advanced by the difference to the present.
    int64_t atMs;
    Op op;
    std::string name = {};
  };

  // Plays `steps` on a new throttler of 0.15 s, then lets ten seconds pass: the runs, in ms
  // from the first step, and whether the loop ended.
  std::pair<std::vector<Ran>, bool> play(const std::vector<Step>& steps, kf::ThrottledStart start) {
    // One fixture serves all cases of a table, so the runs of the case before have to go first.
    runs.clear();
    // The clock is not set back between cases: after a case whose last step is at 50 ms, the next
    // one starts 10050 ms later. Subtracting this start below lets each case be written from 0.
    const int64_t startMs = nowMs();
    kf::Throttler throttler(0.15, start);
    for (const Step& step : steps) {
      // The clock takes seconds. The cast comes before the division, so a gap of 120 ms gives 0.12
      // and not 0.
      clock.advance(static_cast<double>(startMs + step.atMs - nowMs()) / 1000);
      if (step.op == Op::submit) {
        throttler.submit(record(step.name));
      } else {
        await(throttler.flush());
      }
    }
    clock.advance(10);
    for (Ran& ran : runs) ran.atMs -= startMs;
    return {runs, !throttler.isRunning()};
  }

  kf::FakeMainLoopClock clock;
  std::vector<Ran> runs;
};

TEST_F(ThrottlerTest, runsTheFirstActionAtOnceThenTheNewestAfterEachInterval) {
  struct Case {
    const char* title;
    std::vector<Step> steps;
    std::vector<Ran> expected;
  };
  // In the steady stream a runs at 0, b at the end of the interval at 150, and the next interval
  // ends at 300; d, submitted at 250, has replaced c by then, so c does not run. After a flush at
  // 50 a submission at 60 starts a new loop and does not wait for 150.
  const Case cases[] = {
      {.title = "three submissions within 0.05 s: the first at once, the third 0.15 s later",
       .steps = {{0, Op::submit, "a"}, {20, Op::submit, "b"}, {50, Op::submit, "c"}},
       .expected = {{"a", 0}, {"c", 150}}},
      {.title = "a single submission runs once",
       .steps = {{0, Op::submit, "a"}},
       .expected = {{"a", 0}}},
      {.title = "a steady stream runs once per interval",
       .steps = {{0, Op::submit, "a"},
                 {100, Op::submit, "b"},
                 {200, Op::submit, "c"},
                 {250, Op::submit, "d"}},
       .expected = {{"a", 0}, {"b", 150}, {"d", 300}}},
      {.title = "after a quiet interval the loop has ended; the next submission runs at once",
       .steps = {{0, Op::submit, "a"}, {400, Op::submit, "b"}},
       .expected = {{"a", 0}, {"b", 400}}},
      {.title = "flush runs the pending action at once and nothing runs after",
       .steps = {{0, Op::submit, "a"}, {50, Op::submit, "b"}, {60, Op::flush}},
       .expected = {{"a", 0}, {"b", 60}}},
      {.title = "flush with nothing pending only stops the loop",
       .steps = {{0, Op::submit, "a"}, {50, Op::flush}, {60, Op::submit, "b"}},
       .expected = {{"a", 0}, {"b", 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto [ran, ended] = play(c.steps, kf::ThrottledStart::afterInterval);
    EXPECT_EQ(ran, c.expected);
    EXPECT_TRUE(ended);
  }
}

TEST_F(ThrottlerTest, withNextSubmissionStartsAWaitingActionAsTheNextSubmissionComes) {
  struct Case {
    const char* title;
    std::vector<Step> steps;
    std::vector<Ran> expected;
  };
  // With steps 120 ms apart, b is pending when the interval ends at 150 but waits; c replaces it
  // at 240 and runs at once. If no submission comes, the action runs 150 ms after its own
  // submission: b from 50 at 200. The interval after that run lasts until 350, so c from 320 is
  // due at 470.
  const Case cases[] = {
      {.title = "a stream 0.12 s apart: each later run starts with a submission, the newest",
       .steps = {{0, Op::submit, "a"},
                 {120, Op::submit, "b"},
                 {240, Op::submit, "c"},
                 {360, Op::submit, "d"},
                 {480, Op::submit, "e"}},
       .expected = {{"a", 0}, {"c", 240}, {"e", 480}}},
      {.title = "the last of a burst runs an interval after it was submitted",
       .steps = {{0, Op::submit, "a"}, {50, Op::submit, "b"}},
       .expected = {{"a", 0}, {"b", 200}}},
      {.title = "each action pending as an interval ends waits for a submission again",
       .steps = {{0, Op::submit, "a"}, {50, Op::submit, "b"}, {320, Op::submit, "c"}},
       .expected = {{"a", 0}, {"b", 200}, {"c", 470}}},
      {.title = "after a quiet interval the loop has ended; the next submission runs at once",
       .steps = {{0, Op::submit, "a"}, {400, Op::submit, "b"}},
       .expected = {{"a", 0}, {"b", 400}}},
      {.title = "flush runs the waiting action at once and nothing runs after",
       .steps = {{0, Op::submit, "a"}, {50, Op::submit, "b"}, {180, Op::flush}},
       .expected = {{"a", 0}, {"b", 180}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto [ran, ended] = play(c.steps, kf::ThrottledStart::withNextSubmission);
    EXPECT_EQ(ran, c.expected);
    EXPECT_TRUE(ended);
  }
}

TEST_F(ThrottlerTest, runsTheFirstActionOnTheNextTurnNeverInsideSubmit) {
  kf::Throttler throttler(0.15);
  throttler.submit(record("a"));
  EXPECT_TRUE(runs.empty());
  kf::FakeMainLoopClock::turn();
  EXPECT_EQ(runs, (std::vector<Ran>{{"a", 0}}));
}

TEST_F(ThrottlerTest, theLoopStopsOneIntervalAfterTheLastSubmission) {
  kf::Throttler throttler(0.15);
  throttler.submit(record("a"));
  // 149 ms and then 1 ms test both sides of the 150 ms limit.
  clock.advance(0.149);
  EXPECT_TRUE(throttler.isRunning());
  clock.advance(0.001);
  EXPECT_FALSE(throttler.isRunning());
}

TEST_F(ThrottlerTest, theIntervalCountsFromTheEndOfTheAction) {
  kf::Throttler throttler(0.15);
  throttler.submit([&]() -> kf::Task<> {
    runs.push_back({"a started", nowMs()});
    co_await kf::sleepFor(0.1);
  });
  throttler.submit(record("b"));  // replaces a before it ran
  // Replaces b in turn: no turn of the loop has passed, so only the last of the three submissions
  // is left to run.
  throttler.submit([&]() -> kf::Task<> {
    runs.push_back({"c started", nowMs()});
    co_await kf::sleepFor(0.1);
  });
  clock.advance(0.01);
  throttler.submit(record("d"));
  clock.advance(1);
  // c starts at 0 and sleeps until 100, and the interval then runs to 250. Counted from the start
  // of c, d would have run at 150.
  EXPECT_EQ(runs, (std::vector<Ran>{{"c started", 0}, {"d", 250}}));
}

TEST_F(ThrottlerTest, aLoopStoppedByFlushDoesNotEndTheLoopStartedAfterIt) {
  kf::Throttler throttler(0.15);
  throttler.submit(record("a"));
  clock.advance(0.05);
  // Flush and submit in one turn: the stopped loop is still asleep and wakes after the new
  // loop has started.
  const kf::TaskHandle flushing = kf::spawnMain([&]() -> kf::Task<> {
    co_await throttler.flush();
    throttler.submit(record("b"));
  });
  kf::FakeMainLoopClock::turn();
  ASSERT_TRUE(flushing.isFinished());
  clock.advance(0.01);
  throttler.submit(record("c"));
  clock.advance(1);
  // The first loop sleeps until 150 and the one started for b at 50 until 200. If the first loop
  // acted on waking, c would run at 150.
  EXPECT_EQ(runs, (std::vector<Ran>{{"a", 0}, {"b", 50}, {"c", 200}}));
}

TEST_F(ThrottlerTest, runsNothingMoreOnceDestroyed) {
  // The optional lets the test destroy the throttler while the clock and the list of runs live on.
  // At that moment b is pending and due at 150, well within the second that follows.
  std::optional<kf::Throttler> throttler(std::in_place, 0.15);
  throttler->submit(record("a"));
  clock.advance(0.05);
  throttler->submit(record("b"));
  throttler.reset();
  clock.advance(1);
  EXPECT_EQ(runs, (std::vector<Ran>{{"a", 0}}));
}

}  // namespace
