/*
 * Moves keyboard focus in steps posted to the main loop, each of which checks again that it is
 * still wanted. A request gets a fresh token and posts one step; that step gives up when the
 * window's state or a claim forbids it, focuses the editor directly, or starts a longer exchange
 * with the registered replacement view. In that exchange the view's flag is turned off, turned on
 * a turn later and checked a turn after that, with one retry. Tokens come from one rising counter,
 * so comparing them is enough to tell a stale step, registration or generation from the current
 * one.
 */
#include "app/editor/pane/EditorFocusCoordinator.h"

#include <string>
#include <utility>

#include "platform/base/Defaults.h"
#include "platform/base/Exec.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

bool diagnosticsDefault() {
  static const bool enabled =
      kf::Defaults::standard().storedBool("KestrowFocusDiagnostics").value_or(false);
  return enabled;
}

const kf::Logger& focusLog() {
  static const kf::Logger log("EditorFocus");
  return log;
}

}  // namespace

std::string_view EditorFocusCoordinator::rawValue(Destination destination) {
  switch (destination) {
    case Destination::editor:
      return "editor";
    case Destination::browseNotes:
      return "browseNotes";
    case Destination::mediaBrowser:
      return "mediaBrowser";
    case Destination::settings:
      return "settings";
  }
  // Reached only with a value outside the enumerators.
  return "editor";
}

std::optional<EditorFocusCoordinator::Destination> EditorFocusCoordinator::destinationFromRawValue(
    std::string_view raw) {
  // The names are kept in `rawValue` alone, but a new destination must also be added to this list,
  // or its raw value would give none.
  for (const auto destination : {Destination::editor, Destination::browseNotes,
                                 Destination::mediaBrowser, Destination::settings}) {
    if (rawValue(destination) == raw) return destination;
  }
  return std::nullopt;
}

std::string_view EditorFocusCoordinator::name(Reason reason) {
  switch (reason) {
    case Reason::remount:
      return "remount";
    case Reason::windowBecameKey:
      return "windowBecameKey";
    case Reason::appBecameActive:
      return "appBecameActive";
    case Reason::claimReleased:
      return "claimReleased";
    case Reason::destinationMounted:
      return "destinationMounted";
    case Reason::destinationRetry:
      return "destinationRetry";
    case Reason::popoverClosed:
      return "popoverClosed";
    case Reason::barClosed:
      return "barClosed";
  }
  return "remount";
}

std::shared_ptr<EditorFocusCoordinator> EditorFocusCoordinator::create(
    std::weak_ptr<FocusPort> window, std::optional<bool> diagnosticsEnabled) {
  // The constructor is private, which rules out make_shared. The object must be owned by a
  // shared_ptr, because `post` relies on weak_from_this and would drop every step without one.
  return std::shared_ptr<EditorFocusCoordinator>(new EditorFocusCoordinator(
      std::move(window), diagnosticsEnabled.value_or(diagnosticsDefault())));
}

EditorFocusCoordinator::EditorFocusCoordinator(std::weak_ptr<FocusPort> window,
                                               bool diagnosticsEnabled)
    : window_(std::move(window)), diagnosticsEnabled_(diagnosticsEnabled) {}

// A request that is still waiting stays current and will now be applied to this editor. Steps
// under way for a replacement view stop, because their target is no longer registered.
void EditorFocusCoordinator::attachEditor(std::weak_ptr<FocusableEditor> editor) {
  kf::assertMain();
  editor_ = std::move(editor);
  destination_ = Destination::editor;
  focusedDestination_.reset();
  focusedGeneration_.reset();
  replacementTarget_.reset();
}

void EditorFocusCoordinator::post(std::function<void(EditorFocusCoordinator&)> step) {
  kf::postToMain([weak = weak_from_this(), step = std::move(step)] {
    if (const auto self = weak.lock()) step(*self);
  });
}

// Only the newest request takes effect. If two are made in one turn with tokens 5 and 6, the step
// for 5 finds 6 stored and returns, and the step for 6 runs.
void EditorFocusCoordinator::requestFocus(Reason reason) {
  kf::assertMain();
  const Token request = newToken();
  focusRequest_ = request;
  post([request, reason](EditorFocusCoordinator& self) { self.applyIfCurrent(request, reason); });
}

void EditorFocusCoordinator::applyIfCurrent(Token request, Reason reason) {
  if (focusRequest_ != request) return;
  apply(request, reason);
}

EditorFocusCoordinator::Token EditorFocusCoordinator::claim() {
  kf::assertMain();
  const Token token = newToken();
  claims_.insert(token);
  // With no request stored, no waiting step's token can match, so those steps end without touching
  // the focus.
  focusRequest_.reset();
  focusedDestination_.reset();
  focusedGeneration_.reset();
  return token;
}

void EditorFocusCoordinator::releaseClaim(Token token) {
  kf::assertMain();
  claims_.erase(token);
  // Focus returns only with the last claim: with 3 and 4 held, releasing 3 changes nothing visible
  // and releasing 4 requests focus. A token that isn't held erases nothing, yet still leads to a
  // request when no claim is left.
  if (claims_.empty()) requestFocus(Reason::claimReleased);
}

EditorFocusCoordinator::Token EditorFocusCoordinator::registerReplacementTarget(
    Destination destination, std::function<void(bool)> setFocused, std::function<bool()> isFocused,
    std::function<void(Token)> setFocusGeneration, std::function<Token()> focusGeneration) {
  kf::assertMain();
  const Token token = newToken();
  destination_ = destination;
  focusedDestination_.reset();
  focusedGeneration_.reset();
  // The previous target is overwritten without a call to its `setFocused`. Its token stops
  // matching, which also ends any steps still posted for it.
  replacementTarget_ = ReplacementTarget{.token = token,
                                         .destination = destination,
                                         .setFocused = std::move(setFocused),
                                         .isFocused = std::move(isFocused),
                                         .setFocusGeneration = std::move(setFocusGeneration),
                                         .focusGeneration = std::move(focusGeneration)};
  requestFocus(Reason::destinationMounted);
  return token;
}

void EditorFocusCoordinator::releaseReplacementTarget(Token token) {
  kf::assertMain();
  // Views may be released in any order. If target 7 was replaced by target 9, a late release of 7
  // does nothing and 9 keeps the focus.
  if (!replacementTarget_ || replacementTarget_->token != token) return;
  // The target is moved out before its callback runs, so a call back into this object finds no
  // registration and can't destroy the function being executed.
  const auto target = std::move(*replacementTarget_);
  replacementTarget_.reset();
  if (target.setFocused) target.setFocused(false);
  destination_ = Destination::editor;
  focusedDestination_.reset();
  focusedGeneration_.reset();
  requestFocus(Reason::remount);
}

// Only records what the view reports; the comparison with the issued generation happens later, in
// `verifyReplacementFocus`.
void EditorFocusCoordinator::syncFocusedMarker(std::optional<FocusMarker> marker) {
  kf::assertMain();
  if (marker) {
    focusedDestination_ = marker->destination;
    focusedGeneration_ = marker->generation;
  } else {
    focusedDestination_.reset();
    focusedGeneration_.reset();
  }
}

// The checks for an inactive window, claims, a text field and a popover come before the choice of
// destination, so they hold for the editor and the replacement views alike. A skipped request
// isn't tried again by itself; another event has to request focus.
void EditorFocusCoordinator::apply(Token request, Reason reason) {
  const auto window = window_.lock();
  if (!window) return;
  const bool isKey = window->isKeyWindow();
  if (!isKey || !claims_.empty()) {
    logDiagnostic(reason, "skip: policy (key=" + std::string(isKey ? "true" : "false") +
                              " claims=" + std::to_string(claims_.size()) + ")");
    return;
  }
  if (window->fieldEditorOwnsFocus()) {
    logDiagnostic(reason, "skip: field editor owns focus");
    return;
  }
  if (window->popoverOwnsFocus()) {
    logDiagnostic(reason, "skip: popover owns focus");
    return;
  }
  if (destination_ != Destination::editor) {
    focusReplacementTarget(request, reason);
    return;
  }
  const auto editor = editor_.lock();
  if (!editor) return;
  if (!editor->isInWindow()) {
    logDiagnostic(reason, "skip: editor not in window");
    return;
  }
  // Focus that is already inside the editor is left where it is.
  if (editor->ownsFocus()) return;
  logDiagnostic(reason, "makeFirstResponder(editor)");
  editor->takeFocus();
}

// Starts an attempt: the recorded marker is forgotten, the view learns its new generation, and
// only then is its flag turned off. Verification can't succeed until the view publishes a marker
// with this generation.
EditorFocusCoordinator::Token EditorFocusCoordinator::issueGeneration(
    const ReplacementTarget& target) {
  const Token generation = newToken();
  focusedDestination_.reset();
  focusedGeneration_.reset();
  if (target.setFocusGeneration) target.setFocusGeneration(generation);
  if (target.setFocused) target.setFocused(false);
  return generation;
}

void EditorFocusCoordinator::focusReplacementTarget(Token request, Reason reason) {
  if (!replacementTarget_ || replacementTarget_->destination != destination_) {
    logDiagnostic(reason, "skip: " + std::string(rawValue(destination_)) + " target not mounted");
    return;
  }
  // A copy, because the posted steps may run after the registration has been replaced. The copied
  // token is what shows them that this happened.
  const ReplacementTarget target = *replacementTarget_;
  const Token generation = issueGeneration(target);
  post([request, target, generation](EditorFocusCoordinator& self) {
    self.raiseReplacementFocus(request, target, generation, true);
  });
}

// Repeats the conditions that can change between two turns: a newer request, a lost window, a new
// claim, an opened popover, or another target or destination.
bool EditorFocusCoordinator::stepStillWanted(Token request, const ReplacementTarget& target) const {
  if (focusRequest_ != request) return false;
  const auto window = window_.lock();
  if (!window || !window->isKeyWindow() || !claims_.empty()) return false;
  if (window->popoverOwnsFocus()) return false;
  if (!replacementTarget_ || replacementTarget_->token != target.token) return false;
  return destination_ == target.destination;
}

void EditorFocusCoordinator::raiseReplacementFocus(Token request, const ReplacementTarget& target,
                                                   Token generation, bool retryAllowed) {
  if (!stepStillWanted(request, target)) return;
  // Off in one turn and on in the next: the view applies focus again even when its flag was on.
  if (target.setFocused) target.setFocused(true);
  // Checked one turn later, which gives the view time to take the focus and publish its marker.
  post([request, target, generation, retryAllowed](EditorFocusCoordinator& self) {
    self.verifyReplacementFocus(request, target, generation, retryAllowed);
  });
}

void EditorFocusCoordinator::verifyReplacementFocus(Token request, const ReplacementTarget& target,
                                                    Token generation, bool retryAllowed) {
  if (!stepStillWanted(request, target)) return;
  // The view's flag, the generation it hands back and the published marker must all agree. If
  // generation 12 was issued and a late marker still carries 11, the check fails. A target without
  // `isFocused` or `focusGeneration` never passes, so it uses up the retry and ends in the failure
  // message.
  const bool verified = target.isFocused && target.isFocused() &&
                        focusedDestination_ == destination_ && target.focusGeneration &&
                        target.focusGeneration() == generation && focusedGeneration_ == generation;
  if (verified) return;
  const std::string destination(rawValue(destination_));
  if (!retryAllowed) {
    logDiagnostic(Reason::destinationRetry, "focus verification failed: " + destination);
    return;
  }
  logDiagnostic(Reason::destinationRetry, "retry @FocusState: " + destination);
  // The retry keeps the request token but takes a new generation, so a late marker from the first
  // attempt doesn't count. Passing false limits a request to two attempts, at most five posted
  // steps: apply, raise, verify, raise, verify.
  const Token fresh = issueGeneration(target);
  post([request, target, fresh](EditorFocusCoordinator& self) {
    self.raiseReplacementFocus(request, target, fresh, false);
  });
}

void EditorFocusCoordinator::logDiagnostic(Reason reason, std::string_view message) const {
  if (!diagnosticsEnabled_) return;
  focusLog().debug("{}: {}", kf::pub(std::string(name(reason))), kf::pub(std::string(message)));
}

}  // namespace kestrow::editor
