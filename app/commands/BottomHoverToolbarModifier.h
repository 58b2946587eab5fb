#pragma once

#include <sigc++/signal.h>

#include "platform/base/MainLoop.h"

namespace kestrow::commands {

// When a pane's floating bottom toolbar shows: 0.3 s after the pointer comes to rest in the
// pane's bottom zone, until 0.2 s after it leaves; at once while `held`; from the start for
// 1.5 s when `initiallyVisible`. `suppressed` only stops the drawing. The delays run on the
// main loop's clock. Main thread only.
class BottomHoverToolbarModifier {
 public:
  static constexpr double zoneHeight = 48;
  static constexpr double showDelay = 0.3;
  static constexpr double hideDelay = 0.2;
  static constexpr double initialDisplay = 1.5;
  // Every change made by a delay, by `held` or by the initial timer fades over this time.
  static constexpr double fadeDuration = 0.15;

  enum class Fade { animated, immediate };

  explicit BottomHoverToolbarModifier(bool initiallyVisible = false, bool suppressed = false,
                                      bool held = false);
  BottomHoverToolbarModifier(const BottomHoverToolbarModifier&) = delete;
  BottomHoverToolbarModifier& operator=(const BottomHoverToolbarModifier&) = delete;

  [[nodiscard]] bool isInZone() const { return isInZone_; }
  [[nodiscard]] bool showToolbar() const { return showToolbar_; }
  [[nodiscard]] bool held() const { return held_; }
  [[nodiscard]] bool suppressed() const { return suppressed_; }
  [[nodiscard]] bool isShowPending() const { return showTask_.isPending(); }
  [[nodiscard]] bool isHidePending() const { return hideTask_.isPending(); }
  // What is drawn: shown and not suppressed.
  [[nodiscard]] bool isDrawn() const { return showToolbar_ && !suppressed_; }

  // A report of the zone detector; repeated values count too.
  void zoneReported(bool inZone);
  void setHeld(bool held);
  void setSuppressed(bool suppressed);
  // The pane came on screen.
  void showInitially();
  // Whether the next `showInitially` shows the toolbar.
  void setInitiallyVisible(bool visible) { initiallyVisible_ = visible; }
  void updateVisibility();

  // After every change of what is drawn, with how it should change.
  sigc::signal<void(Fade)> drawnChanged;

 private:
  void setShowToolbar(bool shown, Fade fade);

  bool initiallyVisible_ = false;
  bool suppressed_ = false;
  bool held_ = false;
  bool isInZone_ = false;
  bool showToolbar_ = false;
  kf::MainTimer showTask_;
  kf::MainTimer hideTask_;
  kf::MainTimer initialTask_;
};

}  // namespace kestrow::commands
