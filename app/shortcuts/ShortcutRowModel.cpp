/*
 * Decides what happens to a combination recorded for one action and which line its row shows.
 * handleRecorded either commits the combination through commitCombo or parks it in the pending
 * fields, from which confirmPending commits it and cancelPending drops it. Committing writes the
 * store first and then, for a global action, asks the port for the hot key; a refusal raises a
 * flag that a timer lowers again. The changed signal tells the view to read line() and the texts
 * anew.
 */
#include "app/shortcuts/ShortcutRowModel.h"

#include <utility>
#include <variant>

#include "platform/base/L10n.h"
#include "platform/base/MainThread.h"
#include "platform/base/Overloaded.h"

namespace kestrow::shortcuts {

kf::Text ownerName(const ShortcutOwner& owner) {
  return std::visit(kf::Overloaded{
                        [](AppAction action) { return title(action); },
                        [](const ReservedShortcut& reserved) { return kf::toUtf16(reserved.name); },
                        [](const BuiltInShortcut& builtIn) { return kf::toUtf16(builtIn.name); },
                    },
                    owner);
}

ShortcutRowModel::ShortcutRowModel(AppAction action, ShortcutStore& store,
                                   GlobalHotKeyPort* hotKeys)
    : action_(action), store_(store), hotKeys_(hotKeys) {
  // Other rows never connect; their connection stays empty, and disconnecting it in the destructor
  // does nothing.
  if (hotKeys_ != nullptr && isGlobal(action_)) {
    refusals_ =
        hotKeys_->hotKeyRefused().connect([this](AppAction refused) { hotKeyRefused(refused); });
  }
}

// The port outlives the row and its signal's slot captures `this`, so the slot must be cut before
// the row goes.
ShortcutRowModel::~ShortcutRowModel() { refusals_.disconnect(); }

void ShortcutRowModel::hotKeyRefused(AppAction action) {
  // The port has one signal for all its actions, so each global row also hears of refusals meant
  // for another.
  if (action != action_) return;
  // The key is gone for good, not for a moment: an earlier refusal's reset must not clear the
  // line while the key stays missing.
  failureResets_.clear();
  refreshRegistrationStatus();
}

void ShortcutRowModel::setStandingConflicts(std::vector<ShortcutOwner> owners) {
  // The comparison includes the order of the owners; the same list again emits nothing, so the
  // panel can pass its conflicts on after every change.
  if (owners == standingConflicts_) return;
  standingConflicts_ = std::move(owners);
  changed_.emit();
}

bool ShortcutRowModel::isGlobalUnavailable() const {
  return isGlobal(action_) && (hotKeys_ == nullptr || !hotKeys_->isAvailable());
}

bool ShortcutRowModel::isRecordable() const { return !isGlobalUnavailable(); }

KeyRequirement ShortcutRowModel::keyRequirement() const {
  return isGlobal(action_) ? KeyRequirement::systemWide : KeyRequirement::shortcut;
}

void ShortcutRowModel::clearPending() {
  pendingCombo_.reset();
  conflictingAction_.reset();
  reservedConflictName_.reset();
}

void ShortcutRowModel::setRegistrationFailed(bool failed) {
  if (failed == registrationFailed_) return;
  registrationFailed_ = failed;
  changed_.emit();
}

void ShortcutRowModel::handleRecorded(std::optional<KeyCombo> combo) {
  kf::assertMain();
  clearPending();
  if (!combo) {
    store_.setBinding(std::nullopt, action_);
    registrationFailed_ = false;
    changed_.emit();
    return;
  }
  // Whatever the scopes: any other action holding the combination has to give it up first.
  for (AppAction other : allAppActions()) {
    // `combo` holds a value here, so an action without a binding never matches. The first holder
    // in action order is the one named, though a commit takes the combination from every holder.
    if (other == action_ || store_.effectiveBinding(other) != combo) continue;
    pendingCombo_ = combo;
    conflictingAction_ = other;
    registrationFailed_ = false;
    changed_.emit();
    return;
  }
  // Reached only when no other action holds the combination, so a pending combination has either a
  // conflicting action or a reserved name, never both.
  if (auto reserved = ShortcutStore::reservedShortcutName(*combo)) {
    pendingCombo_ = combo;
    reservedConflictName_ = std::move(reserved);
    registrationFailed_ = false;
    changed_.emit();
    return;
  }
  commitCombo(*combo);
}

void ShortcutRowModel::commitCombo(KeyCombo combo) {
  kf::assertMain();
  // The store comes first because registerHotKey expects it to hold the binding already. A refusal
  // does not undo the write: the action keeps its binding without an active hot key.
  store_.setBinding(combo, action_);
  if (!isGlobal(action_) || isGlobalUnavailable()) {
    registrationFailed_ = false;
    changed_.emit();
    return;
  }
  // `hotKeys_` cannot be null here, as isGlobalUnavailable() above is true for a global action
  // without a port.
  const bool active = hotKeys_->registerHotKey(action_, combo);
  registrationFailed_ = !active;
  changed_.emit();
  if (active) return;
  // Every refusal clears the line on its own, 5 s after it; a later refusal does not extend
  // an earlier one's time.
  failureResets_.remove_if([](const kf::MainTimer& timer) { return !timer.isPending(); });
  // Refusals at 0 s and 3 s set timers for 5 s and 8 s: the first lowers the flag, and the second
  // then finds it down and emits nothing.
  failureResets_.emplace_back(kf::mainLoopNow() + kf::mainLoopDuration(registrationFailureSeconds),
                              [this] { setRegistrationFailed(false); });
}

bool ShortcutRowModel::offersConfirm() const {
  return pendingCombo_.has_value() && !(reservedConflictName_ && isGlobal(action_));
}

void ShortcutRowModel::confirmPending() {
  kf::assertMain();
  if (!offersConfirm()) return;
  // The other action's hot key is released before the commit asks for the same combination, which
  // the desktop would otherwise still see as taken.
  if (conflictingAction_ && isGlobal(*conflictingAction_) && hotKeys_ != nullptr) {
    hotKeys_->unregister(*conflictingAction_);
  }
  // Copied out first, since clearPending empties the optional. No signal is needed here, because
  // commitCombo emits on each of its paths.
  const KeyCombo combo = *pendingCombo_;
  clearPending();
  commitCombo(combo);
}

void ShortcutRowModel::cancelPending() {
  // Nothing has been written while a combination is pending, so dropping the fields is enough to
  // return to the old binding.
  if (!pendingCombo_ && !hasPendingConflict()) return;
  clearPending();
  changed_.emit();
}

void ShortcutRowModel::refreshRegistrationStatus() {
  // Without a binding no hot key is expected, so its absence is no failure. This method only
  // raises the flag; it never lowers it.
  if (!isGlobal(action_) || isGlobalUnavailable() || !binding()) return;
  if (!hotKeys_->isRegistered(action_)) setRegistrationFailed(true);
}

void ShortcutRowModel::dismissUpgradeClear() {
  store_.acknowledgeUpgradeClear(action_);
  changed_.emit();
}

// The order of the tests is the priority. A row with a failed registration and a standing conflict
// shows the conflict, and the failure appears only if its flag is still up once the conflict is
// gone.
ShortcutRowLine ShortcutRowModel::line() const {
  if (hasPendingConflict()) return ShortcutRowLine::pendingConflict;
  if (!standingConflicts_.empty()) return ShortcutRowLine::standingConflict;
  if (isGlobalUnavailable()) return ShortcutRowLine::globalUnavailable;
  if (registrationFailed_) return ShortcutRowLine::registrationFailed;
  if (store_.upgradeClears().contains(action_)) return ShortcutRowLine::upgradeClear;
  return ShortcutRowLine::none;
}

kf::Text ShortcutRowModel::confirmLabel() const {
  if (reservedConflictName_) {
    return kf::tr("Use Anyway", "Shortcut row: bind a combination a system shortcut uses");
  }
  return kf::tr("Reassign", "Shortcut row: move a combination from another command");
}

kf::Text ShortcutRowModel::pendingConflictText() const {
  if (conflictingAction_) return kf::toUtf16("Already used by ") + title(*conflictingAction_);
  if (reservedConflictName_) {
    return kf::toUtf16("Reserved by " + *reservedConflictName_ + " (system shortcut)");
  }
  return {};
}

kf::Text ShortcutRowModel::standingConflictText() const {
  const char* comment = "Shortcut row: the commands or keys that use the same shortcut";
  switch (standingConflicts_.size()) {
    case 0:
      return {};
    case 1:
      return kf::trf("Already used by %@", comment, ownerName(standingConflicts_[0]));
    case 2:
      return kf::trf("Already used by %1$@ and %2$@", comment, ownerName(standingConflicts_[0]),
                     ownerName(standingConflicts_[1]));
    // Starts at three owners, so the count is at least 2 and the plural fits: four owners give the
    // first one's name and "3 others".
    default:
      return kf::trf("Already used by %1$@ and %2$lld others", comment,
                     ownerName(standingConflicts_[0]),
                     static_cast<int64_t>(standingConflicts_.size() - 1));
  }
}

kf::Text ShortcutRowModel::upgradeClearText(const KeyLayout& layout) const {
  const auto clear = store_.upgradeClears().find(action_);
  if (clear == store_.upgradeClears().end()) return {};
  const std::string combo = clear->second.combo.displayString(layout);
  // The wording follows the present holder, not the action recorded at the time of the clear, as
  // the combination may have moved or become free since.
  if (const auto holder = store_.holderOfClearedCombo(action_)) {
    return kf::trf("Default %1$@ is used by %2$@, which you assigned. Assign a shortcut?",
                   "Shortcut row: a cleared default that another command now holds", combo,
                   title(*holder));
  }
  return kf::trf(
      "Default %@ was cleared when it collided with a shortcut you assigned; the key is free "
      "now. Assign a shortcut?",
      "Shortcut row: a cleared default that no command holds any more", combo);
}

kf::Text ShortcutRowModel::registrationFailedText() {
  return kf::tr("Shortcut unavailable. Another app may be using it.",
                "Shortcut row: the desktop refused a global shortcut");
}

kf::Text ShortcutRowModel::globalUnavailableText() {
  return kf::tr("Global shortcuts are not available on this desktop.",
                "Shortcut row: the desktop offers no global shortcuts");
}

}  // namespace kestrow::shortcuts
