#include "app/timers/TimerWallClockTicker.h"

#include <cmath>
#include <utility>

namespace kestrow::timers {
namespace {

double usableInterval(double interval) {
  return std::isfinite(interval) && interval > 0 ? interval : 1.0;
}

}  // namespace

TimerWallClockTicker::TimerWallClockTicker(double interval, TickHandler onTick,
                                           const kf::Clock& clock)
    : interval_(usableInterval(interval)),
      onTick_(std::move(onTick)),
      clock_(clock),
      anchor_(kf::mainLoopNow()) {
  arm();
}

void TimerWallClockTicker::setInterval(double interval) {
  const double usable = usableInterval(interval);
  if (usable == interval_) return;
  interval_ = usable;
  // A fresh schedule from this moment, which ticks at once and then every new step from here.
  anchor_ = kf::mainLoopNow();
  timer_ = kf::MainTimer(anchor_, [this] { fire(); });
}

void TimerWallClockTicker::arm() {
  const int64_t step = std::max<int64_t>(kf::mainLoopDuration(interval_), 1);
  const int64_t elapsed = std::max<int64_t>(kf::mainLoopNow() - anchor_, 0);
  // The first step of the schedule strictly after now.
  const int64_t next = anchor_ + (elapsed / step + 1) * step;
  timer_ = kf::MainTimer(next, [this] { fire(); });
}

void TimerWallClockTicker::fire() {
  // Re-armed before the handler runs: the handler may change the interval or destroy the
  // ticker, and either must win over this step.
  arm();
  if (onTick_) {
    auto handler = onTick_;
    handler(clock_.now());
  }
}

}  // namespace kestrow::timers
