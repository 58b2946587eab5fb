/*
 * Turns a double-click in a registered window's top strip into an action in two steps: a
 * qualifying press arms that window, and the next release yields the action if it comes from the
 * same window.
 */
#include "app/window/gestures/TitleBarDoubleClickMonitor.h"

#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::window {

DoubleClickAction doubleClickActionFromSetting(std::string_view value) {
  if (value == "minimize") return DoubleClickAction::minimize;
  if (value == "none") return DoubleClickAction::none;
  return DoubleClickAction::zoom;
}

TitleBarDoubleClickMonitor::TitleBarDoubleClickMonitor(
    std::function<DoubleClickAction()> readAction)
    : readAction_(std::move(readAction)) {}

void TitleBarDoubleClickMonitor::unregisterWindow(TitleBarWindowID window) {
  registered_.erase(window);
  if (pending_ == window) pending_.reset();
}

bool TitleBarDoubleClickMonitor::handlePress(const TitleBarPress& press) {
  kf::assertMain();
  const bool inStrip =
      press.x >= 0 && press.x < press.contentWidth && press.y >= 0 && press.y < stripHeight;
  const bool qualifies = registered_.contains(press.window) && inStrip && press.clickCount == 2 &&
                         !press.hasModifiers && !press.isFullscreen &&
                         readAction_() != DoubleClickAction::none;
  if (!qualifies) {
    // A press that does not qualify also disarms an earlier one still waiting for its release.
    pending_.reset();
    return false;
  }
  pending_ = press.window;
  return true;
}

std::optional<DoubleClickAction> TitleBarDoubleClickMonitor::handleRelease(
    TitleBarWindowID window) {
  kf::assertMain();
  if (!pending_) return std::nullopt;
  // Cleared before the comparison, so a release in another window uses up the armed press too.
  const TitleBarWindowID armed = *std::exchange(pending_, std::nullopt);
  if (armed != window) return std::nullopt;
  // Read again here, so a setting changed since the press takes effect, and the result may be
  // none.
  return readAction_();
}

}  // namespace kestrow::window
