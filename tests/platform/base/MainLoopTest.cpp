/*
 * Checks main-thread timers, and waiting for work by turning the main loop. Under a
 * FakeMainLoopClock time stands still until a test advances it or turnMainLoopUntil waits, so the
 * order and moment of each job can be compared exactly. The last test runs on the real clock to
 * show that a timer wakes a blocked loop.
 */
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace {

// Deadlines and clock readings are in nanoseconds.
int64_t ms(int64_t milliseconds) { return milliseconds * 1'000'000; }

TEST(MainTimer, firesInDeadlineThenCreationOrderOnTheFirstTurnAtOrAfterItsDeadline) {
  kf::FakeMainLoopClock clock;
  std::vector<std::string> fired;
  // Deadlines are absolute, and the fake clock starts at 0. The name is captured by copy because
  // the job runs after this call has returned.
  const auto at = [&](int64_t deadlineMs, std::string name) {
    return kf::MainTimer(ms(deadlineMs), [&fired, name] { fired.push_back(name); });
  };
  const kf::MainTimer late = at(20, "late");
  const kf::MainTimer first = at(10, "first");
  const kf::MainTimer second = at(10, "second");
  kf::MainTimer dropped = at(10, "dropped");
  const kf::MainTimer now = at(0, "now");
  EXPECT_TRUE(fired.empty()) << "never inside the constructor";
  dropped.cancel();
  EXPECT_FALSE(dropped.isPending());

  // A turn doesn't move time, so only the timer with deadline 0 is due.
  kf::FakeMainLoopClock::turn();
  EXPECT_EQ(fired, std::vector<std::string>{"now"});
  // At 15 ms both timers set for 10 ms have run in creation order; "late" waits for 20 ms although
  // it was made first.
  clock.advance(0.015);
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "first", "second"}));
  EXPECT_TRUE(late.isPending());
  clock.advance(1);
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "first", "second", "late"}));
  EXPECT_FALSE(late.isPending());
}

TEST(MainTimer, aTimerMadeOrCancelledByAnotherTimersJobTakesEffectAtOnce) {
  kf::FakeMainLoopClock clock;
  std::vector<std::string> fired;
  std::optional<kf::MainTimer> made;
  std::optional<kf::MainTimer> victim;
  // Made before the victim with the same deadline, so its job runs first and can still stop the
  // other.
  const kf::MainTimer killer(ms(10), [&] {
    fired.push_back("killer");
    victim.reset();  // due on the same turn, but must not run once cancelled
    made.emplace(ms(0), [&] { fired.push_back("made, already due"); });
  });
  victim.emplace(ms(10), [&] { fired.push_back("victim"); });
  clock.advance(0.01);
  EXPECT_EQ(fired, (std::vector<std::string>{"killer", "made, already due"}));
}

TEST(FakeMainLoopClock, advanceStopsAtEachDeadlineOnTheWay) {
  kf::FakeMainLoopClock clock;
  std::vector<int64_t> firedAt;
  // A chain: each timer makes the next 100 ms after it fired, as a periodic loop does.
  std::vector<kf::MainTimer> timers;
  // A std::function, because the job has to hand itself to the next timer.
  std::function<void()> tick = [&] {
    firedAt.push_back(clock.now() / 1'000'000);
    if (firedAt.size() < 5) timers.emplace_back(clock.now() + ms(100), tick);
  };
  timers.emplace_back(ms(100), tick);
  // With stops at 100, 200 and 300 ms each timer sets the next in time, and the one for 400 ms
  // stays pending. A single jump to 350 ms would fire the first timer late and shift the whole
  // chain.
  clock.advance(0.35);
  EXPECT_EQ(firedAt, (std::vector<int64_t>{100, 200, 300}));
  EXPECT_EQ(clock.now(), ms(350));
}

TEST(TurnMainLoopUntil, turnsTheLoopUntilTheWorkIsDoneOrTheBudgetIsSpent) {
  struct Case {
    const char* title;
    double workSeconds;  // how long the main-thread work waits in the loop
    bool expectedDone;
    int64_t expectedReturnMs;
  };
  const Case cases[] = {
      {.title = "work done on its first turn",
       .workSeconds = 0,
       .expectedDone = true,
       .expectedReturnMs = 0},
      {.title = "work that ends within the budget returns at once, not at the budget",
       .workSeconds = 0.505,
       .expectedDone = true,
       .expectedReturnMs = 505},
      {.title = "work that outlasts the budget",
       .workSeconds = 10,
       .expectedDone = false,
       .expectedReturnMs = 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A new clock for each case, so the return time counts from 0.
    kf::FakeMainLoopClock clock;
    bool done = false;
    const kf::TaskHandle work = kf::spawnMain([&]() -> kf::Task<> {
      if (co_await kf::sleepFor(c.workSeconds)) done = true;
    });
    const bool finished = kf::turnMainLoopUntil([&] { return done; }, 2.0);
    EXPECT_EQ(finished, c.expectedDone);
    EXPECT_EQ(clock.now() / 1'000'000, c.expectedReturnMs);
    // In the last case the work is still asleep; it refers to the local "done", so it is cancelled
    // before that variable goes away.
    work.cancel();
  }
}

TEST(MainTimer, wakesABlockedLoopOnTheRealClock) {
  std::optional<bool> firstToFire;
  const kf::MainTimer timer(kf::mainLoopNow() + ms(1), [&] {
    if (!firstToFire) firstToFire = true;
  });
  // Only a guard against hanging if the kernel timer is never armed.
  const guint guard = g_timeout_add_seconds(
      30,
      [](gpointer data) -> gboolean {
        // Writes only if the timer hasn't fired yet, so the value tells which came first: false
        // means that the guard had to end the wait.
        auto& first = *static_cast<std::optional<bool>*>(data);
        if (!first) first = false;
        return G_SOURCE_REMOVE;
      },
      &firstToFire);
  while (!firstToFire) g_main_context_iteration(nullptr, TRUE);
  // The guard holds a pointer to a local variable and must not outlive this test.
  g_source_remove(guard);
  EXPECT_TRUE(*firstToFire);
}

}  // namespace
