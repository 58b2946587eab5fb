/*
 * Drives the two gates that track live scrolling and live resizing by emitting start and end
 * signals by hand and checking the state and callbacks after them. The scroll tests run on a fake
 * main loop clock: settle() lets spawned coroutines run, and advance() moves time for the wheel's
 * quiet period. The gate's state and owner callbacks change during the emit itself, while
 * suspended waiters need a settle to go on. The resize test needs no clock, because everything it
 * checks happens within the emit.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/gates/LiveGates.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::rendered {
namespace {

using kf::FakeMainLoopClock;

TEST(LiveScrollGate, waitersGoOnAfterTheNextEndInTheOrderTheyCame) {
  FakeMainLoopClock clock;
  LiveScrollEvents scrollView;
  LiveScrollGate gate(scrollView);
  std::vector<std::string> log;
  gate.onDidEnd = [&] { log.push_back("didEnd"); };

  // Idle: the wait ends without suspending.
  bool idleDone = false;
  kf::spawnMain([&]() -> kf::Task<void> {
    co_await gate.waitForIdle();
    idleDone = true;
  });
  FakeMainLoopClock::settle();
  EXPECT_TRUE(idleDone);
  EXPECT_EQ(gate.pendingWorkCount(), 0u);

  scrollView.willStartLiveScroll.emit();
  EXPECT_TRUE(gate.isLiveScrolling());
  // The name is copied into the lambda because the loop variable is gone by the time the waiter
  // resumes and logs it.
  for (const std::string name : {"first", "second"}) {
    kf::spawnMain([&log, &gate, name]() -> kf::Task<void> {
      co_await gate.waitForIdle();
      log.push_back(name);
    });
  }
  // Both waiters must have reached their wait before the end is emitted; otherwise they would find
  // the gate idle and pendingWorkCount() would not be 2.
  FakeMainLoopClock::settle();
  gate.noteWheelEvent();  // wheel scrolling does not hold the waiters back
  EXPECT_EQ(gate.pendingWorkCount(), 2u);
  EXPECT_TRUE(log.empty());

  scrollView.didEndLiveScroll.emit();
  EXPECT_FALSE(gate.isLiveScrolling());
  FakeMainLoopClock::settle();
  EXPECT_EQ(log, (std::vector<std::string>{"didEnd", "first", "second"}));
  EXPECT_EQ(gate.pendingWorkCount(), 0u);

  // An end without a start still clears the state and tells the owner.
  scrollView.didEndLiveScroll.emit();
  // The last entry so far was "second", so "didEnd" at the back comes from this emit, and without
  // a settle.
  EXPECT_EQ(log.back(), "didEnd");
  EXPECT_FALSE(gate.isLiveScrolling());
}

TEST(LiveScrollGate, wheelScrollingEndsOnceAfterAQuietPeriod) {
  FakeMainLoopClock clock;
  LiveScrollEvents scrollView;
  LiveScrollGate gate(scrollView);
  std::vector<double> idleAt;
  gate.onWheelIdle = [&] { idleAt.push_back(clock.elapsed()); };

  // Events fall at 0, 0.05, 0.10, 0.15 and 0.20, and the loop leaves the clock at 0.25. Each event
  // restarts the quiet period, so the next two advances, to 0.31 and 0.41, lie on either side of
  // its end.
  for (int i = 0; i < 5; ++i) {
    gate.noteWheelEvent();
    EXPECT_TRUE(gate.isWheelScrolling());
    clock.advance(0.05);
  }
  // Last event at 0.20: still scrolling until 0.32.
  clock.advance(0.06);
  EXPECT_TRUE(gate.isWheelScrolling());
  EXPECT_TRUE(idleAt.empty());
  clock.advance(0.1);
  EXPECT_FALSE(gate.isWheelScrolling());
  ASSERT_EQ(idleAt.size(), 1u);
  // The callback reads the clock when its timer is due, not at the 0.41 where the advance ends.
  EXPECT_NEAR(idleAt[0], 0.20 + LiveScrollGate::wheelIdleDelay, 1e-6);
  EXPECT_FALSE(gate.isLiveScrolling());
}

TEST(LiveScrollGate, aReleasedGateHearsNothingAndLetsItsWaitersGo) {
  FakeMainLoopClock clock;
  LiveScrollEvents scrollView;
  auto gate = std::make_unique<LiveScrollGate>(scrollView);
  int calls = 0;
  gate->onDidEnd = [&] { ++calls; };
  gate->onWheelIdle = [&] { ++calls; };
  scrollView.willStartLiveScroll.emit();
  bool waiterDone = false;
  kf::spawnMain([&waiterDone, raw = gate.get()]() -> kf::Task<void> {
    co_await raw->waitForIdle();
    waiterDone = true;
  });
  // Lets the waiter suspend inside the gate first. It holds a raw pointer, so starting it after
  // the reset would call into a destroyed object.
  FakeMainLoopClock::settle();
  gate->noteWheelEvent();

  gate.reset();
  scrollView.willStartLiveScroll.emit();
  scrollView.didEndLiveScroll.emit();
  // Goes well past the wheel delay, so a timer that outlived the gate would show up in calls.
  clock.advance(1);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(waiterDone);
}

TEST(LiveResizeGate, followsOnlyTheWindowThatHoldsItsView) {
  LiveResizeEvents windows;
  std::optional<WindowID> viewWindow = 7;
  // The window is captured by reference, so a step can move the view between windows without a new
  // gate.
  auto gate = std::make_unique<LiveResizeGate>(windows, [&] { return viewWindow; });
  std::vector<std::string> log;
  gate->onWillStart = [&] { log.push_back("start"); };
  gate->onDidEnd = [&] { log.push_back("end"); };

  struct Step {
    const char* name;
    bool start;
    WindowID window;
    std::optional<WindowID> viewIn;
    bool resizingAfter;
    size_t logSize;
  };
  // The rows share one gate and build on each other: "another window ends" shows something because
  // the row before it started a resize. logSize is the running total, not the entries a row adds.
  const Step steps[] = {
      {.name = "end without start",
       .start = false,
       .window = 7,
       .viewIn = 7,
       .resizingAfter = false,
       .logSize = 0},
      {.name = "another window",
       .start = true,
       .window = 3,
       .viewIn = 7,
       .resizingAfter = false,
       .logSize = 0},
      {.name = "view out of any window",
       .start = true,
       .window = 7,
       .viewIn = std::nullopt,
       .resizingAfter = false,
       .logSize = 0},
      {.name = "own window starts",
       .start = true,
       .window = 7,
       .viewIn = 7,
       .resizingAfter = true,
       .logSize = 1},
      {.name = "another window ends",
       .start = false,
       .window = 3,
       .viewIn = 7,
       .resizingAfter = true,
       .logSize = 1},
      {.name = "own window ends",
       .start = false,
       .window = 7,
       .viewIn = 7,
       .resizingAfter = false,
       .logSize = 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    viewWindow = step.viewIn;
    (step.start ? windows.willStartLiveResize : windows.didEndLiveResize).emit(step.window);
    EXPECT_EQ(gate->isLiveResizing(), step.resizingAfter);
    EXPECT_EQ(log.size(), step.logSize);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"start", "end"}));

  windows.willStartLiveResize.emit(7);
  gate.reset();
  windows.didEndLiveResize.emit(7);
  // The entries are "start", "end" and the new "start". Releasing the gate in mid-resize reports
  // no end, and neither does the later signal.
  EXPECT_EQ(log.size(), 3u);
}

}  // namespace
}  // namespace kestrow::rendered
