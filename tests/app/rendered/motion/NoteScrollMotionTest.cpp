#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/motion/FakeFrameClock.h"
#include "app/rendered/motion/NoteScrollMotion.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered {
namespace {

using kf::FakeMainLoopClock;

// The scrolling of one shown note over a fake pane: document 10000, viewport 800.
struct MotionFixture {
  MotionFixture()
      : motion(MotionEnvironment{.reduceMotion = [this] { return reduceMotion; },
                                 .resignActive = &resignActive}) {
    motion.setInstance(instance);
    motion.setPane(
        {.viewport = view,
         .clock = clock,
         .installGlideProviders =
             [this](MotionPane::GlideProviders providers) { glide = std::move(providers); },
         .glideSettled = [this] { ++settles; },
         .firstSectionTop = [] { return std::optional<double>(20); }});
  }

  // What the pane's follow driver does before it asks for a follow.
  int64_t request(int64_t line, double fraction = 0.25) {
    instance->activeFollowGeneration += 1;
    instance->activeFollowLine = line;
    instance->activeFollowFontSize = 16;
    instance->activeFollowFraction = fraction;
    instance->activeFollowFallbackInset = 0;
    instance->followAwaitingAnchor = true;
    return instance->activeFollowGeneration;
  }

  FakeMainLoopClock loop;
  bool reduceMotion = false;
  sigc::signal<void()> resignActive;
  std::shared_ptr<NoteRenderInstance> instance = std::make_shared<NoteRenderInstance>();
  std::shared_ptr<FakeScrollViewport> view = std::make_shared<FakeScrollViewport>(10000, 800, 1000);
  std::shared_ptr<FakeFrameClock> clock = std::make_shared<FakeFrameClock>();
  MotionPane::GlideProviders glide;
  int settles = 0;
  NoteScrollMotion motion;
};

TEST(NoteScrollMotion, reduceMotionJumpsByExactlyTheStepAndNeverGlides) {
  MotionFixture f;
  f.reduceMotion = true;
  f.motion.hotkeyScroll(100);
  EXPECT_EQ(f.view->offset(), 1100);
  f.motion.hotkeyScroll(-5000);
  EXPECT_EQ(f.view->offset(), 0);
  f.motion.hotkeyHoldGlide(1);
  f.motion.glideScroll(700);
  EXPECT_EQ(f.view->offset(), 700);
  EXPECT_EQ(f.clock->starts(), 0);

  // The setting is read at each call.
  f.reduceMotion = false;
  f.motion.hotkeyScroll(100);
  EXPECT_TRUE(f.clock->isRunning());
  EXPECT_EQ(f.glide.glideDirection(), 1);
  EXPECT_TRUE(f.glide.glideAnimating());
  f.clock->runUntilStopped();
  EXPECT_EQ(f.view->offset(), 800);
  EXPECT_EQ(f.settles, 1);
  EXPECT_FALSE(f.glide.glideAnimating());
}

TEST(NoteScrollMotion, aHeldKeyIsReleasedByRepeatsStoppingOrByLeavingTheWindow) {
  {
    SCOPED_TRACE("a lost key-up");
    MotionFixture f;
    f.motion.hotkeyHoldGlide(1);
    ASSERT_TRUE(f.motion.scrollAnimator().isHoldGliding());
    for (int repeat = 0; repeat < 3; ++repeat) {
      f.loop.advance(0.2);
      f.motion.hotkeyScroll(40);  // a key repeat: no step of its own
    }
    EXPECT_FALSE(f.motion.scrollAnimator().isHoldReleasing());
    f.loop.advance(0.29);
    EXPECT_FALSE(f.motion.scrollAnimator().isHoldReleasing());
    f.loop.advance(0.02);
    EXPECT_TRUE(f.motion.scrollAnimator().isHoldReleasing());
  }
  {
    SCOPED_TRACE("another window took the keyboard");
    MotionFixture f;
    f.motion.hotkeyHoldGlide(-1);
    f.resignActive.emit();
    EXPECT_TRUE(f.motion.scrollAnimator().isHoldReleasing());
    f.clock->runUntilStopped();
    EXPECT_EQ(f.settles, 1);
    f.loop.advance(1);  // the release wait was dropped
    EXPECT_EQ(f.settles, 1);
  }
}

TEST(NoteScrollMotion, aPublishedAnchorIsFollowedToTheMargin) {
  MotionFixture f;
  const int64_t generation = f.request(12);
  f.instance->anchorFrames[12] = 1050;  // 50 below the top of the viewport at 1000
  f.motion.followAnchorDidArrive(12, std::nullopt, u"publish");
  EXPECT_FALSE(f.instance->followAwaitingAnchor);
  FakeMainLoopClock::settle();
  f.clock->runUntilStopped();
  EXPECT_EQ(f.view->offset(), 850);  // the line sits 200 points from the top

  // Stale arrivals change nothing: another line, another generation, nothing waiting.
  f.request(30);
  f.motion.followAnchorDidArrive(12, std::nullopt, u"publish");
  f.motion.followAnchorDidArrive(30, generation, u"publish");
  EXPECT_TRUE(f.instance->followAwaitingAnchor);
}

TEST(NoteScrollMotion, theWatchdogFindsALateAnchorAndGivesUpAfterItsFourthLook) {
  {
    SCOPED_TRACE("published after 100 ms");
    MotionFixture f;
    const int64_t generation = f.request(40);
    f.motion.scheduleFollowWatchdog(40, generation, 1);
    f.loop.advance(0.1);
    EXPECT_TRUE(f.instance->followAwaitingAnchor);
    f.instance->anchorFrames[40] = 3000;
    f.instance->handleAnchorPublished(40, std::nullopt, u"publish");
    f.loop.advance(0.2);
    EXPECT_FALSE(f.instance->followAwaitingAnchor);
    EXPECT_TRUE(f.motion.lastFollowReason().empty());  // the pane's publish came first
    f.clock->runUntilStopped();
    EXPECT_EQ(f.view->offset(), 2426);  // its bottom 200 above the viewport's bottom
  }
  {
    SCOPED_TRACE("laid out but not announced");
    MotionFixture f;
    const int64_t generation = f.request(40);
    f.motion.scheduleFollowWatchdog(40, generation, 1);
    f.loop.advance(0.06);
    f.instance->anchorFrames[40] = 3000;
    f.loop.advance(0.05);
    EXPECT_EQ(f.motion.lastFollowReason(), u"watchdog-attempt-2");
    EXPECT_TRUE(f.clock->isRunning());
  }
  {
    SCOPED_TRACE("never published");
    MotionFixture f;
    const int64_t generation = f.request(40);
    f.motion.scheduleFollowWatchdog(40, generation, 1);
    f.loop.advance(0.15);
    EXPECT_TRUE(f.instance->followAwaitingAnchor);  // three looks so far
    f.loop.advance(0.05);
    EXPECT_FALSE(f.instance->followAwaitingAnchor);
    EXPECT_EQ(f.view->offset(), 1000);
  }
}

TEST(NoteScrollMotion, aFollowWithoutAnAnchorUsesTheLayoutOrTheEstimateWithinItsNeighbours) {
  MotionFixture f;
  // Line 1 is a blank plain-text item: it has no place in the rendering order.
  f.instance->lastNodes = std::vector<ItemNodePtr>{
      document::ItemNode::makeLoweredItem(markup::ItemType::plainText, u"alpha", 0, 0),
      document::ItemNode::makeLoweredItem(markup::ItemType::plainText, u"", 1, 0),
      document::ItemNode::makeLoweredItem(markup::ItemType::plainText, u"beta", 2, 0)};
  f.instance->renderedLineOrderIndex = {{0, 0}, {2, 1}};
  f.instance->anchorFrames = {{0, 2000}, {2, 2040}};
  std::optional<MotionPane::LineEstimate> asked;
  MotionPane pane{.viewport = f.view,
                  .clock = f.clock,
                  .offsetForLine = [](int64_t) { return std::nullopt; },
                  .estimateLine =
                      [&](const MotionPane::LineEstimate& estimate) {
                        asked = estimate;
                        return std::optional<double>(5000);
                      }};
  f.motion.setPane(pane);
  // The blank line 1 is estimated far below, but it lies between lines 0 and 2.
  const int64_t generation = f.request(1);
  f.motion.performFollow(1, generation);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->line, 1);
  EXPECT_EQ(asked->firstSectionTop, 0);  // no top from the pane: the fallback inset
  f.clock->runUntilStopped();
  EXPECT_EQ(f.view->offset(), 1466);  // line 2's anchor at 2040, 600 above the bottom edge

  // A move under 0.8 x the font size is not made.
  f.instance->anchorFrames[9] = 1466 + 200 - 12;
  f.motion.performFollow(9, f.request(9));
  EXPECT_FALSE(f.clock->isRunning());
}

TEST(NoteScrollMotion, anotherNoteStopsTheGlideAndTakesTheFollow) {
  MotionFixture f;
  f.motion.glideScroll(3000);
  ASSERT_TRUE(f.clock->isRunning());
  auto next = std::make_shared<NoteRenderInstance>();
  f.motion.setInstance(next);
  EXPECT_FALSE(f.clock->isRunning());
  EXPECT_EQ(f.settles, 1);
  EXPECT_FALSE(f.instance->continueFollow);
  EXPECT_TRUE(next->continueFollow);

  // Without a scroll view nothing moves.
  f.motion.setPane({});
  f.motion.hotkeyScroll(100);
  f.motion.glideScroll(100);
  EXPECT_EQ(f.clock->starts(), 1);
}

}  // namespace
}  // namespace kestrow::rendered
