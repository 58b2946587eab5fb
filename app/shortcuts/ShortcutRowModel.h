#pragma once

#include <list>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/KeyCombo.h"
#include "app/shortcuts/KeyLayout.h"
#include "app/shortcuts/KeyRecorderField.h"
#include "app/shortcuts/ShortcutStore.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Text.h"

namespace kestrow::shortcuts {

// The system-wide hot keys of the two capture actions, as a shortcut row sees them. Main
// thread.
class GlobalHotKeyPort {
 public:
  virtual ~GlobalHotKeyPort() = default;
  // Whether this desktop lets the application hold keys for the whole desktop at all.
  [[nodiscard]] virtual bool isAvailable() const = 0;
  // Makes `combo` the action's hot key, the store already holding it as the action's binding;
  // true when the hot key is active. A failure leaves the action without a hot key.
  virtual bool registerHotKey(AppAction action, KeyCombo combo) = 0;
  virtual void unregister(AppAction action) = 0;
  [[nodiscard]] virtual bool isRegistered(AppAction action) const = 0;
  // Emitted with an action whose hot key the desktop refused after first taking it (the
  // desktop portal answers later); the action then has no hot key.
  [[nodiscard]] virtual sigc::signal<void(AppAction)>& hotKeyRefused() = 0;
};

// The one further line a row shows under its recorder, the first that applies.
enum class ShortcutRowLine {
  none,
  // "Already used by …" or "Reserved by …", with the buttons to settle it.
  pendingConflict,
  // "Already used by …": the store's conflicts of the action's current binding.
  standingConflict,
  // "Global shortcuts are not available on this desktop."
  globalUnavailable,
  // "Shortcut unavailable. Another app may be using it."
  registrationFailed,
  // "Default … Assign a shortcut?", with "Dismiss".
  upgradeClear,
};

// One action of the shortcuts panel: what a recorded combination does (written at once, or
// held while it collides with another action or a reserved shortcut until the user settles
// it), the global hot key of the capture actions, and the texts of the row. Borrows `store`
// and `hotKeys` (may be null: no hot keys), which outlive it. Main thread.
class ShortcutRowModel {
 public:
  // How long a refused hot key's line stays.
  static constexpr double registrationFailureSeconds = 5;

  ShortcutRowModel(AppAction action, ShortcutStore& store, GlobalHotKeyPort* hotKeys);
  ~ShortcutRowModel();
  ShortcutRowModel(const ShortcutRowModel&) = delete;
  ShortcutRowModel& operator=(const ShortcutRowModel&) = delete;

  [[nodiscard]] AppAction action() const { return action_; }
  [[nodiscard]] std::optional<KeyCombo> binding() const { return store_.effectiveBinding(action_); }

  // The other owners the action's binding collides with (the panel's conflict map).
  void setStandingConflicts(std::vector<ShortcutOwner> owners);
  [[nodiscard]] const std::vector<ShortcutOwner>& standingConflicts() const {
    return standingConflicts_;
  }

  [[nodiscard]] bool registrationFailed() const { return registrationFailed_; }
  [[nodiscard]] const std::optional<KeyCombo>& pendingCombo() const { return pendingCombo_; }
  [[nodiscard]] const std::optional<AppAction>& conflictingAction() const {
    return conflictingAction_;
  }
  [[nodiscard]] const std::optional<std::string>& reservedConflictName() const {
    return reservedConflictName_;
  }
  [[nodiscard]] bool hasPendingConflict() const {
    return conflictingAction_.has_value() || reservedConflictName_.has_value();
  }
  [[nodiscard]] bool hasAnyConflict() const {
    return hasPendingConflict() || !standingConflicts_.empty();
  }
  // The recorder is outlined in the failure colour.
  [[nodiscard]] bool isOutlined() const { return registrationFailed_ || hasAnyConflict(); }
  // A capture action on a desktop without global hot keys cannot be recorded.
  [[nodiscard]] bool isRecordable() const;
  [[nodiscard]] KeyRequirement keyRequirement() const;

  // The recorder's report: a combination, or nullopt after Escape (explicitly no shortcut).
  void handleRecorded(std::optional<KeyCombo> combo);
  // Writes `combo` and, for a capture action, makes it the hot key.
  void commitCombo(KeyCombo combo);
  // "Reassign" or "Use Anyway".
  void confirmPending();
  void cancelPending();
  // Each time the row comes on screen, and when the desktop refuses the action's hot key after
  // the fact: a capture action with a binding but no hot key shows the failure line (no timer).
  void refreshRegistrationStatus();
  void dismissUpgradeClear();

  [[nodiscard]] ShortcutRowLine line() const;
  // Whether the pending conflict may be confirmed: a reserved shortcut is never bound to a
  // capture action, so only "Cancel" is offered there.
  [[nodiscard]] bool offersConfirm() const;
  // "Use Anyway" for a reserved shortcut, else "Reassign".
  [[nodiscard]] kf::Text confirmLabel() const;
  [[nodiscard]] kf::Text pendingConflictText() const;
  [[nodiscard]] kf::Text standingConflictText() const;
  // Empty when the action has no upgrade clear.
  [[nodiscard]] kf::Text upgradeClearText(const KeyLayout& layout = currentKeyLayout()) const;
  [[nodiscard]] static kf::Text registrationFailedText();
  [[nodiscard]] static kf::Text globalUnavailableText();

  // Emitted after every change of the row's own state.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  void clearPending();
  void setRegistrationFailed(bool failed);
  void hotKeyRefused(AppAction action);
  [[nodiscard]] bool isGlobalUnavailable() const;

  AppAction action_;
  ShortcutStore& store_;
  GlobalHotKeyPort* hotKeys_;
  std::vector<ShortcutOwner> standingConflicts_;
  bool registrationFailed_ = false;
  std::optional<KeyCombo> pendingCombo_;
  std::optional<AppAction> conflictingAction_;
  std::optional<std::string> reservedConflictName_;
  // One per refused hot key, each clearing the line when it fires; dropped with the row.
  std::list<kf::MainTimer> failureResets_;
  sigc::connection refusals_;
  sigc::signal<void()> changed_;
};

// How the row names an owner: an action by its title, a reserved or built-in key by its name.
[[nodiscard]] kf::Text ownerName(const ShortcutOwner& owner);

}  // namespace kestrow::shortcuts
