/*
 * Checks how ThemeManager reads its settings from a key-value store, picks the current theme out
 * of the registry and hands an appearance to the application. Keys go into the store before a
 * manager is built, because the checks right after construction expect them to be in effect. Two
 * fakes stand at the edges: one holds the desktop's light or dark state and emits its signal, the
 * other records the appearances it receives. The store and the fakes are new for each test, while
 * the registry and its colours are shared by the suite. Tests that walk a table also build a new
 * store for each row, so that nothing written for one row reaches the next.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "app/themes/ThemeRegistry.h"
#include "platform/base/Defaults.h"

namespace kestrow::themes {
namespace {

// Plays the desktop. It starts out light, and changed_ is the signal inherited from
// SystemAppearance.
class FakeSystemAppearance final : public SystemAppearance {
 public:
  [[nodiscard]] bool isDark() const override { return dark_; }
  // Stores the flag before emitting, so a listener that calls isDark() from its handler sees the
  // new value. The signal goes out even when the value stays the same, which lets a test send a
  // notice without a switch.
  void switchTo(bool dark) {
    dark_ = dark;
    changed_.emit();
  }
  // For the state a manager finds when it starts, at a time when there is no listener to tell.
  void setWithoutNotice(bool dark) { dark_ = dark; }

 private:
  bool dark_ = false;
};

// Keeps the calls in order, so a test can check how often an appearance was applied as well as
// which one came last.
class FakeAppAppearance final : public AppAppearance {
 public:
  void setAppearance(AppearanceOverride appearance) override { calls.push_back(appearance); }
  // Gives nullopt before the first call, so a comparison with an enumerator fails cleanly instead
  // of reading the back of an empty vector.
  [[nodiscard]] std::optional<AppearanceOverride> last() const {
    return calls.empty() ? std::nullopt : std::optional(calls.back());
  }
  std::vector<AppearanceOverride> calls;
};

class ThemeManagerTest : public ::testing::Test {
 protected:
  // The built-in themes, loaded once: the manager only reads the registry.
  static void SetUpTestSuite() {
    // The colours come first because the registry is constructed from them.
    systemColors_ = new SystemColors();
    registry_ = new ThemeRegistry(KESTROW_SOURCE_THEMES_DIR, *systemColors_);
  }
  static void TearDownTestSuite() {
    // Reverse order of construction, so the registry goes before the colours it was given.
    delete registry_;
    delete systemColors_;
  }

  // An in-memory store: the folder is never written because nothing synchronizes.
  kf::Defaults store_{"themes-test", "/nonexistent/kestrow-theme-manager-test"};
  // Managers made as locals in a test body are gone before these members are destroyed, so the
  // references they were given stay valid.
  FakeSystemAppearance desktop_;
  FakeAppAppearance app_;

  // Builds a manager over the store as it stands at the call, so keys have to be set beforehand.
  // Calling it again over the same store plays the next start of the application.
  std::unique_ptr<ThemeManager> start() {
    return std::make_unique<ThemeManager>(store_, *registry_, desktop_, app_);
  }
  // Gives nullopt for an absent key and also for a value that is not text, so a comparison checks
  // the stored type along with the content.
  std::optional<std::string> storedText(std::string_view key) const {
    const auto value = store_.object(key);
    if (!value || !value->getIf<std::string>()) return std::nullopt;
    return *value->getIf<std::string>();
  }
  // The same for booleans: a text or a number under the key comes back as nullopt, not as a
  // converted flag.
  std::optional<bool> storedFlag(std::string_view key) const {
    const auto value = store_.object(key);
    if (!value || !value->getIf<bool>()) return std::nullopt;
    return *value->getIf<bool>();
  }

  static SystemColors* systemColors_;
  static ThemeRegistry* registry_;
};

SystemColors* ThemeManagerTest::systemColors_ = nullptr;
ThemeRegistry* ThemeManagerTest::registry_ = nullptr;

TEST_F(ThemeManagerTest, emptySettingsFollowTheSystemAndWriteNothing) {
  std::vector<std::string> written;
  // Connected before the manager is built, so a write made during construction would be recorded
  // too.
  store_.changed.connect([&](const std::string& key) { written.push_back(key); });
  const auto manager = start();
  EXPECT_TRUE(manager->followSystem());
  EXPECT_EQ(manager->selectedThemeId(), u"system-light");
  EXPECT_EQ(manager->lightThemeId(), u"system-light");
  EXPECT_EQ(manager->darkThemeId(), u"system-dark");
  EXPECT_FALSE(manager->systemIsDark());
  EXPECT_EQ(manager->currentTheme().id, u"system-light");
  // One call in all. While following with a system theme in use, the override is cleared, not set
  // to light.
  EXPECT_EQ(app_.calls, std::vector{AppearanceOverride::cleared});
  EXPECT_TRUE(written.empty());
  // The defaults checked above come from the manager and are not put into the store.
  EXPECT_FALSE(store_.isDirty());
}

// Without a true themeMigrated flag, mode 2 becomes a fixed system-dark and mode 1 a fixed
// system-light, replacing the selected id. Modes 0 and 7 keep following and leave the selected id
// alone. In the first row the store holds dracula and mode 2, and the manager ends up with
// system-dark and following off.
TEST_F(ThemeManagerTest, migratesTheLegacyAppearanceModeOnce) {
  struct Case {
    const char* name;
    // With nullopt the key is not written at all.
    std::optional<int64_t> mode;
    bool alreadyMigrated = false;
    bool follow;
    std::u16string_view selected;
    // The flag expected afterwards. With nullopt the key must still be absent: where there is
    // nothing to migrate, no flag is written.
    std::optional<bool> migratedFlag;
    AppearanceOverride appearance;
  };
  const Case cases[] = {
      {.name = "always dark",
       .mode = 2,
       .follow = false,
       .selected = u"system-dark",
       .migratedFlag = true,
       .appearance = AppearanceOverride::dark},
      {.name = "always light",
       .mode = 1,
       .follow = false,
       .selected = u"system-light",
       .migratedFlag = true,
       .appearance = AppearanceOverride::light},
      {.name = "follow (0)",
       .mode = 0,
       .follow = true,
       .selected = u"dracula",
       .migratedFlag = true,
       .appearance = AppearanceOverride::light},
      {.name = "unknown mode 7 follows",
       .mode = 7,
       .follow = true,
       .selected = u"dracula",
       .migratedFlag = true,
       .appearance = AppearanceOverride::light},
      {.name = "already migrated",
       .mode = 2,
       .alreadyMigrated = true,
       .follow = true,
       .selected = u"dracula",
       .migratedFlag = true,
       .appearance = AppearanceOverride::light},
      {.name = "no legacy value",
       .mode = std::nullopt,
       .follow = true,
       .selected = u"dracula",
       .migratedFlag = std::nullopt,
       .appearance = AppearanceOverride::light},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kf::Defaults store("themes-test", "/nonexistent/kestrow-theme-manager-test");
    store.set("themeSelectedId", "dracula");
    // A light slot of its own, so that following the desktop forces light.
    store.set("themeLightId", "nord-light");
    if (c.mode) store.set("appearanceMode", *c.mode);
    if (c.alreadyMigrated) store.set("themeMigrated", true);
    FakeAppAppearance app;
    const ThemeManager manager(store, *registry_, desktop_, app);
    EXPECT_EQ(manager.followSystem(), c.follow);
    EXPECT_EQ(manager.selectedThemeId(), c.selected);
    EXPECT_EQ(manager.lightThemeId(), u"nord-light");
    const auto flag = store.object("themeMigrated");
    // An absent key gives an empty optional and a boolean gives its value. A value of another type
    // gives false, which no row expects, so it fails the check.
    EXPECT_EQ(flag ? flag->getIf<bool>() != nullptr && *flag->getIf<bool>() : std::optional<bool>(),
              c.migratedFlag);
    // Relies on the constructor having applied an appearance, since back() needs a vector that is
    // not empty.
    EXPECT_EQ(app.calls.back(), c.appearance);
    // The old key stays in the store after migration; it is the flag that keeps it from being
    // applied again.
    EXPECT_TRUE(store.object("appearanceMode").has_value() == c.mode.has_value());
  }
}

TEST_F(ThemeManagerTest, aMigratedChoiceSurvivesTheNextStart) {
  // This value remains in the store for both managers. Were it migrated a second time, the last
  // lines would find system-dark and a dark appearance.
  store_.set("appearanceMode", 2);
  {
    const auto manager = start();
    EXPECT_EQ(manager->currentTheme().id, u"system-dark");
    EXPECT_EQ(app_.last(), AppearanceOverride::dark);
    // Migration stores the follow flag as well, so the second manager starts with a fixed theme.
    EXPECT_EQ(storedFlag("themeFollowSystem"), false);
    manager->setSelectedThemeId(u"nord-light");
  }
  const auto again = start();
  EXPECT_FALSE(again->followSystem());
  EXPECT_EQ(again->selectedThemeId(), u"nord-light");
  EXPECT_EQ(app_.last(), AppearanceOverride::light);
}

// Certain old ids are replaced while the manager loads, in the store as well as in memory. The
// match is case-sensitive: "paper" under themeLightId becomes gruvbox-light, while "Paper" under
// themeSelectedId stays as it is. Ids without a replacement, such as my-own, are kept too.
TEST_F(ThemeManagerTest, rewritesLegacyThemeIdsInTheStore) {
  struct Case {
    std::string key;
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {"themeLightId", "everforest-light", "solarized-light"},
      {"themeLightId", "paper", "gruvbox-light"},
      {"themeSelectedId", "verdant", "solarized-light"},
      {"themeDarkId", "midnight", "kanagawa-wave"},
      {"themeDarkId", "ember", "gruvbox-dark"},
      {"themeDarkId", "gruvbox-dark", "gruvbox-dark"},
      {"themeSelectedId", "Paper", "Paper"},
      {"themeLightId", "my-own", "my-own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " = " + c.stored);
    kf::Defaults store("themes-test", "/nonexistent/kestrow-theme-manager-test");
    store.set(c.key, c.stored);
    const ThemeManager manager(store, *registry_, desktop_, app_);
    EXPECT_EQ(store.stringForKey(c.key), c.expected);
    // Picks the getter that belongs to the key; a key other than the light and dark ones means the
    // selected id.
    const kf::Text loaded = c.key == "themeLightId"  ? manager.lightThemeId()
                            : c.key == "themeDarkId" ? manager.darkThemeId()
                                                     : manager.selectedThemeId();
    EXPECT_EQ(loaded, kf::toUtf16(c.expected));
  }
}

// Values of other types are not converted: the text "NO" and the number 0.0 both leave following
// on, and a stored false is what turns it off.
TEST_F(ThemeManagerTest, followSystemIsTrueUnlessABooleanSaysOtherwise) {
  struct Case {
    const char* name;
    std::optional<kf::PlistValue> stored;
    bool follow;
  };
  const Case cases[] = {
      {"absent", std::nullopt, true},
      {"false", kf::PlistValue(false), false},
      {"true", kf::PlistValue(true), true},
      {"the text false", kf::PlistValue("false"), true},
      {"the text NO", kf::PlistValue("NO"), true},
      {"a double", kf::PlistValue(0.0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kf::Defaults store("themes-test", "/nonexistent/kestrow-theme-manager-test");
    if (c.stored) store.set("themeFollowSystem", *c.stored);
    const ThemeManager manager(store, *registry_, desktop_, app_);
    EXPECT_EQ(manager.followSystem(), c.follow);
  }
}

// The application appearance for each choice, and the slot the desktop's appearance picks.
TEST_F(ThemeManagerTest, appliesTheAppearanceOfTheCurrentTheme) {
  // The defaults name the two system themes, so a row spells out just the slot it is about.
  struct Case {
    const char* name;
    bool follow;
    bool systemDark;
    std::u16string_view selected = u"system-light";
    std::u16string_view light = u"system-light";
    std::u16string_view dark = u"system-dark";
    std::u16string_view current;
    AppearanceOverride appearance;
  };
  // While following, a system theme clears the override and another theme forces its own
  // lightness: dracula in the light slot on a light desktop gives dark. With a fixed theme the
  // override is light or dark, even for the system themes. The unknown id ocean counts as
  // system-light, which means cleared when following and light when fixed.
  const Case cases[] = {
      {.name = "following, light",
       .follow = true,
       .systemDark = false,
       .current = u"system-light",
       .appearance = AppearanceOverride::cleared},
      {.name = "following, dark",
       .follow = true,
       .systemDark = true,
       .current = u"system-dark",
       .appearance = AppearanceOverride::cleared},
      {.name = "following, dark slot a dark theme",
       .follow = true,
       .systemDark = true,
       .dark = u"dracula",
       .current = u"dracula",
       .appearance = AppearanceOverride::dark},
      {.name = "following, light slot a dark theme",
       .follow = true,
       .systemDark = false,
       .light = u"dracula",
       .current = u"dracula",
       .appearance = AppearanceOverride::dark},
      {.name = "following, light slot a light theme",
       .follow = true,
       .systemDark = false,
       .light = u"nord-light",
       .current = u"nord-light",
       .appearance = AppearanceOverride::light},
      {.name = "following, unknown light slot",
       .follow = true,
       .systemDark = false,
       .light = u"ocean",
       .current = u"system-light",
       .appearance = AppearanceOverride::cleared},
      {.name = "fixed system light",
       .follow = false,
       .systemDark = true,
       .current = u"system-light",
       .appearance = AppearanceOverride::light},
      {.name = "fixed system dark",
       .follow = false,
       .systemDark = false,
       .selected = u"system-dark",
       .current = u"system-dark",
       .appearance = AppearanceOverride::dark},
      {.name = "fixed unknown id",
       .follow = false,
       .systemDark = true,
       .selected = u"ocean",
       .current = u"system-light",
       .appearance = AppearanceOverride::light},
      {.name = "fixed light theme on a dark desktop",
       .follow = false,
       .systemDark = true,
       .selected = u"solarized-light",
       .current = u"solarized-light",
       .appearance = AppearanceOverride::light},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kf::Defaults store("themes-test", "/nonexistent/kestrow-theme-manager-test");
    store.set("themeFollowSystem", c.follow);
    // Theme ids are UTF-16 in the manager and UTF-8 in the store.
    store.set("themeSelectedId", kf::toUtf8(c.selected));
    store.set("themeLightId", kf::toUtf8(c.light));
    store.set("themeDarkId", kf::toUtf8(c.dark));
    FakeSystemAppearance desktop;
    desktop.setWithoutNotice(c.systemDark);
    FakeAppAppearance app;
    const ThemeManager manager(store, *registry_, desktop, app);
    EXPECT_EQ(manager.systemIsDark(), c.systemDark);
    EXPECT_EQ(manager.currentTheme().id, c.current);
    // Compares the whole list, so a second application during construction would fail as well.
    EXPECT_EQ(app.calls, std::vector{c.appearance});
  }
}

TEST_F(ThemeManagerTest, followsTheDesktopOnlyWhileFollowing) {
  // With dracula in the dark slot a switch to dark forces the dark appearance. With system-dark
  // there, the override would be cleared before and after the switch, and the check on it would
  // show nothing.
  store_.set("themeDarkId", "dracula");
  const auto manager = start();
  int themeChanges = 0;
  manager->currentThemeChanged().connect([&] { ++themeChanges; });

  desktop_.switchTo(true);
  EXPECT_TRUE(manager->systemIsDark());
  EXPECT_EQ(manager->currentTheme().id, u"dracula");
  EXPECT_EQ(app_.last(), AppearanceOverride::dark);
  EXPECT_EQ(themeChanges, 1);

  // A notice without a switch re-applies nothing.
  const size_t applied = app_.calls.size();
  desktop_.switchTo(true);
  EXPECT_EQ(app_.calls.size(), applied);

  // This slot is in use while the desktop is dark, so the new id takes effect at once.
  manager->setDarkThemeId(u"system-dark");
  EXPECT_EQ(app_.last(), AppearanceOverride::cleared);

  // Moves from the dark slot to the selected id, which was not stored and so is system-light,
  // although the desktop is still dark.
  manager->setFollowSystem(false);
  EXPECT_EQ(manager->currentTheme().id, u"system-light");
  EXPECT_EQ(app_.last(), AppearanceOverride::light);
  const size_t fixedCalls = app_.calls.size();
  themeChanges = 0;
  // With a fixed theme the manager still keeps track of the desktop's state, as systemIsDark()
  // shows, but applies nothing and reports no theme change.
  desktop_.switchTo(false);
  EXPECT_FALSE(manager->systemIsDark());
  EXPECT_EQ(app_.calls.size(), fixedCalls);
  EXPECT_EQ(manager->currentTheme().id, u"system-light");
  EXPECT_EQ(themeChanges, 0);
}

TEST_F(ThemeManagerTest, everyAssignmentWritesAndAppliesButOnlyChangesNotify) {
  const auto manager = start();
  int selectedChanges = 0;
  int followChanges = 0;
  int themeChanges = 0;
  manager->selectedThemeIdChanged().connect([&] { ++selectedChanges; });
  manager->followSystemChanged().connect([&] { ++followChanges; });
  manager->currentThemeChanged().connect([&] { ++themeChanges; });
  std::vector<std::string> written;
  store_.changed.connect([&](const std::string& key) { written.push_back(key); });
  // Counted after construction, which has already applied an appearance once.
  const size_t applied = app_.calls.size();

  // Both calls assign the value already held. They still write their keys and apply the
  // appearance, one time each, but no changed signal fires.
  manager->setSelectedThemeId(u"system-light");
  manager->setFollowSystem(true);
  EXPECT_EQ(written, (std::vector<std::string>{"themeSelectedId", "themeFollowSystem"}));
  EXPECT_EQ(app_.calls.size(), applied + 2);
  // The counters can only go up, so a sum of zero means that none of the three signals fired.
  EXPECT_EQ(selectedChanges + followChanges + themeChanges, 0);
  EXPECT_EQ(storedText("themeSelectedId"), "system-light");
  EXPECT_EQ(storedFlag("themeFollowSystem"), true);

  // Not the current slot: stored and notified, but the theme stays.
  manager->setSelectedThemeId(u"dracula");
  EXPECT_EQ(selectedChanges, 1);
  EXPECT_EQ(themeChanges, 0);
  // This brings dracula, selected above, into use, hence the first theme change.
  manager->setFollowSystem(false);
  EXPECT_EQ(followChanges, 1);
  EXPECT_EQ(themeChanges, 1);
  EXPECT_EQ(app_.last(), AppearanceOverride::dark);

  // Neither slot is in use with a fixed theme, so the ids are stored and the theme count stays at
  // 1.
  manager->setLightThemeId(u"nord-light");
  manager->setDarkThemeId(u"tokyo-night");
  EXPECT_EQ(storedText("themeLightId"), "nord-light");
  EXPECT_EQ(storedText("themeDarkId"), "tokyo-night");
  EXPECT_EQ(themeChanges, 1);
}

TEST_F(ThemeManagerTest, aRegistryThatLosesTheThemeFallsBackToSystemLight) {
  // A registry of its own, because the test replaces the theme list and the shared one has to stay
  // whole for the other tests.
  SystemColors colors;
  ThemeRegistry registry(KESTROW_SOURCE_THEMES_DIR, colors);
  store_.set("themeFollowSystem", false);
  store_.set("themeSelectedId", "dracula");
  ThemeManager manager(store_, registry, desktop_, app_);
  int themeChanges = 0;
  manager.currentThemeChanged().connect([&] { ++themeChanges; });
  EXPECT_EQ(manager.currentTheme().id, u"dracula");
  // The argument is fetched from the old list before set() replaces it. After that the selected id
  // dracula matches nothing, so the manager falls back to system-light and reports one change.
  registry.themes().set({registry.theme(u"system-light")});
  EXPECT_EQ(manager.currentTheme().id, u"system-light");
  EXPECT_EQ(themeChanges, 1);
}

}  // namespace
}  // namespace kestrow::themes
