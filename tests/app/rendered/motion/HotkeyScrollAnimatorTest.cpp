/*
 * Drives the keyboard scroll animator frame by frame with a fake viewport and a fake frame clock,
 * so no test waits for real time. An animator glides to a target on a spring or, while a key is
 * held, at a rising speed; both write the offset to the view and report one settle when they end.
 * A live scroll by the user holds the animator back through a gate: new steps wait for its end,
 * and a running glide shifts its target. Maximum offsets in the tables are the document height
 * less the viewport height.
 */
#include <algorithm>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "app/rendered/gates/LiveGates.h"
#include "app/rendered/motion/FakeFrameClock.h"
#include "app/rendered/motion/HotkeyScrollAnimator.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered {
namespace {

using kf::FakeMainLoopClock;

// An animator bound to a fake view and clock, with a live-scroll gate and a settle count.
struct AnimatorFixture {
  // The callbacks capture `this`, so a fixture must stay where it was built and not be copied or
  // moved. The binding is made in the body, when all members exist.
  AnimatorFixture(double document, double viewport, double offset)
      : view(std::make_shared<FakeScrollViewport>(document, viewport, offset)),
        clock(std::make_shared<FakeFrameClock>()) {
    animator.bind({.viewport = view, .clock = clock, .liveScrollGate = [this] { return &gate; }});
    animator.onSettle = [this] { ++settles; };
  }

  FakeMainLoopClock loop;
  std::shared_ptr<FakeScrollViewport> view;
  std::shared_ptr<FakeFrameClock> clock;
  LiveScrollEvents scrollEvents;
  // Built from scrollEvents, which therefore has to be declared before it; the tests open and
  // close the gate by emitting those two signals.
  LiveScrollGate gate{scrollEvents};
  HotkeyScrollAnimator animator;
  int settles = 0;
};

TEST(FrameIntervalMeter, capsLongFramesAndIgnoresFramesThatDoNotMoveOn) {
  struct Case {
    const char* name;
    double now;
    std::optional<double> dt;
  };
  // Each meter starts at 10.0. The stall of two seconds is cut to the longest interval, and a
  // frame that does not move on gives no interval at all.
  const Case cases[] = {
      {.name = "a normal frame", .now = 10.016, .dt = 0.016},
      {.name = "a stall", .now = 12.0, .dt = FrameIntervalMeter::longestInterval},
      {.name = "the same time", .now = 10.0, .dt = std::nullopt},
      {.name = "backwards", .now = 9.5, .dt = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameIntervalMeter meter;
    meter.reset(10.0);
    const auto dt = meter.next(c.now);
    ASSERT_EQ(dt.has_value(), c.dt.has_value());
    if (dt) {
      EXPECT_NEAR(*dt, *c.dt, 1e-9);
    }
    // The next frame is measured from this one, kept or not.
    EXPECT_NEAR(meter.next(c.now + 0.01).value_or(0), 0.01, 1e-9);
  }
}

TEST(HotkeyScrollAnimator, aSpringGlideEndsExactlyAtTheClampedTarget) {
  struct Case {
    const char* name;
    double document;
    double start;
    double target;
    double end;
  };
  // The viewport is 600 high, so a 3000-point document ends at 2400. A document of 400 fits whole
  // and its only offset is 0.
  const Case cases[] = {
      {.name = "inside", .document = 3000, .start = 100, .target = 900, .end = 900},
      {.name = "past the end", .document = 3000, .start = 100, .target = 9000, .end = 2400},
      {.name = "above the top", .document = 3000, .start = 300, .target = -50, .end = 0},
      {.name = "short content", .document = 400, .start = 0, .target = 500, .end = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimatorFixture f(c.document, 600, c.start);
    f.animator.glideTo(c.target);
    f.clock->runUntilStopped();
    // Exact equality on purpose: the last frame must land on the target, not merely near it.
    EXPECT_EQ(f.view->offset(), c.end);
    EXPECT_EQ(f.animator.currentY(), c.end);
    EXPECT_FALSE(f.animator.isClockRunning());
    // One glide, one settle, whether or not it moved.
    EXPECT_EQ(f.settles, 1);
  }
}

TEST(HotkeyScrollAnimator, aSpringGlideSettlesWithoutSwingingPastItsTargetAtAnyFrameRate) {
  // Slow frames (a loaded machine) reach the spring as intervals up to the meter's cap.
  const double intervals[] = {1.0 / 120, 1.0 / 60, 1.0 / 45, 1.0 / 35,
                              FrameIntervalMeter::longestInterval};
  for (const double dt : intervals) {
    SCOPED_TRACE(dt);
    AnimatorFixture f(50000, 600, 1000);
    f.animator.glideTo(4000);
    double lowest = f.view->offset();
    double highest = lowest;
    int frames = 0;
    // Three simulated seconds, for example 180 frames at 1/60. A glide that never comes to rest
    // hits this limit instead of hanging the test.
    const int limit = static_cast<int>(3.0 / dt);
    while (frames < limit && f.clock->frame(dt)) {
      ++frames;
      lowest = std::min(lowest, f.view->offset());
      highest = std::max(highest, f.view->offset());
    }
    EXPECT_LT(frames, limit);
    EXPECT_EQ(f.view->offset(), 4000);
    // The glide must not start backwards, and the next check allows at most 30 points past the
    // target, one hundredth of the 3000-point way.
    EXPECT_GE(lowest, 1000);
    EXPECT_LE(highest, 4000 + 30);
    EXPECT_EQ(f.settles, 1);
  }
}

TEST(HotkeyScrollAnimator, quickKeyboardStepsAddUpOnTheTarget) {
  struct Case {
    double start;
    double end;
  };
  // Document 2000, viewport 500: the maximum offset is 1500.
  const Case cases[] = {{.start = 200, .end = 500}, {.start = 1350, .end = 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    AnimatorFixture f(2000, 500, c.start);
    // Two frames between steps leave the glide under way, so each step has to add to the target
    // and not to the offset reached so far. From 200 that makes 500; from 1350 the sum of 1650 is
    // cut to 1500.
    for (int step = 0; step < 3; ++step) {
      f.animator.scrollBy(100);
      f.clock->frame();
      f.clock->frame();
    }
    EXPECT_EQ(f.animator.targetY(), c.end);
    f.clock->runUntilStopped();
    EXPECT_EQ(f.view->offset(), c.end);
    EXPECT_EQ(f.settles, 1);
    // The steps joined one running glide; the frame clock was not started again for each.
    EXPECT_EQ(f.clock->starts(), 1);
  }
}

TEST(HotkeyScrollAnimator, stepsDuringALiveScrollMoveOnceByTheirSumAfterItEnds) {
  AnimatorFixture f(5000, 500, 1000);
  f.scrollEvents.willStartLiveScroll.emit();
  f.animator.scrollBy(100);
  f.animator.scrollBy(60);
  EXPECT_TRUE(f.animator.hasArmedFlush());
  EXPECT_EQ(f.animator.pendingDelta(), 160);
  FakeMainLoopClock::settle();
  // One flush waits, not two; nothing moves meanwhile.
  EXPECT_EQ(f.gate.pendingWorkCount(), 1u);
  EXPECT_FALSE(f.animator.isClockRunning());
  EXPECT_EQ(f.view->offset(), 1000);

  // The user's own scroll moved the view during the live scroll.
  f.view->setOffset(1200);
  // The end of the live scroll only releases the flush; it runs when the main loop is settled.
  f.scrollEvents.didEndLiveScroll.emit();
  FakeMainLoopClock::settle();
  EXPECT_FALSE(f.animator.hasArmedFlush());
  EXPECT_EQ(f.animator.pendingDelta(), 0);
  f.clock->runUntilStopped();
  // The sum is applied where the user left the view: 1200 + 160, not 1000 + 160.
  EXPECT_EQ(f.view->offset(), 1360);
}

TEST(HotkeyScrollAnimator, framesDuringALiveScrollAreSkippedAndTheGlideFollowsTheUser) {
  AnimatorFixture f(5000, 500, 0);
  f.animator.glideTo(1000);
  for (int i = 0; i < 5; ++i) f.clock->frame();
  const double reached = f.view->offset();
  // Makes sure that the glide is really under way, or the checks below would say nothing about an
  // interrupted one.
  ASSERT_GT(reached, 0);
  ASSERT_LT(reached, 1000);

  f.scrollEvents.willStartLiveScroll.emit();
  f.view->setOffset(reached + 300);
  // The frame clock keeps running during the live scroll, so the glide can go on without being
  // started again.
  EXPECT_TRUE(f.clock->frame());
  EXPECT_EQ(f.view->offset(), reached + 300);  // untouched while the user scrolls
  EXPECT_TRUE(f.animator.isClockRunning());
  f.scrollEvents.didEndLiveScroll.emit();

  // The first frame after the live scroll notices the 300 points the user moved and adds them to
  // the target of 1000.
  f.clock->frame();
  EXPECT_EQ(f.animator.targetY(), 1300);  // the target moved with the user
  f.clock->runUntilStopped();
  EXPECT_EQ(f.view->offset(), 1300);
}

TEST(HotkeyScrollAnimator, aHeldKeyRampsUpToItsCapAndStopsExactlyAtTheEdge) {
  {
    SCOPED_TRACE("at the bottom");
    // 1500 is already the maximum offset, so holding the key downwards has nowhere to go and must
    // not start the clock.
    AnimatorFixture f(2000, 500, 1500);
    f.animator.beginHoldGlide(1);
    EXPECT_FALSE(f.animator.isClockRunning());
    EXPECT_FALSE(f.animator.isHoldGliding());
  }
  {
    SCOPED_TRACE("at the top, upwards");
    AnimatorFixture f(2000, 500, 0);
    f.animator.beginHoldGlide(-1);
    EXPECT_FALSE(f.animator.isClockRunning());
  }
  AnimatorFixture f(20000, 500, 0);
  f.animator.beginHoldGlide(1);
  EXPECT_EQ(f.animator.holdTargetSpeed(), 700);
  EXPECT_EQ(f.animator.glideDirection(), 1);
  const double dt = 1.0 / 100;
  // 79 frames of 0.01 s give 700 + 3500 x 0.79 = 3465, just under the cap. The two frames after
  // them pass the 0.8 s mark with one to spare.
  for (int i = 0; i < 79; ++i) f.clock->frame(dt);
  EXPECT_LT(f.animator.holdTargetSpeed(), 3500);
  f.clock->frame(dt);
  f.clock->frame(dt);
  EXPECT_EQ(f.animator.holdTargetSpeed(), 3500);  // 700 + 3500 x 0.8 s
  f.clock->runUntilStopped(dt);
  EXPECT_EQ(f.view->offset(), 19500);
  EXPECT_FALSE(f.animator.isHoldGliding());
  EXPECT_EQ(f.settles, 1);
}

TEST(HotkeyScrollAnimator, releasingBrakesWithinAFewFramesAndReversingRestartsTheSpeedGoal) {
  AnimatorFixture f(50000, 500, 1000);
  f.animator.beginHoldGlide(1);
  for (int i = 0; i < 60; ++i) f.clock->frame();
  ASSERT_GT(f.animator.velocity(), 1000);

  f.animator.beginHoldGlide(-1);
  // The goal starts again from its lowest speed, while the actual velocity still points the old
  // way until later frames turn it round.
  EXPECT_EQ(f.animator.holdTargetSpeed(), 700);
  EXPECT_GT(f.animator.velocity(), 1000);  // reverses smoothly, not at once
  EXPECT_EQ(f.animator.glideDirection(), -1);
  for (int i = 0; i < 60; ++i) f.clock->frame();
  EXPECT_LT(f.animator.velocity(), 0);

  f.animator.releaseHoldGlide();
  EXPECT_TRUE(f.animator.isHoldReleasing());
  const int frames = f.clock->runUntilStopped();
  // Braking is bounded in frames, so letting go of the key stops the page almost at once.
  EXPECT_LE(frames, 10);
  EXPECT_EQ(f.animator.velocity(), 0);
  // Reversing is part of the same hold and does not count as a settle of its own.
  EXPECT_EQ(f.settles, 1);
}

TEST(HotkeyScrollAnimator, settlesOncePerGlideAndNeverFromRest) {
  AnimatorFixture f(5000, 500, 0);
  // Nothing is moving yet, so neither call may report a settle.
  f.animator.stop();
  f.animator.releaseHoldGlide();
  EXPECT_EQ(f.settles, 0);

  f.animator.glideTo(800);
  f.clock->frame();
  f.animator.stop();  // interrupted mid-way
  // The first stop already ended the glide; the second finds it at rest and adds no settle.
  f.animator.stop();
  EXPECT_EQ(f.settles, 1);
  EXPECT_EQ(f.animator.glideDirection(), 0);

  f.animator.scrollBy(100);
  f.clock->runUntilStopped();
  EXPECT_EQ(f.settles, 2);
}

TEST(HotkeyScrollAnimator, aViewThatWentAwayStopsTheGlideOnTheNextFrame) {
  AnimatorFixture f(5000, 500, 0);
  f.animator.glideTo(800);
  f.clock->frame();
  // Drops the test's reference to the view. The animator must not keep the view alive itself, or
  // it would go on scrolling it.
  f.view.reset();
  f.clock->frame();
  EXPECT_FALSE(f.animator.isClockRunning());
  EXPECT_EQ(f.settles, 1);
  // Without a view, entry points do nothing.
  f.animator.glideTo(100);
  f.animator.scrollBy(100);
  f.animator.beginHoldGlide(1);
  EXPECT_FALSE(f.animator.isClockRunning());
}

TEST(HotkeyScrollAnimator, theTargetProviderSteersEverySpringFrame) {
  AnimatorFixture f(5000, 500, 0);
  f.animator.glideTo(100);
  double provided = 700;
  // Reads `provided` by reference, so changing the variable steers the glide that is already
  // running. The 100 given to glideTo is replaced on the next frame.
  f.animator.targetProvider = [&]() -> std::optional<double> { return provided; };
  f.clock->frame();
  EXPECT_EQ(f.animator.targetY(), 700);
  provided = 9000;  // clamped like any target
  f.clock->runUntilStopped();
  // 9000 is cut to 5000 - 500 = 4500, the same limit as for a target given to glideTo.
  EXPECT_EQ(f.view->offset(), 4500);
  EXPECT_FALSE(f.animator.targetProvider);  // stopping drops it
}

}  // namespace
}  // namespace kestrow::rendered
