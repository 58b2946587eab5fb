/*
 * Keeps the table of window scenes, opens and tracks their windows, and turns settings changes
 * into hook calls. The registry starts with scenes that have no factory; one must be set before a
 * scene can open. Windows of valued scenes are remembered by scene and value through weak
 * pointers, and opening or renaming first sweeps out the entries of closed windows. The settings
 * listener keeps the last values it saw, so a write that changes nothing runs no hook.
 */
#include "app/shell/SceneRegistry.h"

#include <algorithm>
#include <utility>

#include "app/shell/AppSettings.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::shell {

std::vector<SceneRegistry::Scene> SceneRegistry::standardScenes() {
  return {
      {.identifier = std::string(mainScene), .defaultSize = {600, 400}, .isValued = false},
      {.identifier = std::string(previewScene), .defaultSize = {700, 800}, .isValued = true},
      {.identifier = std::string(referenceScene), .defaultSize = {700, 800}, .isValued = true},
  };
}

SceneRegistry::SceneRegistry() : scenes_(standardScenes()) {}

bool SceneRegistry::setFactory(std::string_view identifier, Factory make) {
  for (Scene& scene : scenes_) {
    if (scene.identifier != identifier) continue;
    scene.make = std::move(make);
    return true;
  }
  return false;
}

// The pointer leads into the registry's own list. No method adds or removes scenes after
// construction, so it stays valid as long as the registry does.
const SceneRegistry::Scene* SceneRegistry::scene(std::string_view identifier) const {
  const auto found = std::find_if(scenes_.begin(), scenes_.end(), [identifier](const Scene& s) {
    return s.identifier == identifier;
  });
  return found == scenes_.end() ? nullptr : &*found;
}

bool SceneRegistry::openWindow(std::string_view identifier,
                               const std::optional<std::string>& value) {
  kf::assertMain();
  const Scene* found = scene(identifier);
  if (found == nullptr || !found->make) {
    kf::Logger("SceneRegistry").notice("No window to open for the scene {}", kf::pub(identifier));
    return false;
  }
  // These windows are not recorded, so each call makes another one and openWindowCount gives 0 for
  // the scene.
  if (!found->isValued) {
    const auto window = found->make(value, found->defaultSize);
    if (window) window->present();
    return window != nullptr;
  }
  std::erase_if(windows_, [](const auto& entry) { return entry.second.expired(); });
  // A missing value is a key of its own, distinct from an empty string.
  const auto key = std::make_pair(found->identifier, value);
  if (const auto open = windows_.find(key); open != windows_.end()) {
    if (const auto window = open->second.lock()) {
      window->present();
      return true;
    }
  }
  const auto window = found->make(value, found->defaultSize);
  if (!window) return false;
  // Recorded only once the factory has made a window, so a failed attempt leaves no entry and the
  // next request tries again. The map does not keep the window alive; the local pointer does until
  // present() returns.
  windows_[key] = window;
  window->present();
  return true;
}

bool SceneRegistry::renameWindow(std::string_view identifier,
                                 const std::optional<std::string>& oldValue,
                                 const std::optional<std::string>& newValue) {
  kf::assertMain();
  const Scene* found = scene(identifier);
  if (found == nullptr || !found->isValued) return false;
  // Without this sweep, a closed window's entry could still hold the new value and block the
  // rename.
  std::erase_if(windows_, [](const auto& entry) { return entry.second.expired(); });
  const auto open = windows_.find(std::make_pair(found->identifier, oldValue));
  if (open == windows_.end()) return false;
  const auto target = std::make_pair(found->identifier, newValue);
  // This also refuses a rename to the same value, as the window's own entry is found.
  if (windows_.contains(target)) return false;
  // Copied out first, because erasing the entry invalidates the iterator.
  std::weak_ptr<SceneWindow> window = open->second;
  windows_.erase(open);
  windows_.emplace(target, std::move(window));
  return true;
}

// Being const, it skips closed windows while counting instead of removing their entries.
int64_t SceneRegistry::openWindowCount(std::string_view identifier) const {
  return std::count_if(windows_.begin(), windows_.end(), [identifier](const auto& entry) {
    return entry.first.first == identifier && !entry.second.expired();
  });
}

namespace {

bool isAutocompleteSwitch(std::string_view key) {
  const auto& switches = autocompleteSwitches();
  return std::any_of(std::begin(switches), std::end(switches),
                     [key](const AutocompleteSwitch& entry) { return entry.key == key; });
}

}  // namespace

// The starting generation and kinds are read before the signal is connected, so only later changes
// count as changes.
MainSceneEvents::MainSceneEvents(kf::Defaults& settings, MainSceneHooks hooks, bool isBackgroundRun)
    : settings_(settings),
      hooks_(std::move(hooks)),
      isBackgroundRun_(isBackgroundRun),
      generation_(settings.integerForKey("shortcutGeneration")),
      autocompleteKinds_(autocompleteEnabledKinds(settings)) {
  connection_ = settings_.changed.connect([this](const std::string& key) {
    if (isAutocompleteSwitch(key)) {
      std::set<autocomplete::TriggerKind> kinds = autocompleteEnabledKinds(settings_);
      if (kinds == autocompleteKinds_) return;
      // Stored before the hook runs, so a write the hook itself makes is compared with the new
      // set.
      autocompleteKinds_ = std::move(kinds);
      if (hooks_.autocompleteEnabledKindsChanged) {
        hooks_.autocompleteEnabledKindsChanged(autocompleteKinds_);
      }
      return;
    }
    if (key != "shortcutGeneration") return;
    const int64_t generation = settings_.integerForKey("shortcutGeneration");
    // The exchange stores the new number and returns the old one. Going from 3 to 4 compares 4
    // with 3 and goes on; a second signal still at 4 stops here. The number is kept up to date in
    // a background run too.
    if (generation == std::exchange(generation_, generation)) return;
    if (!isBackgroundRun_ && hooks_.registerHotKeys) hooks_.registerHotKeys();
  });
}

// The connected slot captures `this`, and the settings outlive this object, so the slot must go
// first.
MainSceneEvents::~MainSceneEvents() { connection_.disconnect(); }

void MainSceneEvents::windowContentFirstShown() {
  if (hooks_.contentFirstShown) hooks_.contentFirstShown();
}

// A stored value wins even when it is false or zero: a stored false for "showTextPane" stays
// false, and only an absent one becomes true.
AppCommandSettings readAppCommandSettings(const kf::Defaults& settings) {
  AppCommandSettings values;
  values.shortcutGeneration = settings.integerForKey("shortcutGeneration");
  values.showRenderedPane = settings.storedBool("showRenderedPane").value_or(true);
  values.showTextPane = settings.storedBool("showTextPane").value_or(true);
  values.renderedFontSize = settings.storedDouble("renderedFontSize").value_or(15.0);
  values.editorFontSize = settings.storedDouble("editorFontSize").value_or(16.0);
  values.windowPinnedOnTop = settings.storedBool("windowPinnedOnTop").value_or(false);
  return values;
}

}  // namespace kestrow::shell
