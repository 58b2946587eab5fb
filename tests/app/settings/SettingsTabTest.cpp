/*
 * Checks how settings tabs convert to and from their raw strings, and which tab the settings shell
 * opens on. The first test sends every listed tab through rawValue and back; the second runs a
 * table of cases through initialSettingsTab. Both call free functions on plain values, so no
 * defaults store or window is set up.
 */
#include <gtest/gtest.h>

#include "app/settings/SettingsTab.h"

namespace kestrow::settings {
namespace {

TEST(SettingsTab, rawValuesAreTheTitlesAndNotTheCaseNames) {
  EXPECT_EQ(settingsTabFromRawValue("Data"), SettingsTab::storage);
  EXPECT_EQ(settingsTabFromRawValue("Export"), SettingsTab::exporting);
  EXPECT_EQ(settingsTabFromRawValue("Appearance"), SettingsTab::appearance);
  // The match is exact: lower-case words, the empty string and a title with a trailing space give
  // nullopt, not the nearest tab.
  for (const char* other : {"storage", "export", "appearance", "", "Data "}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(settingsTabFromRawValue(other), std::nullopt);
  }
  for (const SettingsTab tab : allSettingsTabs()) {
    EXPECT_EQ(settingsTabFromRawValue(rawValue(tab)), tab);
    EXPECT_EQ(title(tab), rawValue(tab));
  }
  EXPECT_EQ(symbolName(SettingsTab::appearance), "paintbrush");
}

TEST(SettingsTab, theShellOpensOnExportErrorsThenTheRequestThenGeneral) {
  const std::set<SettingsTab> all(allSettingsTabs().begin(), allSettingsTabs().end());
  const std::set<SettingsTab> appearanceOnly{SettingsTab::appearance};
  struct Case {
    const char* name;
    bool errors;
    std::optional<SettingsTab> requested;
    const std::set<SettingsTab>* shown;
    SettingsTab expected;
  };
  // Errors pick the export tab only when it is among the shown ones: with errors set and
  // appearanceOnly, the result is appearance.
  const Case cases[] = {
      {"errors win over the request", true, SettingsTab::shortcuts, &all, SettingsTab::exporting},
      {"the request", false, SettingsTab::shortcuts, &all, SettingsTab::shortcuts},
      {"no request", false, std::nullopt, &all, SettingsTab::general},
      {"a tab without its panel", false, SettingsTab::storage, &appearanceOnly,
       SettingsTab::appearance},
      {"errors without the export panel", true, std::nullopt, &appearanceOnly,
       SettingsTab::appearance},
      {"the only panel asked for", false, SettingsTab::appearance, &appearanceOnly,
       SettingsTab::appearance},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(initialSettingsTab(c.errors, c.requested, *c.shown), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::settings
