/*
 * Runs an activity's start and end on two flags and one debouncer: isActive_ stays set through the
 * whole quiet period, isEnding_ only while an end is pending.
 */
#include "app/rendered/motion/QuietActivity.h"

#include "platform/base/MainThread.h"

namespace kestrow::rendered {

QuietActivity::QuietActivity(double quietPeriod) : quiet_(quietPeriod) {}

QuietActivity::~QuietActivity() { quiet_.cancel(); }

void QuietActivity::begin() {
  kf::assertMain();
  if (isEnding_) {
    quiet_.cancel();
    isEnding_ = false;
  }
  if (isActive_) return;
  isActive_ = true;
  if (onStart) onStart();
}

void QuietActivity::endAfterQuiet() {
  kf::assertMain();
  if (!isActive_) return;
  isEnding_ = true;
  scheduleEnd();
}

void QuietActivity::stillMoving() {
  if (isEnding_) scheduleEnd();
}

void QuietActivity::pulse() {
  begin();
  endAfterQuiet();
}

void QuietActivity::scheduleEnd() {
  quiet_.schedule([weak = std::weak_ptr<Alive>(alive_), this] {
    // The weak lock comes first because reading isEnding_ already needs a live object.
    if (!weak.lock() || !isEnding_) return;
    isEnding_ = false;
    isActive_ = false;
    if (onEnd) onEnd();
  });
}

}  // namespace kestrow::rendered
