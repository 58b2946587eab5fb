/*
 * Turns scroll keys and editor follows into motion of the rendered pane, all of it through one
 * shared animator. Key steps and held keys bind the animator to the current pane and then drive
 * it, while a follow finds the line's y, computes a target offset and glides there if the move is
 * large enough. A follow is identified by line and generation, which are checked again whenever
 * delayed work resumes, so an outdated one ends quietly. A follow that meets a running spring
 * glide is remembered and made after the glide settles.
 */
#include "app/rendered/motion/NoteScrollMotion.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"

namespace kestrow::rendered {

NoteScrollMotion::NoteScrollMotion(MotionEnvironment environment)
    : environment_(std::move(environment)) {}

NoteScrollMotion::~NoteScrollMotion() {
  kf::assertMain();
  // This slot captures a bare `this` without the `alive_` check the other callbacks make, so it
  // must be disconnected before the object goes.
  holdGlideResignObserver_.disconnect();
  glideReleaseDebouncer_.cancel();
  if (const auto instance = instance_.lock()) instance->continueFollow = nullptr;
}

void NoteScrollMotion::setInstance(std::weak_ptr<NoteRenderInstance> instance) {
  kf::assertMain();
  const auto previous = instance_.lock();
  const auto next = instance.lock();
  // Setting the same note again must not disturb a glide or an owed follow; two expired or empty
  // instances also count as the same.
  if (previous == next) return;
  // The motion of one note never carries over into the next one.
  glideReleaseDebouncer_.cancel();
  // Dropped before the stop, because stopping a running glide calls `onSettle`, which would
  // otherwise schedule the previous note's follow.
  owedFollow_.reset();
  animator_.stop();
  if (previous) previous->continueFollow = nullptr;
  instance_ = std::move(instance);
  if (!next) return;
  next->continueFollow = [weak = std::weak_ptr<Alive>(alive_), this,
                          shown = std::weak_ptr<NoteRenderInstance>(next)](const kf::Text&) {
    if (!weak.lock()) return;
    const auto current = instance_.lock();
    // The callback acts only while the note it was installed for is still the one shown, so a copy
    // kept elsewhere cannot move another note's pane.
    if (!current || current != shown.lock() || !current->activeFollowLine) return;
    performFollow(*current->activeFollowLine, current->activeFollowGeneration);
  };
}

void NoteScrollMotion::setPane(MotionPane pane) {
  kf::assertMain();
  pane_ = std::move(pane);
  // The new pane is already in place here, so a glide stopped by this call reports its settling to
  // the new pane's `glideSettled`.
  if (!viewport()) animator_.stop();
}

bool NoteScrollMotion::reduceMotion() const {
  return environment_.reduceMotion && environment_.reduceMotion();
}

// Run before each animated scroll, so that a pane or note replaced since the last one takes
// effect. If the clock has changed, `bind` stops the running glide while the earlier `onSettle` is
// still installed.
void NoteScrollMotion::bindScrollAnimator() {
  animator_.bind({.viewport = pane_.viewport,
                  .clock = pane_.clock,
                  .liveScrollGate = [weak = instance_]() -> LiveScrollGate* {
                    const auto instance = weak.lock();
                    return instance ? instance->scrollViewGate.get() : nullptr;
                  }});
  const std::weak_ptr<Alive> weak = alive_;
  animator_.onSettle = [weak, this] {
    if (!weak.lock()) return;
    if (pane_.glideSettled) pane_.glideSettled();
    // Not from inside the glide's last frame: the follow starts a glide of its own.
    if (const auto owed = std::exchange(owedFollow_, std::nullopt)) {
      // By the time the task runs another glide may have started; `performFollow` then simply owes
      // the follow again.
      kf::spawnMain(weak, [this, owed = *owed]() -> kf::Task<void> {
        performFollow(owed.line, owed.generation);
        co_return;
      });
    }
  };
  if (!pane_.installGlideProviders) return;
  // The layout may keep these providers longer than this object lives; they then answer "not
  // animating" and direction 0.
  pane_.installGlideProviders(
      {.glideAnimating = [weak, this] { return weak.lock() && animator_.isClockRunning(); },
       .glideDirection = [weak, this] { return weak.lock() ? animator_.glideDirection() : 0; }});
}

void NoteScrollMotion::hotkeyScroll(double delta) {
  kf::assertMain();
  const auto view = viewport();
  if (!view) return;
  // The reader's own scroll: a follow waiting for a glide to settle is not made after it.
  owedFollow_.reset();
  bindScrollAnimator();
  if (reduceMotion()) {
    // Motion may have been reduced in the middle of a glide, so the glide is ended before the
    // jump; otherwise its next frame would go on moving the view.
    animator_.stop();
    scrollToOffset(view->offset() + delta);
  } else if (animator_.isHoldGliding()) {
    // A key repeat of the held key: the glide goes on, and ends by itself once repeats stop.
    scheduleHoldRelease();
  } else {
    animator_.scrollBy(delta);
  }
}

void NoteScrollMotion::hotkeyHoldGlide(int direction) {
  kf::assertMain();
  // Under reduced motion a held key starts no glide, which leaves its repeats to `hotkeyScroll`,
  // where each one jumps by its delta.
  if (direction == 0 || !viewport() || reduceMotion()) return;
  owedFollow_.reset();
  bindScrollAnimator();
  installHoldGlideResignObservers();
  animator_.beginHoldGlide(direction);
  // The release is armed at once, so a hold without any repeat or key-up still brakes after 0.3
  // seconds.
  scheduleHoldRelease();
}

void NoteScrollMotion::scheduleHoldRelease() {
  glideReleaseDebouncer_.schedule([weak = std::weak_ptr<Alive>(alive_), this] {
    if (weak.lock()) releaseHoldGlide();
  });
}

void NoteScrollMotion::scrollKeyReleased() {
  kf::assertMain();
  glideReleaseDebouncer_.cancel();
  releaseHoldGlide();
}

// Braking takes further frames, and until the animator stops it still counts as hold gliding, so
// follows that arrive meanwhile are dropped too.
void NoteScrollMotion::releaseHoldGlide() { animator_.releaseHoldGlide(); }

void NoteScrollMotion::installHoldGlideResignObservers() {
  // Connected on the first hold and then kept, so repeated holds do not add further slots.
  if (holdGlideResignObserver_.connected() || !environment_.resignActive) return;
  holdGlideResignObserver_ = environment_.resignActive->connect([this] {
    kf::assertMain();
    scrollKeyReleased();
  });
}

void NoteScrollMotion::glideScroll(double y) {
  kf::assertMain();
  if (!viewport()) return;
  bindScrollAnimator();
  // A provider left in place would overwrite the new target on the next spring frame.
  animator_.targetProvider = nullptr;
  if (reduceMotion()) {
    animator_.stop();
    scrollToOffset(y);
  } else {
    animator_.glideTo(y);
  }
}

void NoteScrollMotion::scrollToOffset(double y) {
  const auto view = viewport();
  if (!view) return;
  view->scrollTo(std::clamp(y, 0.0, maximumOffset(*view)));
}

double NoteScrollMotion::firstSectionTop(double fallback) const {
  if (!viewport() || !pane_.firstSectionTop) return fallback;
  return pane_.firstSectionTop().value_or(fallback);
}

std::optional<double> NoteScrollMotion::offsetForLine(int64_t line) const {
  if (!pane_.offsetForLine) return std::nullopt;
  return pane_.offsetForLine(line);
}

LineClamp NoteScrollMotion::renderedLineForEditorLine(int64_t line, double proposed) const {
  const auto instance = instance_.lock();
  if (!instance) {
    // Without a note the estimate passes through with `clamped` false and the default outcome
    // `noAnchors`.
    return {.position = proposed, .proposed = proposed, .finalPosition = proposed};
  }
  // The namespace is needed because the member of the same name hides the free function. The
  // indexes are passed by reference, and the local `instance` keeps them alive during the call.
  return rendered::renderedLineForEditorLine(
      {.anchorFrames = instance->anchorFrames,
       .renderedLineOrderIndex = instance->renderedLineOrderIndex,
       .multiplyRenderedLines = instance->multiplyRenderedLines,
       .isBlankLine = [this](int64_t candidate) { return isBlankLine(candidate); }},
      line, proposed);
}

bool NoteScrollMotion::isBlankLine(int64_t line) const {
  const auto instance = instance_.lock();
  if (!instance || !instance->lastNodes) return false;
  const auto& nodes = *instance->lastNodes;
  // Scans the nodes linearly; the clamp asks only for a line that has no rendering order, so at
  // most once per call.
  return std::any_of(nodes.begin(), nodes.end(), [line](const ItemNodePtr& node) {
    return node->lineNumber() == line && node->type() == markup::ItemType::plainText &&
           node->contentRawText().empty();
  });
}

std::optional<double> NoteScrollMotion::followTargetOffset(double y, double fontSize,
                                                           double fraction,
                                                           double fallbackInset) const {
  const auto view = viewport();
  if (!view) return std::nullopt;
  return rendered::followTargetOffset({.viewportHeight = view->viewportHeight(),
                                       .documentHeight = view->documentHeight(),
                                       .offset = view->offset(),
                                       .firstSectionTop = firstSectionTop(fallbackInset)},
                                      y, fontSize, fraction);
}

void NoteScrollMotion::followAnchorDidArrive(int64_t line, std::optional<int64_t> generation,
                                             kf::TextView reason) {
  kf::assertMain();
  const auto instance = instance_.lock();
  if (!instance || instance->activeFollowLine != line || !instance->followAwaitingAnchor) return;
  if (generation && *generation != instance->activeFollowGeneration) return;
  // Cleared before the task is spawned, so a second publication of the same anchor or a later
  // watchdog look does not start another follow.
  instance->followAwaitingAnchor = false;
  lastFollowReason_ = kf::Text(reason);
  // The generation is fixed now: if a newer follow takes over before the task runs,
  // `performFollow` sees the mismatch and does nothing.
  const int64_t followed = generation.value_or(instance->activeFollowGeneration);
  kf::spawnMain(std::weak_ptr<Alive>(alive_), [this, line, followed]() -> kf::Task<void> {
    performFollow(line, followed);
    co_return;
  });
}

void NoteScrollMotion::scheduleFollowWatchdog(int64_t line, int64_t generation, int attempt) {
  kf::spawnMain(std::weak_ptr<Alive>(alive_),
                [this, line, generation, attempt]() -> kf::Task<void> {
                  // A cancelled sleep counts as elapsed.
                  [[maybe_unused]] const bool slept = co_await kf::sleepFor(followWatchdogInterval);
                  followWatchdogAttempt(line, generation, attempt);
                });
}

void NoteScrollMotion::followWatchdogAttempt(int64_t line, int64_t generation, int attempt) {
  kf::assertMain();
  const auto instance = instance_.lock();
  // Ends the chain of looks once the anchor has arrived or another follow has replaced this one.
  if (!instance || instance->activeFollowLine != line ||
      instance->activeFollowGeneration != generation || !instance->followAwaitingAnchor) {
    return;
  }
  if (instance->anchorFrames.contains(line)) {
    followAnchorDidArrive(line, generation,
                          kf::Text(u"watchdog-attempt-") + kf::toUtf16(std::to_string(attempt)));
  } else if (attempt >= followWatchdogAttempts) {
    // Giving up also means that an anchor published later no longer triggers this follow. Starting
    // from attempt 1, the looks come after about 48, 96, 144 and 192 ms.
    instance->followAwaitingAnchor = false;
  } else {
    scheduleFollowWatchdog(line, generation, attempt + 1);
  }
}

void NoteScrollMotion::performFollow(int64_t line, int64_t generation) {
  kf::assertMain();
  const auto instance = instance_.lock();
  const auto view = viewport();
  if (!instance || !view || instance->activeFollowLine != line ||
      instance->activeFollowGeneration != generation) {
    return;
  }
  if (animator_.isClockRunning()) {
    // A held scroll key is the reader's own scroll: the line is not brought back after it.
    if (!animator_.isHoldGliding()) {
      // Only the latest follow is kept; a newer one replaces the one already waiting.
      owedFollow_ = OwedFollow{.line = line, .generation = generation};
    }
    return;
  }
  const double fontSize = instance->activeFollowFontSize;
  const double fraction = instance->activeFollowFraction;
  const double inset = instance->activeFollowFallbackInset;

  std::optional<double> y;
  if (const auto anchor = instance->anchorFrames.find(line);
      anchor != instance->anchorFrames.end()) {
    // A published anchor is used as it is; only estimates are held between the neighbours.
    y = anchor->second;
  } else {
    // The laid-out position is preferred, and the estimate from the sections is asked for only
    // when the layout has none. With neither, the pane stays where it is.
    std::optional<double> estimate = offsetForLine(line);
    if (!estimate && pane_.estimateLine) {
      estimate = pane_.estimateLine({.fontSize = fontSize,
                                     .firstSectionTop = firstSectionTop(inset),
                                     .mediaMaxHeight = instance->activeFollowMediaMaxHeight,
                                     .line = line,
                                     .sectionHeadingLine = instance->sectionHeadingLine(line)});
    }
    if (!estimate) return;
    y = renderedLineForEditorLine(line, *estimate).position;
  }
  const auto target = followTargetOffset(*y, fontSize, fraction, inset);
  if (!target) return;
  // At font size 15, going from offset 100 to 110 is skipped, while 100 to 112 starts a glide, or
  // a jump under reduced motion.
  if (isFollowMoveWorthwhile(view->offset(), *target, fontSize)) glideScroll(*target);
}

}  // namespace kestrow::rendered
