#pragma once

#include <algorithm>
#include <functional>
#include <optional>

namespace kestrow::rendered {

// A source of display frames for an animation: `start` calls `onTick` once per frame with the
// interval since the previous frame in seconds (always positive) until `stop`. Starting a running
// clock does nothing. The clock holds `onTick` strongly, so callbacks hold their owner weakly.
// Main thread only.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  [[nodiscard]] virtual bool isRunning() const = 0;
  virtual void start(std::function<void(double dt)> onTick) = 0;
  virtual void stop() = 0;
};

// The vertical scroll state of one scrolled view, in points with y growing downwards.
class ScrollViewport {
 public:
  virtual ~ScrollViewport() = default;
  // Height of the scrolled content.
  [[nodiscard]] virtual double documentHeight() const = 0;
  // Height of the visible part.
  [[nodiscard]] virtual double viewportHeight() const = 0;
  // The content's y shown at the top of the visible part.
  [[nodiscard]] virtual double offset() const = 0;
  // Shows the content from `y` on; the view may clamp it to its own range.
  virtual void scrollTo(double y) = 0;
};

// The largest offset the viewport can show: 0 when the content is shorter than the viewport.
[[nodiscard]] inline double maximumOffset(const ScrollViewport& viewport) {
  return std::max(viewport.documentHeight() - viewport.viewportHeight(), 0.0);
}

// Turns the timestamps of display frames into frame intervals: a stall or a period in the
// background counts as one long frame of at most `longestInterval`, and a timestamp that does
// not move forward gives no frame.
class FrameIntervalMeter {
 public:
  static constexpr double longestInterval = 1.0 / 30;

  // The clock starts at `now` (seconds).
  void reset(double now) { last_ = now; }
  // The interval to integrate for a frame at `now`, or none when the frame is to be ignored.
  [[nodiscard]] std::optional<double> next(double now) {
    const double dt = std::min(now - last_, longestInterval);
    last_ = now;
    if (!(dt > 0)) return std::nullopt;
    return dt;
  }

 private:
  double last_ = 0;
};

}  // namespace kestrow::rendered
