#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

namespace kestrow::window {

// What a double-click on a title bar does, as the user chose it for the desktop.
enum class DoubleClickAction : uint8_t { zoom, minimize, none };

// The action of the toolkit's "gtk-titlebar-double-click" setting: "minimize" and "none" as
// named; every other value (the maximise toggles, "lower", "menu", unset) zooms.
[[nodiscard]] DoubleClickAction doubleClickActionFromSetting(std::string_view value);

using TitleBarWindowID = uint64_t;

// A left-button press in a window's content, in points from the content's top-left corner.
struct TitleBarPress {
  TitleBarWindowID window = 0;
  double x = 0;
  double y = 0;
  double contentWidth = 0;
  int clickCount = 1;
  bool hasModifiers = false;
  bool isFullscreen = false;
};

// Gives windows that draw their content up to the top edge the title bar's double-click back:
// a plain double-click within the top 28 points of a registered window zooms or minimises it, or
// does nothing, as the desktop setting says. The press decides and swallows; the release that
// follows in the same window performs the action. Main thread.
class TitleBarDoubleClickMonitor {
 public:
  static constexpr double stripHeight = 28;

  // `readAction` is asked afresh at every qualifying press and again at its release.
  explicit TitleBarDoubleClickMonitor(std::function<DoubleClickAction()> readAction);

  void registerWindow(TitleBarWindowID window) { registered_.insert(window); }
  void unregisterWindow(TitleBarWindowID window);

  // Whether the press is consumed (then its release will act).
  [[nodiscard]] bool handlePress(const TitleBarPress& press);
  // A left-button release in `window`: the action to perform when the release is consumed
  // (`none` included), or nothing when it passes on.
  [[nodiscard]] std::optional<DoubleClickAction> handleRelease(TitleBarWindowID window);

  [[nodiscard]] std::optional<TitleBarWindowID> pendingWindow() const { return pending_; }

 private:
  std::function<DoubleClickAction()> readAction_;
  std::set<TitleBarWindowID> registered_;
  std::optional<TitleBarWindowID> pending_;
};

}  // namespace kestrow::window
