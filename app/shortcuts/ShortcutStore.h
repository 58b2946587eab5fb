#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/KeyCombo.h"
#include "app/shortcuts/ShortcutBindings.h"
#include "platform/base/Defaults.h"
#include "platform/base/Observable.h"

namespace kestrow::shortcuts {

// Who holds a combination: an action, a reserved shortcut ("Undo") or a built-in key, by name.
struct ReservedShortcut {
  std::string name;
  bool operator==(const ReservedShortcut&) const = default;
};
struct BuiltInShortcut {
  std::string name;
  bool operator==(const BuiltInShortcut&) const = default;
};
using ShortcutOwner = std::variant<AppAction, ReservedShortcut, BuiltInShortcut>;

// One holder of one combination, as conflict detection sees it.
struct ConflictUnit {
  ShortcutOwner owner;
  KeyCombo combo;
  ShortcutScope scope = ShortcutScope::appWide;
  bool isRebindable = false;

  bool operator==(const ConflictUnit&) const = default;
};

struct ShortcutConflict {
  KeyCombo combo;
  std::vector<ShortcutOwner> owners;  // in unit order, no duplicates

  bool operator==(const ShortcutConflict&) const = default;
};

// A key the application handles itself and that cannot be reassigned.
struct BuiltInKey {
  std::string name;
  std::string keys;  // as shown to the user
  std::vector<KeyCombo> combos;
  ShortcutScope scope = ShortcutScope::appWide;

  bool operator==(const BuiltInKey&) const = default;
};

// The user's key bindings over the actions' defaults, kept in a settings store under
// "shortcutBindings" and "shortcutUpgradeClears" (UTF-8 JSON data, see ShortcutBindings.h).
// After every persisted change it raises "shortcutGeneration" in the application's settings
// store, so readers that cannot observe the model rebuild their shortcuts; a store over any
// other settings store never touches the counter.
//
// Main thread only. Borrows `defaults`, which must outlive it. Changes are left in the
// settings store's memory; whoever owns that store saves it.
class ShortcutStore {
 public:
  static constexpr std::string_view defaultsKey = "shortcutBindings";
  static constexpr std::string_view upgradeClearsKey = "shortcutUpgradeClears";
  static constexpr std::string_view generationKey = "shortcutGeneration";

  // Loads the bindings, then the clears (a clear is kept only while its action is unbound).
  explicit ShortcutStore(kf::Defaults& defaults);
  ShortcutStore(const ShortcutStore&) = delete;
  ShortcutStore& operator=(const ShortcutStore&) = delete;

  // The process-wide store over `appUserDefaults()`, created on first use.
  [[nodiscard]] static ShortcutStore& shared();

  // Observed: `changed()` fires once per edit by the store's operations, and on a whole-map
  // assignment only when the map differs.
  [[nodiscard]] kf::Property<ShortcutBindings>& customBindings() { return customBindings_; }
  [[nodiscard]] const ShortcutBindings& bindings() const { return customBindings_.get(); }
  [[nodiscard]] kf::Property<UpgradeClears>& unacknowledgedUpgradeClears() {
    return upgradeClears_;
  }
  [[nodiscard]] const UpgradeClears& upgradeClears() const { return upgradeClears_.get(); }

  // The user's entry when there is one (possibly "no shortcut"), else the default.
  [[nodiscard]] std::optional<KeyCombo> effectiveBinding(AppAction action) const;

  // Binds `action` to `combo` (nullopt: explicitly no shortcut). Any other action on the same
  // combination loses it (explicitly no shortcut, no upgrade clear); the action's own upgrade
  // clear is forgotten.
  void setBinding(std::optional<KeyCombo> combo, AppAction action);
  // Every action back on its default; every upgrade clear forgotten.
  void resetAllBindings();
  // Forgets the action's upgrade clear; persists only when there was one.
  void acknowledgeUpgradeClear(AppAction action);
  // For an action with an upgrade clear: the first other action now on the cleared combination.
  [[nodiscard]] std::optional<AppAction> holderOfClearedCombo(AppAction action) const;

  // "Undo" for command-Z, "Redo" for shift-command-Z.
  [[nodiscard]] static std::optional<std::string> reservedShortcutName(KeyCombo combo);
  [[nodiscard]] static const std::vector<BuiltInKey>& builtInKeys();

  // Combinations held by more than one owner whose scopes overlap, with at least one of them
  // rebindable; sorted by key code, then modifiers.
  [[nodiscard]] std::vector<ShortcutConflict> conflicts() const;
  // For each action caught in a conflict, the owners it collides with.
  [[nodiscard]] std::map<AppAction, std::vector<ShortcutOwner>> conflictsByAction() const;

  // At launch: where a new default takes a combination the user gave to another action, the
  // defaulted action is set to no shortcut and an upgrade clear records it.
  std::vector<UpgradeResolution> resolveUpgradeConflicts();

 private:
  [[nodiscard]] std::vector<ConflictUnit> allUnits() const;
  void loadBindings();
  void loadUpgradeClears();
  void persistBindings();
  void persistUpgradeClears();
  void bumpGeneration();
  void persistAll();

  kf::Property<ShortcutBindings> customBindings_;
  kf::Property<UpgradeClears> upgradeClears_;
  kf::Defaults& defaults_;
};

}  // namespace kestrow::shortcuts
