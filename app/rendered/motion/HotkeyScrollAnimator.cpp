#include "app/rendered/motion/HotkeyScrollAnimator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/rendered/gates/LiveGates.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"

namespace kestrow::rendered {

HotkeyScrollAnimator::HotkeyScrollAnimator() = default;

HotkeyScrollAnimator::~HotkeyScrollAnimator() {
  // The clock may be shared with whoever made it: leave it without our callback.
  if (clock_ && clock_->isRunning()) clock_->stop();
}

void HotkeyScrollAnimator::bind(Binding binding) {
  kf::assertMain();
  if (clock_ && clock_ != binding.clock && clock_->isRunning()) stop();
  viewport_ = std::move(binding.viewport);
  clock_ = std::move(binding.clock);
  liveScrollGate_ = std::move(binding.liveScrollGate);
}

LiveScrollGate* HotkeyScrollAnimator::gate() const {
  return liveScrollGate_ ? liveScrollGate_() : nullptr;
}

bool HotkeyScrollAnimator::isGateLiveScrolling() const {
  const LiveScrollGate* current = gate();
  return current && current->isLiveScrolling();
}

void HotkeyScrollAnimator::ensureClockRunning() {
  if (!clock_ || clock_->isRunning() || !viewport()) return;
  clock_->start([weak = std::weak_ptr<Alive>(alive_), this](double dt) {
    if (weak.lock()) tick(dt);
  });
}

void HotkeyScrollAnimator::tick(double dt) {
  if (isHoldGliding_) {
    holdGlideStep(dt);
  } else {
    springStep(dt);
  }
}

void HotkeyScrollAnimator::springStep(double dt) {
  const auto view = viewport();
  if (!view) {
    stop();
    return;
  }
  // The user drives the view: wait, without accumulating the skipped time.
  if (isGateLiveScrolling()) return;
  const double cur = view->offset();
  if (std::abs(cur - currentY_) > 1) {
    // Moved under us: the target moves along so the glide keeps its remaining distance.
    targetY_ += cur - currentY_;
    currentY_ = cur;
  }
  if (targetProvider) {
    if (const auto target = targetProvider()) targetY_ = *target;
  }
  targetY_ = std::clamp(targetY_, 0.0, maximumOffset(*view));
  // Semi-implicit Euler: the velocity first, then the position with the new velocity. Each
  // step is short enough to be stable, or the glide would swing ever wider between the
  // content's ends, frame after slow frame.
  const int steps = std::max(1, static_cast<int>(std::ceil(dt / springLongestStep - 1e-9)));
  const double step = dt / steps;
  for (int i = 0; i < steps; ++i) {
    velocity_ += step * (springStiffness * (targetY_ - currentY_) - springDamping * velocity_);
    currentY_ += step * velocity_;
  }
  if (std::abs(targetY_ - currentY_) < 0.5 && std::abs(velocity_) < 1) {
    currentY_ = targetY_;
    velocity_ = 0;
    view->scrollTo(targetY_);
    stop();
    return;
  }
  view->scrollTo(currentY_);
}

void HotkeyScrollAnimator::holdGlideStep(double dt) {
  const auto view = viewport();
  if (!view) {
    stop();
    return;
  }
  if (isGateLiveScrolling()) return;
  const double cur = view->offset();
  if (std::abs(cur - currentY_) > 1) currentY_ = cur;
  if (holdReleasing_) {
    holdTargetSpeed_ = std::max(holdTargetSpeed_ - holdBraking * dt, 0.0);
  } else {
    holdTargetSpeed_ = std::min(holdTargetSpeed_ + holdAcceleration * dt, holdMaxSpeed);
  }
  const double blend = std::min(dt * (holdReleasing_ ? 120.0 : 14.0), 1.0);
  velocity_ += blend * (holdTargetSpeed_ * holdDirection_ - velocity_);
  currentY_ += velocity_ * dt;

  const double maxOffset = maximumOffset(*view);
  bool ends = false;
  if (currentY_ <= 0 && velocity_ < 0) {
    currentY_ = 0;
    ends = true;
  } else if (maxOffset <= currentY_ && velocity_ > 0) {
    currentY_ = maxOffset;
    ends = true;
  } else {
    currentY_ = std::clamp(currentY_, 0.0, maxOffset);
    ends = holdReleasing_ && holdTargetSpeed_ <= 0 && std::abs(velocity_) < 120;
  }
  if (ends) velocity_ = 0;
  view->scrollTo(currentY_);
  if (ends) stop();
}

void HotkeyScrollAnimator::glideTo(double y) {
  kf::assertMain();
  const auto view = viewport();
  if (!view) return;
  const double cur = view->offset();
  if (isClockRunning()) {
    // The velocity stays, so a glide redirected mid-way stays smooth.
    if (std::abs(cur - currentY_) > 1) currentY_ = cur;
  } else {
    currentY_ = cur;
    velocity_ = 0;
  }
  targetY_ = std::clamp(y, 0.0, maximumOffset(*view));
  isHoldGliding_ = false;
  holdReleasing_ = false;
  ensureClockRunning();
}

void HotkeyScrollAnimator::scrollBy(double delta) {
  kf::assertMain();
  if (LiveScrollGate* current = gate(); current && current->isLiveScrolling()) {
    pendingDelta_ += delta;
    if (!hasArmedFlush_) armFlush();
    return;
  }
  const auto view = viewport();
  if (!view) return;
  const double cur = view->offset();
  if (isClockRunning()) {
    if (std::abs(cur - currentY_) > 1) {
      targetY_ += cur - currentY_;
      currentY_ = cur;
    }
  } else {
    currentY_ = targetY_ = cur;
    velocity_ = 0;
  }
  targetY_ = std::clamp(targetY_ + delta, 0.0, maximumOffset(*view));
  isHoldGliding_ = false;
  holdReleasing_ = false;
  ensureClockRunning();
}

void HotkeyScrollAnimator::armFlush() {
  hasArmedFlush_ = true;
  // The gate is asked again when the task starts: the view may have been replaced meanwhile.
  // The wait ends right after the live scroll does (at once when it already has); a gate
  // released during the wait lets it go too, and the flush then applies the steps at once.
  kf::spawnMain(std::weak_ptr<Alive>(alive_), [this]() -> kf::Task<void> {
    if (LiveScrollGate* current = gate()) co_await current->waitForIdle();
    flushPendingDelta();
  });
}

void HotkeyScrollAnimator::flushPendingDelta() {
  hasArmedFlush_ = false;
  const double delta = std::exchange(pendingDelta_, 0.0);
  if (delta != 0) scrollBy(delta);
}

void HotkeyScrollAnimator::beginHoldGlide(int direction) {
  kf::assertMain();
  if (direction == 0) return;
  const auto view = viewport();
  if (!view) return;
  const double cur = view->offset();
  if (direction >= 1 && cur >= maximumOffset(*view)) return;
  if (direction < 0 && cur <= 0) return;
  targetProvider = nullptr;
  holdTargetSpeed_ =
      direction == holdDirection_ ? std::max(holdTargetSpeed_, holdStartSpeed) : holdStartSpeed;
  holdDirection_ = direction;
  holdReleasing_ = false;
  // The velocity is kept: reversing the direction brakes smoothly instead of jumping.
  const bool continuing = isHoldGliding_ && isClockRunning() && std::abs(cur - currentY_) <= 1;
  if (!continuing) currentY_ = cur;
  isHoldGliding_ = true;
  ensureClockRunning();
}

void HotkeyScrollAnimator::releaseHoldGlide() {
  kf::assertMain();
  if (isHoldGliding_) holdReleasing_ = true;
  if (!isClockRunning()) stop();
}

void HotkeyScrollAnimator::stop() {
  const bool wasRunning = isClockRunning();
  if (clock_) clock_->stop();
  velocity_ = 0;
  isHoldGliding_ = false;
  holdReleasing_ = false;
  holdDirection_ = 0;
  holdTargetSpeed_ = 0;
  targetProvider = nullptr;
  if (wasRunning && onSettle) onSettle();
}

int HotkeyScrollAnimator::glideDirection() const {
  if (!isClockRunning()) return 0;
  if (isHoldGliding_ && holdDirection_ != 0) return holdDirection_;
  const double remaining = targetY_ - currentY_;
  if (remaining > 0.5) return 1;
  if (remaining < -0.5) return -1;
  if (velocity_ > 1) return 1;
  if (velocity_ < -1) return -1;
  return 0;
}

}  // namespace kestrow::rendered
