/*
 * Turns zone reports, holding and suppression into one shown flag and signals when the drawn
 * result changes. zoneReported and setHeld store their input and leave the decision to
 * updateVisibility, which starts or cancels the show and hide timers. Those timers, holding and
 * the initial display all end in setShowToolbar. Suppression stays outside that path, so timers
 * run on and the shown flag keeps moving while nothing is drawn.
 */
#include "app/commands/BottomHoverToolbarModifier.h"

namespace kestrow::commands {

// Storing held here shows nothing by itself; the next updateVisibility acts on it.
BottomHoverToolbarModifier::BottomHoverToolbarModifier(bool initiallyVisible, bool suppressed,
                                                       bool held)
    : initiallyVisible_(initiallyVisible), suppressed_(suppressed), held_(held) {}

void BottomHoverToolbarModifier::zoneReported(bool inZone) {
  isInZone_ = inZone;
  updateVisibility();
}

void BottomHoverToolbarModifier::setHeld(bool held) {
  if (held == held_) return;
  held_ = held;
  updateVisibility();
}

void BottomHoverToolbarModifier::setSuppressed(bool suppressed) {
  if (suppressed == suppressed_) return;
  // Sampled before the flag moves, so suppressing a toolbar that is hidden anyway emits nothing.
  const bool wasDrawn = isDrawn();
  suppressed_ = suppressed;
  if (isDrawn() != wasDrawn) drawnChanged.emit(Fade::immediate);
}

void BottomHoverToolbarModifier::showInitially() {
  if (!initiallyVisible_) return;
  setShowToolbar(true, Fade::immediate);
  const int64_t deadline = kf::mainLoopNow() + kf::mainLoopDuration(initialDisplay);
  initialTask_ = kf::MainTimer(deadline, [this] {
    // A held toolbar stays: holding is stronger than the first display's end.
    if (!isInZone_ && !held_) setShowToolbar(false, Fade::animated);
  });
}

void BottomHoverToolbarModifier::updateVisibility() {
  if (held_) {
    showTask_.cancel();
    hideTask_.cancel();
    if (!showToolbar_) setShowToolbar(true, Fade::animated);
    return;
  }
  if (!isInZone_) {
    showTask_.cancel();
    // A pending hide keeps its deadline: repeated reports never postpone it.
    if (!showToolbar_ || hideTask_.isPending()) return;
    hideTask_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(hideDelay),
                              [this] { setShowToolbar(false, Fade::animated); });
    return;
  }
  // A pointer that returns 0.1 s after leaving finds the 0.2 s hide still pending; cancelling it
  // keeps the toolbar up without a flicker.
  hideTask_.cancel();
  if (showToolbar_ || showTask_.isPending()) return;
  showTask_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(showDelay),
                            [this] { setShowToolbar(true, Fade::animated); });
}

void BottomHoverToolbarModifier::setShowToolbar(bool shown, Fade fade) {
  if (shown == showToolbar_) return;
  const bool wasDrawn = isDrawn();
  showToolbar_ = shown;
  if (isDrawn() != wasDrawn) drawnChanged.emit(fade);
}

}  // namespace kestrow::commands
