#include <optional>

#include <gtest/gtest.h>

#include "app/window/gestures/TitleBarDoubleClickMonitor.h"

namespace kestrow::window {
namespace {

TEST(TitleBarDoubleClickMonitor, theSettingNamesTheAction) {
  EXPECT_EQ(doubleClickActionFromSetting("minimize"), DoubleClickAction::minimize);
  EXPECT_EQ(doubleClickActionFromSetting("none"), DoubleClickAction::none);
  for (const char* zooming :
       {"toggle-maximize", "toggle-maximize-vertically", "lower", "menu", "", "Minimize"}) {
    SCOPED_TRACE(zooming);
    EXPECT_EQ(doubleClickActionFromSetting(zooming), DoubleClickAction::zoom);
  }
}

TEST(TitleBarDoubleClickMonitor, onlyAPlainDoubleClickInTheTopStripActs) {
  constexpr TitleBarWindowID registered = 7;
  struct Case {
    const char* name;
    TitleBarPress press;
    DoubleClickAction setting = DoubleClickAction::zoom;
    std::optional<DoubleClickAction> performed;
  };
  const TitleBarPress strip{
      .window = registered, .x = 300, .y = 10, .contentWidth = 900, .clickCount = 2};
  const auto with = [&](auto change) {
    TitleBarPress press = strip;
    change(press);
    return press;
  };
  const Case cases[] = {
      {.name = "zoom", .press = strip, .performed = DoubleClickAction::zoom},
      {.name = "minimise",
       .press = strip,
       .setting = DoubleClickAction::minimize,
       .performed = DoubleClickAction::minimize},
      {.name = "no action", .press = strip, .setting = DoubleClickAction::none},
      {.name = "40 below the top", .press = with([](TitleBarPress& p) { p.y = 40; })},
      {.name = "just below the strip", .press = with([](TitleBarPress& p) { p.y = 28; })},
      {.name = "a single click", .press = with([](TitleBarPress& p) { p.clickCount = 1; })},
      {.name = "a modifier held", .press = with([](TitleBarPress& p) { p.hasModifiers = true; })},
      {.name = "full screen", .press = with([](TitleBarPress& p) { p.isFullscreen = true; })},
      {.name = "beside the content", .press = with([](TitleBarPress& p) { p.x = 900; })},
      {.name = "another window", .press = with([](TitleBarPress& p) { p.window = 8; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoubleClickAction setting = c.setting;
    TitleBarDoubleClickMonitor monitor([&] { return setting; });
    monitor.registerWindow(registered);
    const bool swallowed = monitor.handlePress(c.press);
    EXPECT_EQ(swallowed, c.performed.has_value());
    EXPECT_EQ(monitor.handleRelease(c.press.window), c.performed);
    EXPECT_FALSE(monitor.pendingWindow());
  }
}

TEST(TitleBarDoubleClickMonitor, aReleaseInAnotherWindowClearsThePressAndPassesOn) {
  TitleBarDoubleClickMonitor monitor([] { return DoubleClickAction::zoom; });
  monitor.registerWindow(1);
  monitor.registerWindow(2);
  const TitleBarPress press{.window = 1, .x = 5, .y = 5, .contentWidth = 100, .clickCount = 2};
  ASSERT_TRUE(monitor.handlePress(press));
  EXPECT_EQ(monitor.handleRelease(2), std::nullopt);
  EXPECT_EQ(monitor.handleRelease(1), std::nullopt);  // the press was used up

  // A later press that does not qualify re-decides the armed one.
  ASSERT_TRUE(monitor.handlePress(press));
  EXPECT_FALSE(monitor.handlePress({.window = 1, .y = 100, .contentWidth = 100}));
  EXPECT_EQ(monitor.handleRelease(1), std::nullopt);

  // A window that went away is no longer served.
  ASSERT_TRUE(monitor.handlePress(press));
  monitor.unregisterWindow(1);
  EXPECT_EQ(monitor.handleRelease(1), std::nullopt);
  EXPECT_FALSE(monitor.handlePress(press));
}

}  // namespace
}  // namespace kestrow::window
