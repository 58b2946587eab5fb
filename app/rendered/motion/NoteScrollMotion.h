#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/rendered/motion/FollowMath.h"
#include "app/rendered/motion/HotkeyScrollAnimator.h"
#include "platform/base/Debouncer.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

class NoteRenderInstance;

// The rendered pane as its scrolling reaches it. Every member may be absent; a pane without a
// scroll view leaves `viewport` empty.
struct MotionPane {
  std::weak_ptr<ScrollViewport> viewport;
  std::shared_ptr<FrameClock> clock;

  // Whether a glide is animating and where it heads, for the pane's list layout.
  struct GlideProviders {
    std::function<bool()> glideAnimating;
    std::function<int()> glideDirection;
  };
  // Absent when the pane shows no list layout of its own.
  std::function<void(GlideProviders)> installGlideProviders;
  // A glide settled: the layout applies the fits it held back, clears its glide band and
  // resumes prewarming.
  std::function<void()> glideSettled;

  // The top of the first section in document coordinates, when the pane can tell it.
  std::function<std::optional<double>()> firstSectionTop;
  // The laid-out position of a source line, when the layout has it.
  std::function<std::optional<double>(int64_t line)> offsetForLine;
  // An estimate of a source line's position from the sections alone.
  struct LineEstimate {
    double fontSize = 0;
    double firstSectionTop = 0;
    double mediaMaxHeight = 0;
    int64_t line = 0;
    std::optional<int64_t> sectionHeadingLine;
  };
  std::function<std::optional<double>(const LineEstimate&)> estimateLine;
};

// What the application gives every note's scrolling.
struct MotionEnvironment {
  // The desktop's reduce-motion setting, read at every call; absent means motion is allowed.
  std::function<bool()> reduceMotion;
  // Emitted when a window stops being the active one (another window or application took the
  // keyboard): a held scroll key can no longer be released there. Must outlive the motion.
  sigc::signal<void()>* resignActive = nullptr;
};

// The keyboard scrolling and editor follow of the rendered pane, for the note it shows. The
// follow state and the line indexes are the shown note's render instance's; the instance is
// held weakly and every operation does nothing without it or without a scroll view. A new note
// stops the motion of the previous one. Main thread only.
class NoteScrollMotion {
 public:
  // Delay after the last key repeat after which a held key counts as released (a lost key-up).
  static constexpr double holdReleaseDelay = 0.3;
  // Pause between two looks for a followed line's anchor.
  static constexpr double followWatchdogInterval = 0.048;
  static constexpr int followWatchdogAttempts = 4;

  explicit NoteScrollMotion(MotionEnvironment environment);
  ~NoteScrollMotion();
  NoteScrollMotion(const NoteScrollMotion&) = delete;
  NoteScrollMotion& operator=(const NoteScrollMotion&) = delete;

  // The note shown; its follow continues through this motion from now on.
  void setInstance(std::weak_ptr<NoteRenderInstance> instance);
  // The pane's current scroll view and layout; an empty pane stops everything.
  void setPane(MotionPane pane);

  [[nodiscard]] HotkeyScrollAnimator& scrollAnimator() { return animator_; }
  // The desktop's reduce-motion setting, read now.
  [[nodiscard]] bool reduceMotion() const;

  // ---- Keyboard scrolling
  void bindScrollAnimator();
  // One keyboard step of `delta` points (positive scrolls down); a key repeat while a held key
  // glides only keeps the glide going.
  void hotkeyScroll(double delta);
  // A scroll key went down and is held.
  void hotkeyHoldGlide(int direction);
  // The held scroll key went up.
  void scrollKeyReleased();
  void releaseHoldGlide();
  // Animated scroll to `y` (a jump under reduce motion).
  void glideScroll(double y);
  // Immediate scroll to `y`, clamped to the content.
  void scrollToOffset(double y);

  // ---- Editor follow
  [[nodiscard]] double firstSectionTop(double fallback) const;
  [[nodiscard]] std::optional<double> offsetForLine(int64_t line) const;
  [[nodiscard]] LineClamp renderedLineForEditorLine(int64_t line, double proposed) const;
  // Whether `line` is a blank plain-text item of the shown note's last rebuild: it is not drawn
  // and publishes no anchor, and is placed between its drawn neighbours by line number.
  [[nodiscard]] bool isBlankLine(int64_t line) const;
  [[nodiscard]] std::optional<double> followTargetOffset(double y, double fontSize, double fraction,
                                                         double fallbackInset) const;
  // The pane published `line`'s anchor (generation absent), or the watchdog found it.
  void followAnchorDidArrive(int64_t line, std::optional<int64_t> generation, kf::TextView reason);
  // Looks for the line's anchor again 48 ms from now, up to the fourth attempt.
  void scheduleFollowWatchdog(int64_t line, int64_t generation, int attempt);
  void followWatchdogAttempt(int64_t line, int64_t generation, int attempt);
  // Glides to the line when its follow still leads. A glide in progress is not interrupted:
  // the follow is made once that glide settles.
  void performFollow(int64_t line, int64_t generation);
  // Why the last waiting follow went on ("publish", "watchdog-attempt-2"...), for diagnostics.
  [[nodiscard]] const kf::Text& lastFollowReason() const { return lastFollowReason_; }

 private:
  struct Alive {};
  // A follow that came while a glide ran, made when the glide settles.
  struct OwedFollow {
    int64_t line = 0;
    int64_t generation = 0;
  };

  [[nodiscard]] std::shared_ptr<ScrollViewport> viewport() const { return pane_.viewport.lock(); }
  void installHoldGlideResignObservers();
  void scheduleHoldRelease();

  MotionEnvironment environment_;
  MotionPane pane_;
  std::weak_ptr<NoteRenderInstance> instance_;
  HotkeyScrollAnimator animator_;
  kf::Debouncer glideReleaseDebouncer_{holdReleaseDelay};
  sigc::connection holdGlideResignObserver_;
  kf::Text lastFollowReason_;
  std::optional<OwedFollow> owedFollow_;
  // Tasks and callbacks hold this weakly.
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};

}  // namespace kestrow::rendered
