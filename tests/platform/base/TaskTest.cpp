/*
 * Checks main-loop coroutines: when they start, yield, sleep, are cancelled, lose their owner,
 * move work to a worker, fail or read a stream. Coroutines append strings to a shared event list,
 * and the test compares that list after driving the loop. Spawning or cancelling only queues work,
 * so a test must turn, settle or advance the fake clock before it looks for effects. Tests that
 * wait on a real worker iterate the GLib context instead, since the fake clock does not decide
 * when a worker is done.
 */
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"

namespace {

// Blocks in the main loop until `handle` has finished: for tasks that wait on real workers.
void runUntilFinished(const kf::TaskHandle& handle) {
  while (!handle.isFinished()) g_main_context_iteration(nullptr, TRUE);
}

// GoogleTest builds a new fixture for each test, so neither clock time nor events carry over.
// Loops over cases inside one test share both, which is why they clear the events first.
class TaskTest : public ::testing::Test {
 protected:
  double elapsed() const { return clock.elapsed(); }

  // Tests compare absolute readings of it, such as 250000000 after a sleep of 0.25 s, so now()
  // counts nanoseconds while advance() and elapsed() take and give seconds.
  kf::FakeMainLoopClock clock;
  std::vector<std::string> events;
};

TEST_F(TaskTest, startsOnALaterTurnNeverInsideSpawn) {
  const kf::TaskHandle handle = kf::spawnMain([&]() -> kf::Task<> {
    events.push_back("ran");
    co_return;
  });
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(handle.isFinished());
  kf::FakeMainLoopClock::turn();
  EXPECT_EQ(events, std::vector<std::string>{"ran"});
  EXPECT_TRUE(handle.isFinished());
}

TEST_F(TaskTest, nextTurnLetsOtherMainThreadWorkRunBetween) {
  // The coroutines reach `events` through this closure, whose captures are not copied into their
  // frames, so it has to outlive them. `name` is passed by value and does live in each frame.
  const auto worker = [&](std::string name) -> kf::Task<> {
    for (int i = 0; i < 3; ++i) {
      events.push_back(name + std::to_string(i));
      co_await kf::nextTurn();
    }
  };
  kf::spawnMain(worker("a"));
  kf::spawnMain(worker("b"));
  kf::postToMain([&] { events.push_back("posted"); });
  kf::FakeMainLoopClock::settle();
  // Each nextTurn queues behind what is already waiting: a0 and b0 run, then the posted callback
  // that was queued before either yielded, then a1 and b1.
  EXPECT_EQ(events, (std::vector<std::string>{"a0", "b0", "posted", "a1", "b1", "a2", "b2"}));
}

TEST_F(TaskTest, sleepsOnTheMainLoopClockMeasuredFromTheCall) {
  kf::spawnMain([&]() -> kf::Task<> {
    const bool slept = co_await kf::sleepFor(0.25);
    events.push_back(std::string(slept ? "slept" : "cut") + " until " +
                     std::to_string(clock.now()));
    // A deadline already passed does not suspend.
    co_await kf::sleepUntil(clock.now() - 1);
    events.push_back("no wait at " + std::to_string(clock.now()));
  });
  // One nanosecond short of the 0.25 s deadline, so the task must still be asleep.
  clock.advance(0.249999999);
  EXPECT_TRUE(events.empty());
  // Goes well past the deadline, yet the task reads 250000000: the clock stops at the deadline on
  // its way instead of jumping to the end.
  clock.advance(1);
  EXPECT_EQ(events, (std::vector<std::string>{"slept until 250000000", "no wait at 250000000"}));
}

TEST_F(TaskTest, aTaskCancelledInALongSleepEndsWithinOneTurn) {
  const kf::TaskHandle handle = kf::spawnMain([&]() -> kf::Task<> {
    const bool slept = co_await kf::sleepFor(10);
    events.push_back(slept ? "slept" : "woken");
    events.push_back(kf::isCurrentTaskCancelled() ? "cancelled" : "not cancelled");
  });
  // Starts the task and leaves it one second into its ten-second sleep.
  clock.advance(1);
  handle.cancel();
  EXPECT_TRUE(events.empty()) << "the sleep ends on a later turn, not inside cancel";
  kf::FakeMainLoopClock::turn();
  EXPECT_EQ(events, (std::vector<std::string>{"woken", "cancelled"}));
  EXPECT_TRUE(handle.isFinished());
  // Time has not moved since the cancel, so the sleep was cut short and did not run out.
  EXPECT_EQ(elapsed(), 1.0);
}

TEST_F(TaskTest, cancellationIsCooperativeAndSharedWithAwaitedTasks) {
  const auto child = [&]() -> kf::Task<int> {
    const bool slept = co_await kf::sleepFor(5);
    events.push_back(slept ? "child slept" : "child sleep skipped");
    co_await kf::nextTurn();  // yields even when cancelled
    co_return 41;
  };
  const kf::TaskHandle handle = kf::spawnMain([&]() -> kf::Task<> {
    co_await kf::nextTurn();
    events.push_back(kf::isCurrentTaskCancelled() ? "cancelled" : "running");
    // The child has no handle of its own; it sees the cancellation of the task awaiting it. Its
    // sleep gives false at once, but it still runs on and returns 41, logged here as 42.
    const int value = co_await child();
    events.push_back("child gave " + std::to_string(value + 1));
  });
  kf::FakeMainLoopClock::turn();  // started, now yielding
  handle.cancel();
  EXPECT_TRUE(handle.isCancelled());
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(events,
            (std::vector<std::string>{"cancelled", "child sleep skipped", "child gave 42"}));
  EXPECT_EQ(elapsed(), 0.0);
  EXPECT_FALSE(kf::isCurrentTaskCancelled()) << "outside a task";
}

// Records its destruction, to show a stopped task's locals are destroyed.
struct DestructionProbe {
  // A reference, so the list must outlive the coroutine frame that holds the probe.
  std::vector<std::string>& events;
  ~DestructionProbe() { events.push_back("locals destroyed"); }
};

struct Owner {
  int value = 7;
};

TEST_F(TaskTest, aTaskWhoseOwnerIsGoneDoesNothing) {
  struct Case {
    const char* title;
    double dropOwnerAt;  // seconds; negative: before the task starts
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {.title = "gone before the start: nothing runs", .dropOwnerAt = -1, .expected = {}},
      {.title = "gone during the sleep: the rest never runs",
       .dropOwnerAt = 0.5,
       .expected = {"started with 7", "locals destroyed"}},
      {.title = "still there: the task runs to its end",
       .dropOwnerAt = 2,
       .expected = {"started with 7", "woke with 7", "locals destroyed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    events.clear();
    auto owner = std::make_shared<Owner>();
    const Owner* raw = owner.get();
    // The task gets a weak pointer, so spawning does not prolong the owner's life. The raw pointer
    // is usable in the body because the body runs only while the owner is held.
    const kf::TaskHandle handle = kf::spawnMain(std::weak_ptr(owner), [&, raw]() -> kf::Task<> {
      // Built once the body starts, which is why the case dropped before the start expects no
      // "locals destroyed".
      const DestructionProbe probe{events};
      events.push_back("started with " + std::to_string(raw->value));
      co_await kf::sleepFor(1);
      events.push_back("woke with " + std::to_string(raw->value));
    });
    if (c.dropOwnerAt < 0) owner.reset();
    // Zero still lets the queued start be handled. 0.5 stops halfway through the one-second sleep,
    // and 2 lets the task finish before the owner goes.
    clock.advance(c.dropOwnerAt < 0 ? 0 : c.dropOwnerAt);
    owner.reset();
    // Passes the sleep's deadline, where a task whose owner is gone is destroyed instead of
    // resumed.
    clock.advance(5);
    EXPECT_EQ(events, c.expected);
    EXPECT_TRUE(handle.isFinished());
  }
}

TEST_F(TaskTest, theOwnerIsHeldWhileTheTaskRuns) {
  auto owner = std::make_shared<Owner>();
  const std::weak_ptr<Owner> weak = owner;
  kf::spawnMain(weak, [&]() -> kf::Task<> {
    // The running task's own hold keeps the owner alive past this line. That hold ends at the next
    // suspension, so the owner dies there and the code after it does not run.
    owner.reset();  // the last outside reference goes while the task runs
    events.push_back(weak.expired() ? "owner gone" : "owner held");
    co_await kf::nextTurn();
    events.push_back("never");
  });
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(events, std::vector<std::string>{"owner held"});
  EXPECT_TRUE(weak.expired());
}

TEST_F(TaskTest, onBackgroundRunsTheWorkOnAWorkerAndComesBackToTheMainThread) {
  kf::Executor executor(1);
  const auto mainThread = std::this_thread::get_id();
  std::thread::id workThread;
  std::thread::id resumedOn;
  std::string result;
  const kf::TaskHandle handle = kf::spawnMain([&]() -> kf::Task<> {
    const std::string input = "words";
    result = co_await kf::onBackground(executor, kf::TaskPriority::utility, [&] {
      workThread = std::this_thread::get_id();
      return input + " counted";  // borrows the task's local: the task waits for the work
    });
    resumedOn = std::this_thread::get_id();
  });
  runUntilFinished(handle);
  EXPECT_EQ(result, "words counted");
  EXPECT_NE(workThread, mainThread);
  EXPECT_EQ(resumedOn, mainThread);
}

TEST_F(TaskTest, cancellingATaskCancelsTheTokenOfItsBackgroundWork) {
  kf::Executor executor(1);
  // Atomic because the worker sets it while the main thread polls it.
  std::atomic<bool> workStarted{false};
  int answer = 0;
  const kf::TaskHandle handle = kf::spawnMain([&]() -> kf::Task<> {
    answer = co_await kf::onBackground(executor, kf::TaskPriority::userInitiated,
                                       [&](const kf::CancellationToken& token) {
                                         workStarted = true;
                                         while (!token.isCancelled()) std::this_thread::yield();
                                         // Cancelling does not discard the result: the work ends
                                         // by itself and its value still reaches the awaiting
                                         // task.
                                         return 99;
                                       });
    events.push_back(kf::isCurrentTaskCancelled() ? "back, cancelled" : "back");
  });
  while (!workStarted) g_main_context_iteration(nullptr, FALSE);
  // Called only once the work is spinning on its token. The wait before it polls without blocking,
  // as setting the flag does not wake the main loop.
  handle.cancel();
  runUntilFinished(handle);
  EXPECT_EQ(answer, 99);
  EXPECT_EQ(events, std::vector<std::string>{"back, cancelled"});
}

TEST_F(TaskTest, anExceptionReachesTheAwaitingTaskAndAnUncaughtOneIsLogged) {
  kf::LogCapture capture;
  // The unreachable co_return makes this lambda a coroutine, so the exception is carried by the
  // task to its co_await. Without it the call itself would throw.
  const auto failing = []() -> kf::Task<int> {
    throw std::runtime_error("broken");
    co_return 0;
  };
  kf::spawnMain([&]() -> kf::Task<> {
    try {
      co_await failing();
    } catch (const std::runtime_error& error) {
      events.push_back(std::string("caught ") + error.what());
    }
    // Outside the try block, so this second failure ends the task. It accounts for the single log
    // entry; the caught one leaves none.
    co_await failing();
    events.push_back("never");
  });
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(events, std::vector<std::string>{"caught broken"});
  ASSERT_EQ(capture.entries().size(), 1u);
  EXPECT_EQ(capture.entries()[0].level, kf::LogLevel::fault);
}

TEST_F(TaskTest, aStreamDeliversEveryValueInOrderThenEnds) {
  auto [stream, sender] = kf::makeStream<int>();
  sender.send(1);  // before anyone waits
  const kf::TaskHandle handle =
      kf::spawnMain([&, stream = std::move(stream)]() mutable -> kf::Task<> {
        // An empty optional marks the end of the stream and ends the loop.
        while (const auto value = co_await stream.next()) {
          events.push_back(std::to_string(*value));
        }
        events.push_back("end");
      });
  kf::FakeMainLoopClock::settle();
  sender.send(2);
  EXPECT_EQ(events, std::vector<std::string>{"1"}) << "the receiver wakes on a later turn";
  // Joined before the loop is settled, so 3, 4 and 5 are queued behind 2 and ahead of 6, and the
  // order is fixed.
  std::thread([copy = sender] {
    for (int i = 3; i <= 5; ++i) copy.send(i);
  }).join();
  kf::FakeMainLoopClock::settle();
  sender.send(6);
  // Ends the stream though `sender` is still alive. The 6 already queued is delivered before the
  // end.
  sender.finish();
  EXPECT_FALSE(sender.send(7)) << "a finished stream takes no more values";
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(events, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "end"}));
  EXPECT_TRUE(handle.isFinished());
}

TEST_F(TaskTest, aStreamEndsWhenItsLastSenderIsDroppedOrItsTaskIsCancelled) {
  struct Case {
    const char* title;
    bool cancel;
  };
  for (const Case& c : {Case{.title = "sender dropped", .cancel = false},
                        Case{.title = "task cancelled", .cancel = true}}) {
    SCOPED_TRACE(c.title);
    events.clear();
    auto [stream, sender] = kf::makeStream<std::string>();
    // Held in an optional so that one case can drop the sender at a chosen moment; otherwise it
    // would live to the end of the iteration.
    std::optional<kf::StreamSender<std::string>> held(std::move(sender));
    const kf::TaskHandle handle =
        kf::spawnMain([&, stream = std::move(stream)]() mutable -> kf::Task<> {
          const auto value = co_await stream.next();
          events.push_back(value ? *value : "nothing");
        });
    kf::FakeMainLoopClock::settle();
    if (c.cancel) {
      handle.cancel();
    } else {
      held.reset();
    }
    kf::FakeMainLoopClock::turn();
    EXPECT_EQ(events, std::vector<std::string>{"nothing"});
    EXPECT_TRUE(handle.isFinished());
  }
}

TEST_F(TaskTest, sendingToAStreamWhoseReceiverIsGoneFails) {
  auto [stream, sender] = kf::makeStream<int>();
  // Succeeds with nobody waiting: it is enough that the receiving end exists. The block below
  // moves that end into a local that dies at its closing brace.
  EXPECT_TRUE(sender.send(1));
  { const auto gone = std::move(stream); }
  EXPECT_FALSE(sender.send(2));
}

}  // namespace
