#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kestrow::editor {

// The window as the focus coordinator sees it (on GTK: the window is active, its focus widget
// is an editable text field).
class FocusPort {
 public:
  virtual ~FocusPort() = default;
  [[nodiscard]] virtual bool isKeyWindow() const = 0;
  // A text field is being edited: it is never displaced.
  [[nodiscard]] virtual bool fieldEditorOwnsFocus() const = 0;
  // An open popover (a menu of the menu bar, a context menu) holds the keyboard: taking the focus
  // from it would leave the menu shown with no key reaching it.
  [[nodiscard]] virtual bool popoverOwnsFocus() const = 0;
};

// The editor page's view as the coordinator sees it.
class FocusableEditor {
 public:
  virtual ~FocusableEditor() = default;
  // The view is placed in the coordinator's window and shown there.
  [[nodiscard]] virtual bool isInWindow() const = 0;
  // The window's focus is the view or inside it.
  [[nodiscard]] virtual bool ownsFocus() const = 0;
  virtual void takeFocus() = 0;
};

// Decides where keyboard focus goes in one main window: to the editor page, or to the full-window
// view that takes the editor's place (note browser, media browser, settings). Those views own a
// focus flag the coordinator drives and then checks against the marker of the destination that
// really holds focus, retrying once. Overlays (find bar, palette, switcher) hold claims that keep
// the coordinator from moving focus while they are shown.
//
// Deferred steps are posted to the main loop one turn at a time and hold the coordinator weakly;
// a newer request or a claim drops a waiting one. Made with `create`; main thread only.
class EditorFocusCoordinator : public std::enable_shared_from_this<EditorFocusCoordinator> {
 public:
  enum class Destination { editor, browseNotes, mediaBrowser, settings };
  enum class Reason {
    remount,
    windowBecameKey,
    appBecameActive,
    claimReleased,
    destinationMounted,
    destinationRetry,
    popoverClosed,
    barClosed
  };
  // Identifies requests, claims, registrations and focus generations; never 0.
  using Token = uint64_t;

  struct ReplacementTarget {
    Token token = 0;
    Destination destination = Destination::editor;
    std::function<void(bool)> setFocused;
    std::function<bool()> isFocused;
    std::function<void(Token)> setFocusGeneration;
    std::function<Token()> focusGeneration;
  };

  // What the view holding focus publishes: which destination, and the generation it was given.
  struct FocusMarker {
    Destination destination = Destination::editor;
    Token generation = 0;
    bool operator==(const FocusMarker&) const = default;
  };

  // `window` is held weakly. Diagnostics: none reads the user default "KestrowFocusDiagnostics"
  // once per process.
  [[nodiscard]] static std::shared_ptr<EditorFocusCoordinator> create(
      std::weak_ptr<FocusPort> window, std::optional<bool> diagnosticsEnabled = std::nullopt);

  // The editor view moved into the window: it becomes the destination again and any registered
  // target is dropped (without being told). Callers follow it with requestFocus(remount).
  void attachEditor(std::weak_ptr<FocusableEditor> editor);
  void requestFocus(Reason reason);
  [[nodiscard]] Token claim();
  void releaseClaim(Token token);
  // Mounts a full-window destination: replaces any previous target (the newest registration
  // wins) and requests focus for it. Returns the registration token.
  Token registerReplacementTarget(Destination destination, std::function<void(bool)> setFocused,
                                  std::function<bool()> isFocused,
                                  std::function<void(Token)> setFocusGeneration,
                                  std::function<Token()> focusGeneration);
  // Only the current registration's token has an effect.
  void releaseReplacementTarget(Token token);
  // The marker of the view that holds focus now, or none.
  void syncFocusedMarker(std::optional<FocusMarker> marker);

  [[nodiscard]] Destination destination() const { return destination_; }
  [[nodiscard]] const std::set<Token>& claims() const { return claims_; }
  // The newest request's token; kept after it ran, cleared by a claim.
  [[nodiscard]] std::optional<Token> focusRequest() const { return focusRequest_; }

  [[nodiscard]] static std::string_view rawValue(Destination destination);
  [[nodiscard]] static std::optional<Destination> destinationFromRawValue(std::string_view raw);
  [[nodiscard]] static std::string_view name(Reason reason);

 private:
  EditorFocusCoordinator(std::weak_ptr<FocusPort> window, bool diagnosticsEnabled);
  Token newToken() { return ++lastToken_; }
  void applyIfCurrent(Token request, Reason reason);
  void apply(Token request, Reason reason);
  void focusReplacementTarget(Token request, Reason reason);
  Token issueGeneration(const ReplacementTarget& target);
  [[nodiscard]] bool stepStillWanted(Token request, const ReplacementTarget& target) const;
  void raiseReplacementFocus(Token request, const ReplacementTarget& target, Token generation,
                             bool retryAllowed);
  void verifyReplacementFocus(Token request, const ReplacementTarget& target, Token generation,
                              bool retryAllowed);
  void post(std::function<void(EditorFocusCoordinator&)> step);
  void logDiagnostic(Reason reason, std::string_view message) const;

  std::weak_ptr<FocusPort> window_;
  std::weak_ptr<FocusableEditor> editor_;
  std::optional<ReplacementTarget> replacementTarget_;
  Destination destination_ = Destination::editor;
  std::optional<Destination> focusedDestination_;
  std::optional<Token> focusedGeneration_;
  std::optional<Token> focusRequest_;
  std::set<Token> claims_;
  Token lastToken_ = 0;
  bool diagnosticsEnabled_ = false;
};

}  // namespace kestrow::editor
