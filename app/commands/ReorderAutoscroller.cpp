/*
 * Drives edge scrolling with a main-loop timer that renews itself. Starting sets the first
 * deadline, and each firing arms the next one before it ticks. A tick reads the view, turns the
 * pointer's depth into a step, clamps it to the content and reports what was applied.
 */
#include "app/commands/ReorderAutoscroller.h"

#include <algorithm>

namespace kestrow::commands {

void ReorderAutoscroller::start() {
  if (timer_.isPending()) return;
  nextDeadline_ = kf::mainLoopNow();
  schedule();
}

void ReorderAutoscroller::stop() { timer_.cancel(); }

void ReorderAutoscroller::schedule() {
  // Deadlines step by the interval from the start, so a late turn does not slow the pace.
  nextDeadline_ += kf::mainLoopDuration(tickInterval);
  timer_ = kf::MainTimer(nextDeadline_, [this] {
    // Armed before the tick, so a stop() called from onScroll cancels the new timer.
    schedule();
    tick();
  });
}

double ReorderAutoscroller::step(double y, double visibleMinY, double visibleMaxY, double band,
                                 double maxSpeed) {
  double depth = 0;
  double direction = 0;
  if (y < visibleMinY + band) {
    depth = visibleMinY + band - y;
    direction = -1;
  } else if (y > visibleMaxY - band) {
    depth = y - (visibleMaxY - band);
    direction = 1;
  } else {
    return 0;
  }
  if (depth < 0) return 0;
  // With a 44-point band and a span of 100 to 500, y = 120 has depth 24 and gives -8.4.
  return direction * std::min(depth * 0.35, maxSpeed);
}

void ReorderAutoscroller::tick() {
  const std::shared_ptr<ReorderScrollView> view = scrollView.lock();
  if (!view) return;
  const auto geometry = view->geometry();
  const auto y = view->pointerY();
  if (!geometry || !y) return;
  const double visibleMaxY = geometry->visibleMinY + geometry->visibleHeight;
  const double delta = step(*y, geometry->visibleMinY, visibleMaxY, band, maxSpeed);
  if (delta == 0) return;
  const double maxOffset = std::max(geometry->contentHeight - geometry->visibleHeight, 0.0);
  const double target = std::clamp(geometry->visibleMinY + delta, 0.0, maxOffset);
  // At either end this is shorter than the step, or 0.
  const double applied = target - geometry->visibleMinY;
  if (applied == 0) return;
  view->scrollTo(target);
  onScroll(applied);
}

}  // namespace kestrow::commands
