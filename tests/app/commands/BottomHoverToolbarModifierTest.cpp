/*
 * Drives the toolbar's show and hide delays with a fake clock, so no test waits in real time. Zone
 * reports, holding and suppression go in; showToolbar, isDrawn and the recorded fades are checked.
 * Clock steps fall just before and just after a deadline, which places the show delay at about 0.3
 * seconds, the hide delay at about 0.2 and the first display at about 1.5.
 */
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/BottomHoverToolbarModifier.h"
#include "platform/base/MainLoop.h"

namespace kestrow::commands {
namespace {

using Fade = BottomHoverToolbarModifier::Fade;

// The clock is declared first, so it exists before the toolbar and outlives it. The connected
// handler captures this, so a fixture must stay where it was built.
struct ToolbarFixture {
  kf::FakeMainLoopClock clock;
  BottomHoverToolbarModifier toolbar;
  std::vector<Fade> fades;
  explicit ToolbarFixture(bool initiallyVisible = false) : toolbar(initiallyVisible) {
    toolbar.drawnChanged.connect([this](Fade fade) { fades.push_back(fade); });
  }
};

TEST(BottomHoverToolbarModifier, showsAfterTheRestInTheZoneAndHidesAfterLeaving) {
  ToolbarFixture f;
  f.toolbar.zoneReported(true);
  f.clock.advance(0.29);
  EXPECT_FALSE(f.toolbar.showToolbar());
  f.clock.advance(0.02);
  EXPECT_TRUE(f.toolbar.isDrawn());
  f.toolbar.zoneReported(false);
  f.clock.advance(0.19);
  EXPECT_TRUE(f.toolbar.showToolbar());
  f.clock.advance(0.02);
  EXPECT_FALSE(f.toolbar.showToolbar());
  // One fade for each change and no more.
  EXPECT_EQ(f.fades, (std::vector<Fade>{Fade::animated, Fade::animated}));
}

TEST(BottomHoverToolbarModifier, passingThroughTheZoneShowsNothing) {
  ToolbarFixture f;
  f.toolbar.zoneReported(true);
  // Leaving after 0.2 seconds cancels the pending show; the long wait that follows proves that it
  // does not come late.
  f.clock.advance(0.2);
  f.toolbar.zoneReported(false);
  f.clock.advance(1);
  EXPECT_FALSE(f.toolbar.showToolbar());
  EXPECT_TRUE(f.fades.empty());
}

TEST(BottomHoverToolbarModifier, comingBackWithinTheHideDelayKeepsItShown) {
  ToolbarFixture f;
  f.toolbar.zoneReported(true);
  f.clock.advance(0.31);
  f.toolbar.zoneReported(false);
  // Back after 0.1 of the 0.2 seconds, so the hide is cancelled. The single fade shows that the
  // toolbar did not vanish and return.
  f.clock.advance(0.1);
  f.toolbar.zoneReported(true);
  f.clock.advance(1);
  EXPECT_TRUE(f.toolbar.showToolbar());
  EXPECT_EQ(f.fades.size(), 1u);
}

TEST(BottomHoverToolbarModifier, repeatedReportsNeverPostponeAPendingDelay) {
  ToolbarFixture f;
  f.toolbar.zoneReported(true);
  f.clock.advance(0.2);
  f.toolbar.zoneReported(true);
  // The total is 0.31 seconds from the first report. Had the second report restarted the delay,
  // the toolbar would be due only at 0.5.
  f.clock.advance(0.11);
  EXPECT_TRUE(f.toolbar.showToolbar());
  f.toolbar.zoneReported(false);
  f.clock.advance(0.15);
  f.toolbar.zoneReported(false);
  // The same for hiding: 0.15 + 0.06 = 0.21 seconds since the first report of leaving.
  f.clock.advance(0.06);
  EXPECT_FALSE(f.toolbar.showToolbar());
}

TEST(BottomHoverToolbarModifier, aHeldToolbarShowsAtOnceAndHidesAfterRelease) {
  ToolbarFixture f;
  f.toolbar.zoneReported(true);
  f.toolbar.setHeld(true);
  EXPECT_TRUE(f.toolbar.showToolbar());
  // Holding replaces the pending show, so no timer is left to fire later.
  EXPECT_FALSE(f.toolbar.isShowPending());
  f.toolbar.zoneReported(false);
  f.clock.advance(1);
  EXPECT_TRUE(f.toolbar.showToolbar());
  // The hide delay runs from the release, not from leaving the zone a second earlier.
  f.toolbar.setHeld(false);
  f.clock.advance(0.19);
  EXPECT_TRUE(f.toolbar.showToolbar());
  f.clock.advance(0.02);
  EXPECT_FALSE(f.toolbar.showToolbar());
}

TEST(BottomHoverToolbarModifier, suppressionStopsTheDrawingOnly) {
  ToolbarFixture f;
  f.toolbar.setSuppressed(true);
  f.toolbar.zoneReported(true);
  f.clock.advance(0.31);
  // The delay runs on under suppression: showToolbar gives the wanted state, isDrawn what is
  // really displayed, and fades follow the latter.
  EXPECT_TRUE(f.toolbar.showToolbar());
  EXPECT_FALSE(f.toolbar.isDrawn());
  EXPECT_TRUE(f.fades.empty());
  f.toolbar.setSuppressed(false);
  EXPECT_TRUE(f.toolbar.isDrawn());
  // When suppression ends the toolbar appears without animation.
  EXPECT_EQ(f.fades, std::vector<Fade>{Fade::immediate});
}

TEST(BottomHoverToolbarModifier, theFirstDisplayEndsAfterItsTimeUnlessInTheZoneOrHeld) {
  {
    ToolbarFixture f(true);
    f.toolbar.showInitially();
    EXPECT_TRUE(f.toolbar.isDrawn());
    f.clock.advance(1.49);
    EXPECT_TRUE(f.toolbar.showToolbar());
    f.clock.advance(0.02);
    EXPECT_FALSE(f.toolbar.showToolbar());
    // The initial display comes without animation, and the timed end fades out.
    EXPECT_EQ(f.fades, (std::vector<Fade>{Fade::immediate, Fade::animated}));
  }
  {
    ToolbarFixture f(true);
    f.toolbar.showInitially();
    // Entering the zone cancels the end of the first display; holding does the same in the next
    // block.
    f.toolbar.zoneReported(true);
    f.clock.advance(2);
    EXPECT_TRUE(f.toolbar.showToolbar());
  }
  {
    ToolbarFixture f(true);
    f.toolbar.showInitially();
    f.toolbar.setHeld(true);
    f.clock.advance(2);
    EXPECT_TRUE(f.toolbar.showToolbar());
  }
  {
    ToolbarFixture f(false);
    // A toolbar built as not visible ignores the call.
    f.toolbar.showInitially();
    EXPECT_FALSE(f.toolbar.showToolbar());
  }
}

}  // namespace
}  // namespace kestrow::commands
