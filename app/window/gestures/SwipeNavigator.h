#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

namespace kestrow::window {

// One scroll event of a window, as the toolkit adapter reports it.
struct ScrollSample {
  // Phases of a touchpad gesture; an event may carry several.
  enum Phase : uint8_t { began = 1, changed = 2, ended = 4, cancelled = 8 };
  // Touchpad deltas in points; a mouse wheel's steps have none.
  bool hasPreciseDeltas = false;
  uint8_t phase = 0;
  // Positive when the fingers move right / down (the content follows them).
  double deltaX = 0;
  double deltaY = 0;
};

// Where a window's scroll events come from, while someone listens. The adapter emits every
// scroll event of the window and never holds one back.
struct ScrollEventFeed {
  sigc::signal<void(const ScrollSample&)> scrolled;
};

// Turns a horizontal two-finger swipe into navigation to the previous note (fingers to the right)
// or the next one (to the left): at most one navigation per gesture and one per `cooldownInterval`.
// Vertical travel wins over horizontal travel, and a mouse wheel never navigates. Main thread.
class SwipeNavigator {
 public:
  // `feed` must outlive the navigator while it monitors.
  explicit SwipeNavigator(ScrollEventFeed& feed);
  ~SwipeNavigator();
  SwipeNavigator(const SwipeNavigator&) = delete;
  SwipeNavigator& operator=(const SwipeNavigator&) = delete;

  // Listens to the feed; a second start does nothing.
  void startMonitoring();
  void stopMonitoring();
  [[nodiscard]] bool isMonitoring() const { return monitor_.connected(); }

  // The gesture logic for one event, at the main loop's time now.
  void handleScroll(const ScrollSample& event);

  double threshold = 50;
  double cooldownInterval = 0.5;
  std::function<void()> onSwipePrev;
  std::function<void()> onSwipeNext;

 private:
  ScrollEventFeed& feed_;
  sigc::connection monitor_;
  double accumulatedX_ = 0;
  double accumulatedY_ = 0;
  bool hasFired_ = false;
  // Main-loop time of the last navigation; none before the first.
  std::optional<int64_t> lastNavigationTime_;
};

}  // namespace kestrow::window
