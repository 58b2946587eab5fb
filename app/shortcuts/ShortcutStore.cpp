/*
 * Keeps the user's bindings on top of the actions' defaults, finds combinations that collide, and
 * saves the result. A lookup takes the user's entry if there is one, else the default. The methods
 * that change bindings or clears edit the maps in memory and then call persistAll, which writes
 * both and raises a counter last. Conflict search lists every bound key as a unit, groups the
 * units by combination and compares scopes within each group; resolveUpgradeConflicts builds on
 * that to settle clashes between a user's binding and a default.
 */
#include "app/shortcuts/ShortcutStore.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Log.h"

namespace kestrow::shortcuts {
namespace {

const kf::Logger& log() {
  static const kf::Logger logger("ShortcutStore");
  return logger;
}

constexpr KeyCombo undoCombo{.keyCode = keycode::z, .modifiers = modifier::command};
constexpr KeyCombo redoCombo{.keyCode = keycode::z,
                             .modifiers = modifier::shift | modifier::command};

// Two fixed keys never conflict, as the user could change neither: Tab belongs to both "Indent /
// Outdent" and "Accept autocomplete" without being reported. At least one side has to be an
// action.
bool conflict(const ConflictUnit& a, const ConflictUnit& b) {
  return (a.isRebindable || b.isRebindable) && scopesOverlap(a.scope, b.scope);
}

// The units grouped by combination, each group in unit order; groups of one are dropped.
std::vector<std::vector<const ConflictUnit*>> sharedCombos(const std::vector<ConflictUnit>& units) {
  // The groups point into `units`, so the caller's vector must outlive the result and must not
  // grow meanwhile.
  std::unordered_map<KeyCombo, std::vector<const ConflictUnit*>, KeyComboHash> groups;
  for (const ConflictUnit& unit : units) groups[unit.combo].push_back(&unit);
  std::vector<std::vector<const ConflictUnit*>> shared;
  // A hash map has no fixed order, so the groups come out in an arbitrary one; a caller that needs
  // a stable order has to sort.
  for (auto& [combo, group] : groups) {
    if (group.size() >= 2) shared.push_back(std::move(group));
  }
  return shared;
}

}  // namespace

ShortcutStore::ShortcutStore(kf::Defaults& defaults) : defaults_(defaults) {
  // The clears consult the bindings, so the bindings come first.
  loadBindings();
  loadUpgradeClears();
}

ShortcutStore& ShortcutStore::shared() {
  // Built on the first call, which also loads the stored maps.
  static ShortcutStore store(appUserDefaults());
  return store;
}

std::optional<KeyCombo> ShortcutStore::effectiveBinding(AppAction action) const {
  const auto entry = bindings().find(action);
  // An entry holding nullopt is returned as it is: the user wants no shortcut, and falling through
  // to the default would bring the key back.
  if (entry != bindings().end()) return entry->second;
  return defaultCombo(action);
}

void ShortcutStore::setBinding(std::optional<KeyCombo> combo, AppAction action) {
  if (combo) {
    for (AppAction other : allAppActions()) {
      if (other != action && effectiveBinding(other) == combo) {
        // Set to nullopt instead of erased: an erased entry would put the other action back on its
        // default, which may be this very combination.
        customBindings_.modify([&](ShortcutBindings& map) { map[other] = std::nullopt; });
      }
    }
  }
  customBindings_.modify([&](ShortcutBindings& map) { map[action] = combo; });
  // Whatever the user chose, even no shortcut, settles the action, so the notice about its cleared
  // default is obsolete.
  upgradeClears_.modify([&](UpgradeClears& clears) { clears.erase(action); });
  persistAll();
}

void ShortcutStore::resetAllBindings() {
  customBindings_.modify([](ShortcutBindings& map) { map.clear(); });
  // With no entries left, each action is on its default again, including those cleared by an
  // upgrade, so their notices no longer hold.
  upgradeClears_.modify([](UpgradeClears& clears) { clears.clear(); });
  persistAll();
}

void ShortcutStore::acknowledgeUpgradeClear(AppAction action) {
  // Returning early avoids writing the maps and raising the counter when nothing changed.
  if (!upgradeClears().contains(action)) return;
  upgradeClears_.modify([&](UpgradeClears& clears) { clears.erase(action); });
  persistAll();
}

std::optional<AppAction> ShortcutStore::holderOfClearedCombo(AppAction action) const {
  const auto clear = upgradeClears().find(action);
  if (clear == upgradeClears().end()) return std::nullopt;
  // Searches the present bindings and ignores the resolution's `kept`, because that action may
  // have been given another combination since.
  for (AppAction other : allAppActions()) {
    if (other != action && effectiveBinding(other) == clear->second.combo) return other;
  }
  return std::nullopt;
}

std::optional<std::string> ShortcutStore::reservedShortcutName(KeyCombo combo) {
  if (combo == undoCombo) return "Undo";
  if (combo == redoCombo) return "Redo";
  return std::nullopt;
}

const std::vector<BuiltInKey>& ShortcutStore::builtInKeys() {
  using enum ShortcutScope;
  constexpr auto key = [](uint16_t code, uint32_t modifiers = 0) {
    return KeyCombo{.keyCode = code, .modifiers = modifiers};
  };
  // Rows with an empty combination list add nothing to the conflict search. Undo and Redo are left
  // empty because allUnits adds them as reserved shortcuts; listing them here too would give one
  // key two owners.
  static const std::vector<BuiltInKey> keys{
      {"Undo / Redo", "Ctrl+Z / Shift+Ctrl+Z", {}, bodyEditor},
      {"Indent / Outdent (lists, tables)",
       "Tab / Shift+Tab",
       {key(keycode::tab), key(keycode::tab, modifier::shift)},
       bodyEditor},
      {"New line / continue list", "Return", {key(keycode::returnKey)}, bodyEditor},
      {"Smart paste (rich text, media, tables)",
       "Ctrl+V",
       {key(keycode::v, modifier::command)},
       appWide},
      {"Accept autocomplete",
       "Tab / Return",
       {key(keycode::tab), key(keycode::returnKey)},
       bodyEditor},
      {"Move autocomplete selection",
       "Up / Down",
       {key(keycode::upArrow), key(keycode::downArrow)},
       bodyEditor},
      {"Dismiss (autocomplete, popovers, find)", "Escape", {key(keycode::escape)}, bodyEditor},
      {"Capture bar — submit",
       "Return / Ctrl+Return",
       {key(keycode::returnKey), key(keycode::returnKey, modifier::command)},
       captureBar},
      {"Standard text editing", "Selection, navigation, word/line motion", {}, bodyEditor},
  };
  return keys;
}

// Actions come first, then reserved shortcuts, then built-in keys. Grouping keeps this order, so a
// conflict names its actions before the fixed keys. An action without a binding yields no unit.
std::vector<ConflictUnit> ShortcutStore::allUnits() const {
  std::vector<ConflictUnit> units;
  for (AppAction action : allAppActions()) {
    if (auto combo = effectiveBinding(action)) {
      units.push_back({action, *combo, shortcutScope(action), true});
    }
  }
  units.push_back({ReservedShortcut{"Undo"}, undoCombo, ShortcutScope::appWide, false});
  units.push_back({ReservedShortcut{"Redo"}, redoCombo, ShortcutScope::appWide, false});
  for (const BuiltInKey& key : builtInKeys()) {
    for (KeyCombo combo : key.combos) {
      units.push_back({BuiltInShortcut{key.name}, combo, key.scope, false});
    }
  }
  return units;
}

std::vector<ShortcutConflict> ShortcutStore::conflicts() const {
  const std::vector<ConflictUnit> units = allUnits();
  std::vector<ShortcutConflict> result;
  for (const auto& group : sharedCombos(units)) {
    std::vector<ShortcutOwner> owners;
    for (const ConflictUnit* unit : group) {
      // A unit needs only one partner in its group. If A overlaps B and C, but B and C do not
      // overlap each other, all three end up in one conflict.
      const bool collides = std::any_of(group.begin(), group.end(), [&](const ConflictUnit* other) {
        return other != unit && conflict(*unit, *other);
      });
      // An owner is listed once, even if several of its units have this combination.
      if (collides && std::find(owners.begin(), owners.end(), unit->owner) == owners.end()) {
        owners.push_back(unit->owner);
      }
    }
    if (owners.size() > 1) result.push_back({group.front()->combo, std::move(owners)});
  }
  // Undoes the arbitrary group order. Each combination occurs in one conflict at most, so key code
  // and modifiers settle the order fully.
  std::sort(result.begin(), result.end(), [](const ShortcutConflict& a, const ShortcutConflict& b) {
    return std::pair(a.combo.keyCode, a.combo.modifiers) <
           std::pair(b.combo.keyCode, b.combo.modifiers);
  });
  return result;
}

std::map<AppAction, std::vector<ShortcutOwner>> ShortcutStore::conflictsByAction() const {
  const std::vector<ConflictUnit> units = allUnits();
  std::map<AppAction, std::vector<ShortcutOwner>> result;
  for (const auto& group : sharedCombos(units)) {
    for (const ConflictUnit* unit : group) {
      const auto* action = std::get_if<AppAction>(&unit->owner);
      if (action == nullptr) continue;
      for (const ConflictUnit* other : group) {
        // Lists direct partners only, so where A overlaps B and C but those two do not overlap,
        // B's list holds A alone. The map entry is created here, so an action without a conflict
        // has none.
        if (other != unit && conflict(*unit, *other)) result[*action].push_back(other->owner);
      }
    }
  }
  return result;
}

std::vector<UpgradeResolution> ShortcutStore::resolveUpgradeConflicts() {
  std::vector<UpgradeResolution> resolutions;
  // The list is computed once, before any change. An action has a single binding and so occurs in
  // one conflict at most; clearing it cannot make a later entry stale.
  for (const ShortcutConflict& found : conflicts()) {
    // Only a clash of exactly two actions has a clear loser. Larger groups, and those with a
    // reserved or built-in key, stay as standing conflicts.
    if (found.owners.size() != 2) continue;
    const auto* first = std::get_if<AppAction>(&found.owners[0]);
    const auto* second = std::get_if<AppAction>(&found.owners[1]);
    if (first == nullptr || second == nullptr) continue;
    const auto hasUserCombo = [&](AppAction action) {
      const auto entry = bindings().find(action);
      return entry != bindings().end() && entry->second.has_value();
    };
    const auto isOnDefault = [&](AppAction action) { return !bindings().contains(action); };
    std::optional<AppAction> kept, cleared;
    for (AppAction action : {*first, *second}) {
      if (!kept && hasUserCombo(action)) kept = action;
    }
    for (AppAction action : {*first, *second}) {
      if (!cleared && isOnDefault(action)) cleared = action;
    }
    // Two user bindings leave `cleared` empty and two defaults leave `kept` empty; both cases are
    // left to the user. The two can never be the same action, since one needs an entry and the
    // other needs none. If the user gave newNote a combination that is also selectLine's default,
    // newNote is kept and selectLine cleared.
    if (!kept || !cleared) continue;
    const UpgradeResolution resolution{.kept = *kept, .cleared = *cleared, .combo = found.combo};
    customBindings_.modify([&](ShortcutBindings& map) { map[*cleared] = std::nullopt; });
    upgradeClears_.modify(
        [&](UpgradeClears& clears) { clears.insert_or_assign(*cleared, resolution); });
    resolutions.push_back(resolution);
  }
  // All resolutions share one write, and a launch without any writes nothing.
  if (!resolutions.empty()) {
    persistAll();
    log().info("ShortcutStore: auto-resolved {} upgrade shortcut conflict(s)",
               static_cast<int64_t>(resolutions.size()));
  }
  return resolutions;
}

void ShortcutStore::loadBindings() {
  const auto data = defaults_.dataForKey(defaultsKey);
  if (!data) return;
  auto decoded = decodeShortcutBindings(data->view());
  // Text that does not decode leaves the map empty, so every action is on its default. The stored
  // data is not touched here; the next persistAll replaces it.
  if (!decoded) {
    log().error("ShortcutStore: failed to decode bindings: {}",
                kf::pub(decoded.error().describe()));
    return;
  }
  customBindings_.modify([&](ShortcutBindings& map) { map = std::move(*decoded); });
}

void ShortcutStore::loadUpgradeClears() {
  const auto data = defaults_.dataForKey(upgradeClearsKey);
  if (!data) return;
  auto decoded = decodeUpgradeClears(data->view());
  if (!decoded) {
    log().error("ShortcutStore: failed to decode upgrade clears: {}",
                kf::pub(decoded.error().describe()));
    return;
  }
  // A clear whose action was bound again since is dropped; the stored data stays as it is.
  std::erase_if(*decoded,
                [&](const auto& entry) { return effectiveBinding(entry.first).has_value(); });
  upgradeClears_.modify([&](UpgradeClears& clears) { clears = std::move(*decoded); });
}

void ShortcutStore::persistBindings() {
  // Every action with an entry, in action order; an empty map is stored as "{}".
  auto encoded = encodeShortcutBindings(bindings());
  // On failure the form stored earlier stays in place, and persistAll still goes on to its next
  // step.
  if (!encoded) {
    log().error("ShortcutStore: failed to encode bindings: {}", static_cast<int>(encoded.error()));
    return;
  }
  defaults_.set(std::string(defaultsKey), kf::Data{std::move(*encoded)});
}

void ShortcutStore::persistUpgradeClears() {
  // Unlike the bindings, an empty map is stored as no key at all, which loading treats as no
  // clears.
  if (upgradeClears().empty()) {
    defaults_.remove(std::string(upgradeClearsKey));
    return;
  }
  auto encoded = encodeUpgradeClears(upgradeClears());
  if (!encoded) {
    log().error("ShortcutStore: failed to encode upgrade clears: {}",
                static_cast<int>(encoded.error()));
    return;
  }
  defaults_.set(std::string(upgradeClearsKey), kf::Data{std::move(*encoded)});
}

void ShortcutStore::bumpGeneration() {
  // Only the application's own store carries the counter its readers watch.
  kf::Defaults& app = appUserDefaults();
  // Compares addresses, so a store built over another Defaults object leaves the counter alone.
  if (&defaults_ != &app) return;
  app.set(std::string(generationKey), app.integerForKey(generationKey) + 1);
}

void ShortcutStore::persistAll() {
  persistBindings();
  persistUpgradeClears();
  // Comes last so that a reader who reacts to the counter finds both maps already written.
  bumpGeneration();
}

}  // namespace kestrow::shortcuts
