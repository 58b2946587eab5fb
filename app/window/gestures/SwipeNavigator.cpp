/*
 * Sums a touchpad gesture's scroll deltas and navigates once the horizontal sum passes the
 * threshold and exceeds the vertical one. The sums and the fired flag last for one gesture, while
 * the last navigation time outlives it to enforce the cooldown.
 */
#include "app/window/gestures/SwipeNavigator.h"

#include <cmath>

#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace kestrow::window {

SwipeNavigator::SwipeNavigator(ScrollEventFeed& feed) : feed_(feed) {}

SwipeNavigator::~SwipeNavigator() {
  // The connected slot captures this object, so it must be disconnected before the object goes.
  kf::assertMain();
  monitor_.disconnect();
}

void SwipeNavigator::startMonitoring() {
  if (monitor_.connected()) return;
  monitor_ = feed_.scrolled.connect([this](const ScrollSample& event) {
    kf::assertMain();
    handleScroll(event);
  });
}

void SwipeNavigator::stopMonitoring() { monitor_.disconnect(); }

void SwipeNavigator::handleScroll(const ScrollSample& event) {
  if (!event.hasPreciseDeltas) return;
  if (event.phase & ScrollSample::began) {
    accumulatedX_ = accumulatedY_ = 0;
    hasFired_ = false;
  }
  if (event.phase & ScrollSample::changed) {
    // With the threshold at 50, deltas of 30 and 25 sum to 55 and fire if the vertical sum is
    // below 55.
    accumulatedX_ += event.deltaX;
    accumulatedY_ += event.deltaY;
    // Written so that a NaN sum fails.
    if (!hasFired_ && std::abs(accumulatedX_) > threshold &&
        std::abs(accumulatedY_) < std::abs(accumulatedX_)) {
      // Set before the cooldown check, so a swipe refused there cannot fire later in the same
      // gesture.
      hasFired_ = true;
      const int64_t now = kf::mainLoopNow();
      // Within the cooldown the gesture is decided without navigating.
      if (!lastNavigationTime_ ||
          now - *lastNavigationTime_ > kf::mainLoopDuration(cooldownInterval)) {
        lastNavigationTime_ = now;
        const auto& navigate = accumulatedX_ > 0 ? onSwipePrev : onSwipeNext;
        if (navigate) navigate();
      }
    }
  }
  if (event.phase & (ScrollSample::ended | ScrollSample::cancelled)) {
    accumulatedX_ = accumulatedY_ = 0;
    hasFired_ = false;
  }
}

}  // namespace kestrow::window
