#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/themes/SystemAppearance.h"
#include "app/themes/Theme.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}

namespace kestrow::themes {

class ThemeRegistry;

// The user's choice of theme and the one `Theme` every view draws with now. The user either
// follows the desktop's appearance (one theme for light, one for dark) or keeps one theme at
// all times. The choice lives in the settings store; it is read once at construction (after
// migrating the older settings) and from then on only written.
//
// Every assignment of a choice field, also of an unchanged value, writes its settings key and
// re-applies the application's appearance; observers hear only of real changes.
//
// Main thread only. Borrows the store, the registry and both appearance adapters, which must
// outlive the manager.
class ThemeManager {
 public:
  static constexpr std::string_view followSystemKey = "themeFollowSystem";
  static constexpr std::string_view selectedIdKey = "themeSelectedId";
  static constexpr std::string_view lightIdKey = "themeLightId";
  static constexpr std::string_view darkIdKey = "themeDarkId";
  static constexpr std::string_view migratedKey = "themeMigrated";
  // The older single setting: 1 always light, 2 always dark, anything else follow the desktop.
  static constexpr std::string_view legacyAppearanceModeKey = "appearanceMode";

  static constexpr std::u16string_view systemLightId = u"system-light";
  static constexpr std::u16string_view systemDarkId = u"system-dark";

  // Ids of themes that were renamed or dropped, with the theme that replaces each; stored ids
  // are rewritten at every start.
  static const std::vector<std::pair<kf::Text, kf::Text>>& legacyThemeIdRenames();

  // Migrates and reads the stored choice, starts following `system` and applies the
  // appearance to `app`.
  ThemeManager(kf::Defaults& store, ThemeRegistry& registry, SystemAppearance& system,
               AppAppearance& app);
  ~ThemeManager();
  ThemeManager(const ThemeManager&) = delete;
  ThemeManager& operator=(const ThemeManager&) = delete;

  // The process-wide manager over the shared registry. The shell installs it once at launch
  // with the application's settings store and the desktop adapters; later calls return the
  // first one unchanged. `shared()` before `installShared` gets a manager over the store
  // `kf::Defaults::standard()` with a light desktop and no application appearance.
  static ThemeManager& installShared(kf::Defaults& store, SystemAppearance& system,
                                     AppAppearance& app);
  static ThemeManager& shared();

  [[nodiscard]] bool followSystem() const { return followSystem_.get(); }
  [[nodiscard]] const kf::Text& selectedThemeId() const { return selectedThemeId_.get(); }
  [[nodiscard]] const kf::Text& lightThemeId() const { return lightThemeId_.get(); }
  [[nodiscard]] const kf::Text& darkThemeId() const { return darkThemeId_.get(); }
  // The desktop's appearance as last read; false until the first read.
  [[nodiscard]] bool systemIsDark() const { return systemIsDark_.get(); }

  void setFollowSystem(bool follow);
  void setSelectedThemeId(kf::Text id);
  void setLightThemeId(kf::Text id);
  void setDarkThemeId(kf::Text id);
  // Only records the value; nothing is written or applied.
  void setSystemIsDark(bool dark) { systemIsDark_.set(dark); }

  [[nodiscard]] sigc::signal<void()>& followSystemChanged() { return followSystem_.changed(); }
  [[nodiscard]] sigc::signal<void()>& selectedThemeIdChanged() {
    return selectedThemeId_.changed();
  }
  [[nodiscard]] sigc::signal<void()>& lightThemeIdChanged() { return lightThemeId_.changed(); }
  [[nodiscard]] sigc::signal<void()>& darkThemeIdChanged() { return darkThemeId_.changed(); }
  [[nodiscard]] sigc::signal<void()>& systemIsDarkChanged() { return systemIsDark_.changed(); }

  // The theme to draw with now: the selected id, or the light or dark slot by the stored
  // `systemIsDark` when following the desktop, looked up in the registry (an unknown id gives
  // "system-light", then the built-in fallback).
  [[nodiscard]] Theme currentTheme() const;
  // Emitted when `currentTheme()` gives another value than before: a choice field, the
  // desktop's appearance or the registry's themes changed it.
  [[nodiscard]] sigc::signal<void()>& currentThemeChanged() { return publishedTheme_.changed(); }

  // Re-reads the desktop's appearance and sets the application's to match `currentTheme()`:
  // the two system themes leave it to the desktop while following it and force their own
  // side otherwise; any other theme forces its own side. The shell calls this after the
  // registry reloaded.
  void applyAppearance();

  // What the desktop's change notification runs: records the new appearance and, while
  // following the desktop, re-applies when it really changed.
  void refreshSystemAppearance();

 private:
  void migrateLegacyAppearanceMode();
  void renameLegacyThemeIds();
  void load();
  void publishCurrentTheme();

  kf::Defaults& store_;
  ThemeRegistry& registry_;
  SystemAppearance& system_;
  AppAppearance& app_;
  kf::Property<bool> followSystem_{true};
  kf::Property<kf::Text> selectedThemeId_;
  kf::Property<kf::Text> lightThemeId_;
  kf::Property<kf::Text> darkThemeId_;
  kf::Property<bool> systemIsDark_{false};
  kf::Property<Theme> publishedTheme_{Theme::fallback()};
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::themes
