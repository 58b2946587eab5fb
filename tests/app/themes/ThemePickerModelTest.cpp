/*
 * Checks the model behind the theme picker: the rows for missing themes, the two grids of tiles,
 * the column layout, the themes folder and the load diagnostics. The picker stands on a
 * ThemeManager, which stands on a store and a registry, so a choice made in the picker is checked
 * again in the manager or the store. A test fills the store, calls open(), and then reads the
 * picker or listens to its changed signal. Unlike a suite-wide registry, the one here belongs to a
 * single test, since some tests publish new values through it.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "app/themes/ThemePickerModel.h"
#include "platform/base/Defaults.h"

namespace kestrow::themes {
namespace {

namespace fs = std::filesystem;
using Slot = ThemePickerModel::Slot;
using Target = ThemePickerModel::GridTarget;

// Records the folders it is asked for, so no file manager opens during a test.
class FakeRevealer final : public FolderRevealer {
 public:
  void revealFolder(const fs::path& folder) override { revealed.push_back(folder); }
  std::vector<fs::path> revealed;
};

class ThemePickerModelTest : public ::testing::Test {
 protected:
  // Members are initialized in the order they are declared, and colors_ stands before registry_,
  // so the colours exist when the registry is built from them.
  ThemePickerModelTest() : registry_(KESTROW_SOURCE_THEMES_DIR, colors_) {}

  // A picker over a manager that read `store_` as it stands.
  ThemePickerModel& open() {
    // The old picker has to go first: it was built from the old manager, which the next line
    // destroys. A reference returned by an earlier call is dangling from here on.
    picker_.reset();
    manager_ = std::make_unique<ThemeManager>(store_, registry_, desktop_, app_);
    picker_ = std::make_unique<ThemePickerModel>(*manager_, registry_, revealer_);
    return *picker_;
  }

  // Returns a list, not a single id, so a second marked tile in a section would show up, and no
  // mark at all gives an empty list.
  static std::vector<kf::Text> selectedIds(const ThemePickerModel::GridSection& section) {
    std::vector<kf::Text> ids;
    for (const auto& tile : section.tiles) {
      if (tile.isSelected) ids.push_back(tile.theme.id);
    }
    return ids;
  }

  SystemColors colors_;
  ThemeRegistry registry_;
  kf::Defaults store_{"themes-test", "/nonexistent/kestrow-theme-picker-test"};
  LightSystemAppearance desktop_;
  IgnoredAppAppearance app_;
  FakeRevealer revealer_;
  // Declared after what they are built from, so they are destroyed first, the picker before its
  // manager.
  std::unique_ptr<ThemeManager> manager_;
  std::unique_ptr<ThemePickerModel> picker_;
};

// What counts as missing depends on the mode: the light and dark ids while following, the selected
// id otherwise. In the first row the selected id ocean is not loaded, yet nothing is listed,
// because following is on and both slots resolve.
TEST_F(ThemePickerModelTest, listsOnlyTheMissingChoicesInUse) {
  struct Case {
    const char* name;
    bool follow;
    const char* selected;
    const char* light;
    const char* dark;
    std::vector<ThemePickerModel::MissingSelection> missing;
  };
  const Case cases[] = {
      {"following, all loaded", true, "ocean", "system-light", "dracula", {}},
      {"following, light missing",
       true,
       "system-light",
       "ocean",
       "system-dark",
       {{.slot = Slot::light, .missingId = u"ocean"}}},
      {"following, dark missing",
       true,
       "system-light",
       "system-light",
       "ocean",
       {{.slot = Slot::dark, .missingId = u"ocean"}}},
      {"following, both missing: light first",
       true,
       "system-light",
       "sea",
       "ocean",
       {{.slot = Slot::light, .missingId = u"sea"}, {.slot = Slot::dark, .missingId = u"ocean"}}},
      {"fixed, selected missing",
       false,
       "ocean",
       "sea",
       "sky",
       {{.slot = Slot::manual, .missingId = u"ocean"}}},
      {"fixed, selected loaded, slots missing", false, "nord-light", "sea", "sky", {}},
      {"ids differ from loaded ones only in case",
       false,
       "Dracula",
       "",
       "",
       {{.slot = Slot::manual, .missingId = u"Dracula"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one store, so each of them writes all four keys, and open() then builds a
    // manager that reads them.
    store_.set("themeFollowSystem", c.follow);
    store_.set("themeSelectedId", c.selected);
    store_.set("themeLightId", c.light);
    store_.set("themeDarkId", c.dark);
    EXPECT_EQ(open().missingSelections(), c.missing);
  }
}

TEST_F(ThemePickerModelTest, missingRowsSayWhatTheIdWasForAndResetToTheSystemTheme) {
  struct Case {
    Slot slot;
    // The slot's name joined to the missing id, which keeps rows apart when both slots lack the
    // same theme.
    std::u16string_view rowId;
    std::u16string_view explanation;
    std::u16string_view button;
    const char* key;
    const char* reset;
  };
  const Case cases[] = {
      {Slot::light, u"light-ocean", u"Used as the light theme when following system appearance.",
       u"Use System Light", "themeLightId", "system-light"},
      {Slot::dark, u"dark-ocean", u"Used as the dark theme when following system appearance.",
       u"Use System Dark", "themeDarkId", "system-dark"},
      {Slot::manual, u"manual-ocean", u"Used as the currently selected theme.", u"Use System Light",
       "themeSelectedId", "system-light"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A slot is reported just in its own mode, so following is on for the light and dark rows and
    // off for the manual one.
    store_.set("themeFollowSystem", c.slot != Slot::manual);
    // All three keys get loaded ids first, which leaves the ocean written next as the single
    // missing choice.
    store_.set("themeSelectedId", "system-dark");
    store_.set("themeLightId", "system-dark");
    store_.set("themeDarkId", "system-light");
    store_.set(c.key, "ocean");
    ThemePickerModel& picker = open();
    const auto missing = picker.missingSelections();
    // Fatal, because the lines below index the first element.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].id(), c.rowId);
    EXPECT_EQ(ThemePickerModel::missingTitle(missing[0]), u"Missing theme: ocean");
    EXPECT_EQ(ThemePickerModel::explanation(c.slot), c.explanation);
    EXPECT_EQ(ThemePickerModel::resetTitle(c.slot), c.button);

    int changes = 0;
    picker.changed().connect([&] { ++changes; });
    picker.resetToSystemTheme(missing[0].slot);
    EXPECT_EQ(store_.stringForKey(c.key), c.reset);
    EXPECT_TRUE(picker.missingSelections().empty());
    // Asks for at least one notice and leaves the exact number open.
    EXPECT_GE(changes, 1);
  }
}

TEST_F(ThemePickerModelTest, gridsWriteTheChoiceOfTheirMode) {
  store_.set("themeLightId", "nord-light");
  store_.set("themeDarkId", "dracula");
  store_.set("themeSelectedId", "solarized-light");
  ThemePickerModel& picker = open();

  auto sections = picker.gridSections();
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].heading, u"Light Theme");
  EXPECT_EQ(sections[1].heading, u"Dark Theme");
  EXPECT_EQ(sections[0].target, Target::lightThemeId);
  EXPECT_EQ(sections[1].target, Target::darkThemeId);
  EXPECT_EQ(sections[0].tiles.size(), 10u);
  EXPECT_EQ(sections[0].tiles.front().theme.id, u"system-light");
  EXPECT_EQ(sections[1].tiles.front().theme.id, u"system-dark");
  EXPECT_EQ(selectedIds(sections[0]), std::vector<kf::Text>{u"nord-light"});
  EXPECT_EQ(selectedIds(sections[1]), std::vector<kf::Text>{u"dracula"});
  EXPECT_EQ(picker.gridSectionSpacing(), 16);

  // The target decides which key is written; the choice goes through the manager into the store.
  picker.select(Target::darkThemeId, u"tokyo-night");
  EXPECT_EQ(manager_->darkThemeId(), u"tokyo-night");
  EXPECT_EQ(store_.stringForKey("themeDarkId"), "tokyo-night");

  manager_->setFollowSystem(false);
  // The sections fetched earlier are a copy and do not follow the change of mode, so they are read
  // again.
  sections = picker.gridSections();
  EXPECT_EQ(sections[0].heading, u"Light");
  EXPECT_EQ(sections[1].heading, u"Dark");
  EXPECT_EQ(sections[0].target, Target::selectedThemeId);
  EXPECT_EQ(sections[1].target, Target::selectedThemeId);
  // With following off the mark comes from the selected id, not from the slots: nord-light and
  // tokyo-night are still set there but carry no mark.
  EXPECT_EQ(selectedIds(sections[0]), std::vector<kf::Text>{u"solarized-light"});
  EXPECT_TRUE(selectedIds(sections[1]).empty());
  EXPECT_EQ(picker.gridSectionSpacing(), 12);

  // Both grids write the one selected id: a dark tile takes the mark from the light grid.
  picker.select(sections[1].target, u"ayu-dark");
  sections = picker.gridSections();
  EXPECT_TRUE(selectedIds(sections[0]).empty());
  EXPECT_EQ(selectedIds(sections[1]), std::vector<kf::Text>{u"ayu-dark"});
  EXPECT_EQ(manager_->currentTheme().id, u"ayu-dark");
}

TEST_F(ThemePickerModelTest, systemThemeTilesShowTheirOwnAppearanceUnderEither) {
  ThemePickerModel& picker = open();
  // What the tile paints its preview with: the theme's named colours in its own appearance.
  const auto background = [](const Theme& theme) {
    const kf::Rgba drawn = drawnColor(
        theme.editorBackground, theme.isDark ? ColorAppearance::dark : ColorAppearance::light);
    return (drawn.red + drawn.green + drawn.blue) / 3;
  };
  const auto texts = [](const Theme& theme) {
    const kf::Rgba drawn = drawnColor(
        theme.paperPattern, theme.isDark ? ColorAppearance::dark : ColorAppearance::light);
    return (drawn.red + drawn.green + drawn.blue) / 3;
  };
  for (const bool currentDark : {false, true}) {
    SCOPED_TRACE(currentDark ? "under a dark appearance" : "under a light appearance");
    // The sections are read after the switch, because a change of the system colours can make the
    // registry rebuild its themes.
    colors_.setDark(currentDark);
    const auto sections = picker.gridSections();
    ASSERT_EQ(sections.size(), 2u);
    // References into sections, which has to stay alive for the checks below.
    const Theme& light = sections[0].tiles.front().theme;
    const Theme& dark = sections[1].tiles.front().theme;
    ASSERT_EQ(light.id, u"system-light");
    ASSERT_EQ(dark.id, u"system-dark");
    EXPECT_GT(background(light), 0.9);
    EXPECT_LT(background(dark), 0.2);
    // Colours mixed from named ones (the paper pattern is a tint of the text colour) too.
    EXPECT_LT(texts(light), 0.1);
    EXPECT_GT(texts(dark), 0.9);
  }
}

TEST_F(ThemePickerModelTest, gridColumnsStayBetweenTheirBounds) {
  struct Case {
    double width;
    ThemePickerModel::GridLayout layout;
  };
  // The rows fit columns of 90 to 120 with gaps of 8. Two columns need 2 * 90 + 8 = 188, so 187
  // still gives one, capped at 120. At 500 five columns fit, and (500 - 4 * 8) / 5 = 93.6. Widths
  // under 90, and NaN, give one column of 90.
  const Case cases[] = {
      {0, {.columns = 1, .columnWidth = 90}},
      {60, {.columns = 1, .columnWidth = 90}},
      {std::numeric_limits<double>::quiet_NaN(), {.columns = 1, .columnWidth = 90}},
      {90, {.columns = 1, .columnWidth = 90}},
      {110, {.columns = 1, .columnWidth = 110}},
      {187, {.columns = 1, .columnWidth = 120}},
      {188, {.columns = 2, .columnWidth = 90}},
      {285, {.columns = 2, .columnWidth = 120}},
      {286, {.columns = 3, .columnWidth = 90}},
      {500, {.columns = 5, .columnWidth = 93.6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const auto layout = ThemePickerModel::gridLayout(c.width);
    EXPECT_EQ(layout.columns, c.layout.columns);
    EXPECT_DOUBLE_EQ(layout.columnWidth, c.layout.columnWidth);
  }
}

TEST_F(ThemePickerModelTest, revealsTheThemesFolderCreatingItFirst) {
  std::string pattern = (fs::temp_directory_path() / "kestrow-picker-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string must be writable, and it returns
  // null when no directory can be made.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  ThemePickerModel& picker = open();
  EXPECT_FALSE(picker.themesFolder().has_value());

  int changes = 0;
  picker.changed().connect([&] { ++changes; });
  const fs::path folder = root / "vault" / ".kestrow" / "themes";
  // The registry announces the new folder and the picker passes that on once. Creating the folder
  // is left to revealThemesFolder.
  registry_.userThemesDirectory().set(folder);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(picker.themesFolder(), folder);
  // None of the three levels below root exists yet, so the parents have to be created as well.
  picker.revealThemesFolder(folder);
  EXPECT_TRUE(fs::is_directory(folder));

  // A file where the folder should be: nothing is created, the file manager is asked anyway.
  const fs::path blocked = root / "file" / "themes";
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // next call.
  std::ofstream(root / "file") << "x";
  picker.revealThemesFolder(blocked);
  EXPECT_EQ(revealer_.revealed, (std::vector<fs::path>{folder, blocked}));
  fs::remove_all(root);
}

TEST_F(ThemePickerModelTest, followsTheRegistrysDiagnostics) {
  ThemePickerModel& picker = open();
  EXPECT_TRUE(picker.loadDiagnostics().empty());
  int changes = 0;
  picker.changed().connect([&] { ++changes; });
  // b.json stands before a.json, so the comparison at the end also shows that the picker keeps the
  // registry's order and does not sort.
  const std::vector<ThemeRegistry::LoadDiagnostic> diagnostics{
      {.filename = u"b.json", .message = u"second"}, {.filename = u"a.json", .message = u"first"}};
  registry_.loadDiagnostics().set(diagnostics);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(picker.loadDiagnostics(), diagnostics);
}

}  // namespace
}  // namespace kestrow::themes
