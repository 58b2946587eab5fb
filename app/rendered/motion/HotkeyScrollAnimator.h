#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/rendered/motion/ScrollPorts.h"

namespace kestrow::rendered {

class LiveScrollGate;

// Moves a scroll viewport smoothly, frame by frame, in one of two modes:
// - spring glide: a critically damped spring pulls the offset toward a target; keyboard steps
//   move the target (so quick steps add up), `glideTo` and the target provider set it;
// - hold glide: while a scroll key is held the offset runs at a speed that ramps up to a cap,
//   and brakes hard once the key is released.
// The animator never fights the user: frames are skipped while the view is scrolled live, steps
// made then are held back and applied as one when the live scroll ends, and whenever the real
// offset strays more than 1 point from the animator's idea of it the animator adopts it.
//
// Every way back to rest goes through `stop`, which calls `onSettle` exactly when the clock was
// running. Main thread only.
class HotkeyScrollAnimator {
 public:
  // Spring constants: angular frequency 30 per second, critically damped.
  static constexpr double springStiffness = 900;
  static constexpr double springDamping = 60;
  // The longest step the spring is integrated over: a longer frame is taken in equal steps no
  // longer than this. The integration diverges for steps past about 27 ms at these constants,
  // and a loaded machine gives frames of up to the frame meter's cap.
  static constexpr double springLongestStep = 1.0 / 60;
  static constexpr double holdStartSpeed = 700;
  static constexpr double holdMaxSpeed = 3500;
  static constexpr double holdAcceleration = 3500;
  static constexpr double holdBraking = 200000;

  struct Binding {
    // The view to move; the animator stops on its next frame once the view is gone.
    std::weak_ptr<ScrollViewport> viewport;
    // The frame source of that view.
    std::shared_ptr<FrameClock> clock;
    // The view's live-scroll gate now, or null; asked at each use.
    std::function<LiveScrollGate*()> liveScrollGate;
  };

  HotkeyScrollAnimator();
  ~HotkeyScrollAnimator();
  HotkeyScrollAnimator(const HotkeyScrollAnimator&) = delete;
  HotkeyScrollAnimator& operator=(const HotkeyScrollAnimator&) = delete;

  // Points the animator at a view. A different clock replaces the old one, which is stopped
  // first (settling a glide that ran on it).
  void bind(Binding binding);

  // Spring glide to the offset `y` (clamped to the content).
  void glideTo(double y);
  // One keyboard step: moves the spring target by `delta` (positive scrolls down).
  void scrollBy(double delta);
  // Starts or continues the hold glide in `direction` (+1 down, -1 up).
  void beginHoldGlide(int direction);
  // The held key went up: the hold glide brakes to a halt (at once when no clock runs).
  void releaseHoldGlide();
  // Stops all motion and the clock; `onSettle` runs when a glide was running.
  void stop();

  // +1, -1 or 0: where a running glide is heading, for the layout; 0 at rest.
  [[nodiscard]] int glideDirection() const;
  [[nodiscard]] bool isClockRunning() const { return clock_ && clock_->isRunning(); }
  [[nodiscard]] bool isHoldGliding() const { return isHoldGliding_; }
  [[nodiscard]] bool isHoldReleasing() const { return holdReleasing_; }
  [[nodiscard]] double currentY() const { return currentY_; }
  [[nodiscard]] double targetY() const { return targetY_; }
  [[nodiscard]] double velocity() const { return velocity_; }
  [[nodiscard]] double holdTargetSpeed() const { return holdTargetSpeed_; }
  [[nodiscard]] double pendingDelta() const { return pendingDelta_; }
  [[nodiscard]] bool hasArmedFlush() const { return hasArmedFlush_; }

  // When set, gives a fresh spring target on every spring frame (none keeps the target).
  std::function<std::optional<double>()> targetProvider;
  // Called when a running glide stops.
  std::function<void()> onSettle;

 private:
  struct Alive {};

  [[nodiscard]] std::shared_ptr<ScrollViewport> viewport() const { return viewport_.lock(); }
  [[nodiscard]] LiveScrollGate* gate() const;
  [[nodiscard]] bool isGateLiveScrolling() const;
  void ensureClockRunning();
  void tick(double dt);
  void springStep(double dt);
  void holdGlideStep(double dt);
  void flushPendingDelta();
  void armFlush();

  std::weak_ptr<ScrollViewport> viewport_;
  std::function<LiveScrollGate*()> liveScrollGate_;
  std::shared_ptr<FrameClock> clock_;
  double currentY_ = 0;
  double targetY_ = 0;
  double velocity_ = 0;
  double pendingDelta_ = 0;
  bool hasArmedFlush_ = false;
  bool isHoldGliding_ = false;
  bool holdReleasing_ = false;
  int holdDirection_ = 0;
  double holdTargetSpeed_ = 0;
  // Frame callbacks and the held-back flush hold this weakly.
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};

}  // namespace kestrow::rendered
