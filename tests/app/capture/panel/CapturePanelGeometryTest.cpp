#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "app/capture/panel/CapturePanelGeometry.h"

namespace kestrow::capture::panel {
namespace {

TEST(CapturePanelGeometry, placesTheCardAQuarterUpTheWorkArea) {
  struct Case {
    const char* name;
    PanelRect workArea;
    double panelHeight;
    PanelPoint origin;
  };
  const Case cases[] = {
      // 230.5 from the bottom in bottom-up terms: 1050 - 230.5 - 120 from the top.
      {"full HD less a panel", {0, 0, 1920, 1050}, 120, {588, 699.5}},
      {"second monitor to the right, offset work area",
       {1920, 30, 1280, 994},
       120,
       {1920 + 640 - 372, 30 + 994 - (248.5 - 32) - 120}},
      {"a taller panel keeps its bottom edge", {0, 0, 1920, 1050}, 160, {588, 659.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(panelOrigin(c.workArea, c.panelHeight), c.origin);
  }
  EXPECT_EQ(std::lround(panelOrigin({0, 0, 1920, 1050}, 120).y), 700);
}

TEST(CapturePanelGeometry, readsHeightReports) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    kf::PlistDictionary userInfo;
    std::optional<BarHeightReport> report;
  };
  const Case cases[] = {
      {"both", {{"height", 96.0}, {"above", 40.0}}, BarHeightReport{96, 40}},
      {"no above", {{"height", 96.0}}, BarHeightReport{96, 0}},
      {"integers count", {{"height", int64_t{80}}}, BarHeightReport{80, 0}},
      {"no height", {{"above", 40.0}}, std::nullopt},
      {"height not a number", {{"height", "96"}, {"above", 4.0}}, std::nullopt},
      {"height not finite", {{"height", nan}}, std::nullopt},
      {"height infinite", {{"height", inf}, {"above", 1.0}}, std::nullopt},
      {"above not finite", {{"height", 70.0}, {"above", inf}}, BarHeightReport{70, 0}},
      {"above a flag", {{"height", 70.0}, {"above", true}}, BarHeightReport{70, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(barHeightReport(c.userInfo), c.report);
  }
}

TEST(CapturePanelHeight, keepsTheInputLineWhereItIs) {
  const PanelRect start{588, 700, 744, 120};
  struct Case {
    const char* name;
    BarHeightReport report;
    std::optional<PanelRect> frame;
  };
  const Case cases[] = {
      // Only the bottom edge moves.
      {"rows below grow", {96, 0}, PanelRect{588, 700, 744, 160}},
      // Only the top edge moves.
      {"snippet above grows", {86, 30}, PanelRect{588, 670, 744, 150}},
      {"below half a point", {56.4, 0.4}, std::nullopt},
      {"exactly half a point", {56.5, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapturePanelHeight height;
    EXPECT_EQ(height.apply(c.report, start), c.frame);
  }
}

TEST(CapturePanelHeight, storesWhatItTook) {
  CapturePanelHeight height;
  // Half a point is taken (stored) though the frame stays.
  EXPECT_EQ(height.apply({56.5, 0}, PanelRect{0, 0, 744, 120}), std::nullopt);
  EXPECT_EQ(height.lastAppliedBarHeight(), 56.5);
  // Within half a point of the stored values now: nothing, not even with another frame.
  EXPECT_EQ(height.apply({56.9, 0.2}, PanelRect{0, 0, 744, 300}), std::nullopt);
  EXPECT_EQ(height.lastAppliedBarHeight(), 56.5);

  // Without a panel nothing is stored, so the report still applies once one exists.
  CapturePanelHeight early;
  EXPECT_EQ(early.apply({96, 20}, std::nullopt), std::nullopt);
  EXPECT_EQ(early.lastAppliedBarHeight(), initialBarHeight);
  EXPECT_EQ(early.lastAboveHeight(), 0);
  EXPECT_EQ(early.apply({96, 20}, PanelRect{0, 100, 744, 120}), (PanelRect{0, 80, 744, 160}));

  // A shrinking snippet lowers the top edge again; the height never goes negative.
  EXPECT_EQ(early.apply({56, 0}, PanelRect{0, 80, 744, 160}), (PanelRect{0, 100, 744, 120}));
  EXPECT_EQ(early.apply({-500, 0}, PanelRect{0, 100, 744, 120}), (PanelRect{0, 100, 744, 0}));
}

}  // namespace
}  // namespace kestrow::capture::panel
