/*
 * Drives a detector for a strip along the bottom of a pane through placement, pointer moves, strip
 * crossings and window activity, and checks two outputs: the flag passed to onChange and the lines
 * captured from the log. A fixture places the pane and clears what setup reported, so a test sees
 * just what its own steps cause. Pointers arrive in window coordinates, while the strip is
 * expressed in the pane's own, with y growing downwards. The closing tests cover number formatting
 * and the text form of report sources.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/BottomZoneDetectorView.h"
#include "platform/base/Log.h"

namespace kestrow::commands {
namespace {

// A detector of a 200 by 300 pane at (10, 20) in an active window, its reports recorded.
struct ZoneFixture {
  // This text is what the log lines print after "detector=", so the messages expected below
  // contain 0x1.
  BottomZoneDetectorView detector{"0x1"};
  std::vector<bool> reports;
  explicit ZoneFixture(double zone = 48) {
    // The callback holds the address of this fixture, so the object has to stay where it was
    // constructed.
    detector.onChange = [this](bool inZone) { reports.push_back(inZone); };
    detector.setZoneHeight(zone, std::nullopt);
    // The first pointer, (50, 50) in the window, is (40, 30) in the pane. That lies far above a
    // strip of 48, so the flag starts out false.
    detector.moveToWindow({.width = 200,
                           .height = 300,
                           .originInWindow = {.x = 10, .y = 20},
                           .inWindow = true,
                           .isActive = true},
                          ZonePoint{.x = 50, .y = 50});
    reports.clear();
  }
  // A point of the pane, in window coordinates.
  static ZonePoint at(double y) { return {.x = 60, .y = y + 20}; }
};

// Keeps the part of each message before " detector=". A message without that text is kept whole,
// since find then gives npos and substr takes the rest.
std::vector<std::string> starts(const kf::LogCapture& capture) {
  std::vector<std::string> lines;
  for (const std::string& message : capture.messages()) {
    lines.push_back(message.substr(0, message.find(" detector=")));
  }
  return lines;
}

TEST(BottomZoneDetectorView, theStripIsTheVisualBottomOfThePane) {
  ZoneFixture f;
  EXPECT_EQ(f.detector.stripRect(), (ZoneRect{.x = 0, .y = 252, .width = 200, .height = 48}));
  struct Case {
    double y;
    bool inside;
  };
  // The strip is half open: its top edge, 252 = 300 - 48, is inside, and its bottom edge, 300, is
  // not.
  for (const Case c : {Case{251.9, false}, Case{252, true}, Case{299.9, true}, Case{300, false}}) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(f.detector.stripRect().contains({.x = 5, .y = c.y}), c.inside);
  }
  // A zone of 500 is more than the pane's 300, so the strip is held to the whole pane instead of
  // starting at -200.
  ZoneFixture tall(500);
  EXPECT_EQ(tall.detector.stripRect(), (ZoneRect{.x = 0, .y = 0, .width = 200, .height = 300}));
}

TEST(BottomZoneDetectorView, aZoneOfZeroOrLessTracksNothing) {
  for (const double zone : {0.0, -5.0}) {
    ZoneFixture f(zone);
    EXPECT_FALSE(f.detector.isTracking());
    // Pane y 299 is the last point of the pane, so the silence is due to the zone and not to where
    // the pointer is.
    f.detector.pointerMoved(ZoneFixture::at(299), BottomZoneReportSource::trackingMoved);
    EXPECT_TRUE(f.reports.empty());
  }
}

TEST(BottomZoneDetectorView, anEntrySeenOnlyByAMoveIsCorrectedOnce) {
  kf::LogCapture capture;
  ZoneFixture f;
  // This is (60, 280) in the window and (50, 260) in the pane, below the strip's top at 252. The
  // second move finds the flag already true, so it neither reports nor logs.
  f.detector.pointerMoved(ZoneFixture::at(260), BottomZoneReportSource::trackingMoved);
  f.detector.pointerMoved(ZoneFixture::at(270), BottomZoneReportSource::trackingMoved);
  EXPECT_EQ(f.reports, std::vector<bool>{true});
  // Both lines are indexed below, so the test has to stop here if either is absent.
  ASSERT_EQ(starts(capture), (std::vector<std::string>{"correction", "transition"}));
  EXPECT_EQ(capture.messages()[0],
            "correction detector=0x1 source=trackingMoved from=false to=true pointerWindow="
            "(60.0,280.0) pointerLocal=(50.0,260.0) strip=(0.0,252.0,200.0,48.0) bounds="
            "(0.0,0.0,200.0,300.0) frameWindow=(10.0,20.0,200.0,300.0) key=true");
  EXPECT_EQ(capture.messages()[1],
            "transition detector=0x1 source=trackingMoved from=false to=true "
            "frameWindow=(10.0,20.0,200.0,300.0) key=true");
  EXPECT_EQ(capture.entries()[0].category, "hoverZone");
  EXPECT_EQ(capture.entries()[0].level, kf::LogLevel::debug);
}

TEST(BottomZoneDetectorView, theStripsOwnCrossingsAreTrustedAndNeverRepeated) {
  kf::LogCapture capture;
  ZoneFixture f;
  // A crossing turns the flag on directly and logs a transition alone; the correction line belongs
  // to an entry that only a move noticed. The second call finds the flag set and does nothing.
  f.detector.stripEntered();
  f.detector.stripEntered();
  f.detector.stripExited();
  f.detector.stripExited();
  EXPECT_EQ(f.reports, (std::vector<bool>{true, false}));
  EXPECT_EQ(starts(capture), (std::vector<std::string>{"transition", "transition"}));
}

TEST(BottomZoneDetectorView, theWindowsActivityResyncsTheFlag) {
  kf::LogCapture capture;
  ZoneFixture f;
  f.detector.stripEntered();
  f.detector.windowResignedActive();
  EXPECT_EQ(f.reports, (std::vector<bool>{true, false}));
  EXPECT_NE(capture.messages().back().find("transition detector=0x1 source=keySync from=true "
                                           "to=false"),
            std::string::npos);
  // Moves in an inactive window are not tracked.
  f.detector.pointerMoved(ZoneFixture::at(270), BottomZoneReportSource::trackingMoved);
  EXPECT_EQ(f.reports.size(), 2u);
  // The position given on activation decides the flag: 270 lies in the strip, so it turns true
  // without a move or a crossing.
  f.detector.windowBecameActive(ZoneFixture::at(270));
  EXPECT_EQ(f.reports, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(starts(capture).size(), 4u);  // a correction and a transition to true
}

TEST(BottomZoneDetectorView, aRebuildReportsTheFlagAgainEvenWhenUnchanged) {
  kf::LogCapture capture;
  ZoneFixture f;
  // Only the height changes, from 300 to 400, and pane y 10 stays outside the strip. False is
  // reported though it was false before, while the log stays empty because there was no
  // transition.
  f.detector.setPlacement({.width = 200,
                           .height = 400,
                           .originInWindow = {.x = 10, .y = 20},
                           .inWindow = true,
                           .isActive = true},
                          ZoneFixture::at(10));
  EXPECT_EQ(f.reports, std::vector<bool>{false});
  EXPECT_TRUE(capture.messages().empty());
  // The same layout again changes nothing.
  f.detector.setPlacement(f.detector.placement(), ZoneFixture::at(10));
  EXPECT_EQ(f.reports.size(), 1u);
  // Leaving the window drops the flag silently; a sync without a window says false.
  f.detector.stripEntered();
  f.detector.moveToWindow(BottomZoneDetectorView::Placement{}, std::nullopt);
  f.detector.syncWithPointer(std::nullopt, BottomZoneReportSource::rebuildSync);
  EXPECT_EQ(f.reports, (std::vector<bool>{false, true, false}));
}

TEST(BottomZoneDetectorView, numbersAreWrittenShortWithADecimal) {
  // A whole number gets ".0", a fraction keeps its short form, and a number written with an
  // exponent gets no decimal added.
  EXPECT_EQ(BottomZoneDetectorView::formatNumber(48), "48.0");
  EXPECT_EQ(BottomZoneDetectorView::formatNumber(-0.5), "-0.5");
  EXPECT_EQ(BottomZoneDetectorView::formatNumber(0.1), "0.1");
  EXPECT_EQ(BottomZoneDetectorView::formatNumber(1e21), "1e+21");
  EXPECT_EQ(BottomZoneDetectorView::formatRect({.x = 1, .y = 2.5, .width = 3, .height = 4}),
            "(1.0,2.5,3.0,4.0)");
}

TEST(BottomZoneDetectorView, reportSourcesReadBackFromTheirRawValues) {
  for (const BottomZoneReportSource source : allBottomZoneReportSources) {
    EXPECT_EQ(bottomZoneReportSource(rawValue(source)), source);
  }
  EXPECT_EQ(rawValue(BottomZoneReportSource::keySync), "keySync");
  // The lookup is exact about case: "keysync" differs from "keySync" by one letter and finds
  // nothing.
  EXPECT_EQ(bottomZoneReportSource("keysync"), std::nullopt);
}

}  // namespace
}  // namespace kestrow::commands
