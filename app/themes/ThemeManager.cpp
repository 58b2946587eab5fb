/*
 * Keeps the user's theme choice in observable properties, mirrors it to the settings store and
 * derives from it the theme to draw with and the application's appearance. Construction rewrites
 * old settings, loads the choice, and only then connects the signals. After that, each setter
 * updates its property, writes its key and calls `applyAppearance`, while the property signals
 * lead to `publishCurrentTheme`. Changes of the desktop's appearance enter through
 * `refreshSystemAppearance`.
 */
#include "app/themes/ThemeManager.h"

#include <memory>
#include <string>

#include "app/themes/ThemeRegistry.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"

namespace kestrow::themes {
namespace {

// The key constants are string views, which do not convert to `std::string` implicitly.
std::string key(std::string_view name) { return std::string(name); }

// The stored text of `name` when a string is stored there (a number is no id).
std::optional<std::string> storedString(const kf::Defaults& store, std::string_view name) {
  const auto value = store.object(name);
  if (!value) return std::nullopt;
  if (const auto* text = value->getIf<std::string>()) return *text;
  return std::nullopt;
}

// An id reads like any stored text: a number stored there reads as its decimal form.
kf::Text storedId(const kf::Defaults& store, std::string_view name, std::u16string_view fallback) {
  const auto text = store.stringForKey(name);
  return text ? kf::toUtf16(*text) : kf::Text(fallback);
}

// Member order matters: members are destroyed in reverse, so the manager goes first, while the two
// adapters it borrows still exist.
struct SharedManager {
  std::unique_ptr<LightSystemAppearance> lightDesktop;
  std::unique_ptr<IgnoredAppAppearance> noAppearance;
  std::unique_ptr<ThemeManager> manager;
};

SharedManager& sharedManager() {
  static SharedManager shared;
  return shared;
}

}  // namespace

// The list is searched once per stored id, so a replacement must not itself be a legacy id; it
// would be rewritten only at the next start. Several old ids may share one replacement, as
// "verdant" and "everforest-light" do.
const std::vector<std::pair<kf::Text, kf::Text>>& ThemeManager::legacyThemeIdRenames() {
  static const std::vector<std::pair<kf::Text, kf::Text>> renames{
      {u"paper", u"gruvbox-light"},
      {u"verdant", u"solarized-light"},
      {u"everforest-light", u"solarized-light"},
      {u"midnight", u"kanagawa-wave"},
      {u"ember", u"gruvbox-dark"},
  };
  return renames;
}

ThemeManager::ThemeManager(kf::Defaults& store, ThemeRegistry& registry, SystemAppearance& system,
                           AppAppearance& app)
    : store_(store), registry_(registry), system_(system), app_(app) {
  // Both rewrites must come before `load`, which reads the store only this once.
  migrateLegacyAppearanceMode();
  renameLegacyThemeIds();
  load();
  // The first values are set before any signal is connected, so loading does not run the handlers.
  // `currentTheme` needs the desktop flag, so that is read first.
  systemIsDark_.set(system_.isDark());
  publishedTheme_.set(currentTheme());
  for (auto* signal :
       {&followSystem_.changed(), &selectedThemeId_.changed(), &lightThemeId_.changed(),
        &darkThemeId_.changed(), &systemIsDark_.changed(), &registry_.themes().changed()}) {
    connections_.push_back(
        signal->connect(sigc::mem_fun(*this, &ThemeManager::publishCurrentTheme)));
  }
  connections_.push_back(
      system_.changed().connect(sigc::mem_fun(*this, &ThemeManager::refreshSystemAppearance)));
  applyAppearance();
}

ThemeManager::~ThemeManager() {
  // The store, registry and desktop adapter outlive the manager, so a connection left open could
  // call a destroyed object.
  for (auto& connection : connections_) connection.disconnect();
}

ThemeManager& ThemeManager::installShared(kf::Defaults& store, SystemAppearance& system,
                                          AppAppearance& app) {
  auto& shared = sharedManager();
  if (!shared.manager) {
    shared.manager = std::make_unique<ThemeManager>(store, ThemeRegistry::shared(), system, app);
  }
  return *shared.manager;
}

ThemeManager& ThemeManager::shared() {
  auto& shared = sharedManager();
  if (!shared.manager) {
    // The adapters must exist before the manager that borrows them. They are created only on this
    // path, as `installShared` is otherwise given the caller's.
    shared.lightDesktop = std::make_unique<LightSystemAppearance>();
    shared.noAppearance = std::make_unique<IgnoredAppAppearance>();
    return installShared(kf::Defaults::standard(), *shared.lightDesktop, *shared.noAppearance);
  }
  return *shared.manager;
}

// A legacy mode is migrated once: the flag is set whatever the mode was, and a later start
// leaves the (possibly changed) choice alone. Without a legacy value there is nothing to
// migrate and the flag stays unset.
void ThemeManager::migrateLegacyAppearanceMode() {
  if (store_.boolForKey(migratedKey) || !store_.object(legacyAppearanceModeKey)) return;
  switch (store_.integerForKey(legacyAppearanceModeKey)) {
    case 1:
      store_.set(key(followSystemKey), false);
      store_.set(key(selectedIdKey), kf::toUtf8(systemLightId));
      break;
    case 2:
      store_.set(key(followSystemKey), false);
      store_.set(key(selectedIdKey), kf::toUtf8(systemDarkId));
      break;
    // The selected id is left as it is, because it is not used while following the desktop.
    default:
      store_.set(key(followSystemKey), true);
      break;
  }
  store_.set(key(migratedKey), true);
}

void ThemeManager::renameLegacyThemeIds() {
  for (const std::string_view name : {selectedIdKey, lightIdKey, darkIdKey}) {
    // Absent and non-string values are left untouched. A stored "ember" becomes "gruvbox-dark"; an
    // id not in the list stays as it is.
    const auto stored = storedString(store_, name);
    if (!stored) continue;
    const kf::Text id = kf::toUtf16(*stored);
    for (const auto& [legacy, replacement] : legacyThemeIdRenames()) {
      if (id == legacy) {
        store_.set(key(name), kf::toUtf8(replacement));
        break;
      }
    }
  }
}

// Straight into the fields: nothing is written back and nothing applied yet.
void ThemeManager::load() {
  followSystem_.set(store_.storedBool(followSystemKey).value_or(true));
  selectedThemeId_.set(storedId(store_, selectedIdKey, systemLightId));
  lightThemeId_.set(storedId(store_, lightIdKey, systemLightId));
  darkThemeId_.set(storedId(store_, darkIdKey, systemDarkId));
}

void ThemeManager::setFollowSystem(bool follow) {
  // The property changes first, so its observers run before the store is written, and
  // `applyAppearance` already sees the new choice.
  followSystem_.set(follow);
  store_.set(key(followSystemKey), follow);
  applyAppearance();
}

void ThemeManager::setSelectedThemeId(kf::Text id) {
  // The stored text must be made before `id` is moved into the property. The two setters below
  // follow the same order.
  std::string stored = kf::toUtf8(id);
  selectedThemeId_.set(std::move(id));
  store_.set(key(selectedIdKey), std::move(stored));
  applyAppearance();
}

void ThemeManager::setLightThemeId(kf::Text id) {
  std::string stored = kf::toUtf8(id);
  lightThemeId_.set(std::move(id));
  store_.set(key(lightIdKey), std::move(stored));
  applyAppearance();
}

void ThemeManager::setDarkThemeId(kf::Text id) {
  std::string stored = kf::toUtf8(id);
  darkThemeId_.set(std::move(id));
  store_.set(key(darkIdKey), std::move(stored));
  applyAppearance();
}

Theme ThemeManager::currentTheme() const {
  // With following on and a dark desktop this picks the dark id; with following off the selected
  // id counts, whatever the desktop shows.
  const kf::Text& id = !followSystem()  ? selectedThemeId()
                       : systemIsDark() ? darkThemeId()
                                        : lightThemeId();
  return registry_.theme(id);
}

void ThemeManager::applyAppearance() {
  // Read first, because `currentTheme` picks between the light and dark id by this flag.
  systemIsDark_.set(system_.isDark());
  const Theme theme = currentTheme();
  AppearanceOverride appearance =
      theme.isDark ? AppearanceOverride::dark : AppearanceOverride::light;
  // Tests the id of the theme the registry returned, not the stored id, which may name no loaded
  // theme. With "system-dark" the override is cleared while following and dark otherwise;
  // "kanagawa-wave" forces its own side in both cases.
  if (theme.id == systemLightId) {
    appearance = followSystem() ? AppearanceOverride::cleared : AppearanceOverride::light;
  } else if (theme.id == systemDarkId) {
    appearance = followSystem() ? AppearanceOverride::cleared : AppearanceOverride::dark;
  }
  app_.setAppearance(appearance);
}

void ThemeManager::refreshSystemAppearance() {
  kf::assertMain();
  // `set` reports whether the value differed, so a repeated notification with the same appearance
  // stops here. When not following, the new value is only recorded.
  const bool changed = systemIsDark_.set(system_.isDark());
  if (changed && followSystem()) applyAppearance();
}

// Several signals lead here, and not each one alters the result: a new light id while the dark
// theme is showing yields the same theme, so observers hear nothing.
void ThemeManager::publishCurrentTheme() { publishedTheme_.set(currentTheme()); }

}  // namespace kestrow::themes
