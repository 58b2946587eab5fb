#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/base/MainLoop.h"

namespace kestrow::commands {

// The scroll view an autoscroller moves, as the toolkit side provides it. Coordinates are the
// list content's, y growing downwards.
class ReorderScrollView {
 public:
  virtual ~ReorderScrollView() = default;
  struct Geometry {
    double visibleMinY = 0;
    double visibleHeight = 0;
    double contentHeight = 0;
  };
  // None while the view is not on screen.
  [[nodiscard]] virtual std::optional<Geometry> geometry() const = 0;
  // The pointer's y in content coordinates now (it follows the scrolling while the pointer
  // rests); none when it is not known.
  [[nodiscard]] virtual std::optional<double> pointerY() const = 0;
  // Scrolls so the visible area starts at `minY`.
  virtual void scrollTo(double minY) = 0;
};

// Scrolls a list while a drag rests near its top or bottom edge: the deeper the pointer is in
// the 44-point band at an edge, the faster (0.35 points per tick per point of depth, at most
// `maxSpeed`), 60 ticks a second on the main loop between start and stop. Main thread only.
class ReorderAutoscroller {
 public:
  static constexpr double tickInterval = 1.0 / 60;

  ReorderAutoscroller() = default;
  ReorderAutoscroller(const ReorderAutoscroller&) = delete;
  ReorderAutoscroller& operator=(const ReorderAutoscroller&) = delete;

  // Held weakly: a view that goes makes the ticks do nothing.
  std::weak_ptr<ReorderScrollView> scrollView;
  // Told the distance actually scrolled by each step.
  std::function<void(double)> onScroll = [](double) {};
  double band = 44;
  double maxSpeed = 14;

  // A second start keeps the one timer.
  void start();
  void stop();
  void tick();
  [[nodiscard]] bool isRunning() const { return timer_.isPending(); }

  // The step for a pointer at `y` over the visible span; 0 outside both bands.
  [[nodiscard]] static double step(double y, double visibleMinY, double visibleMaxY, double band,
                                   double maxSpeed);

 private:
  void schedule();

  kf::MainTimer timer_;
  int64_t nextDeadline_ = 0;
};

}  // namespace kestrow::commands
