/*
 * Checks which settings tab carries a badge for each state, and in which colour, by running a
 * table of states through tabBadge and tabBadgeDescription.
 */
#include <gtest/gtest.h>

#include "app/settings/SettingsBadges.h"

namespace kestrow::settings {
namespace {

TEST(SettingsBadges, eachStateMarksItsOwnTabAndExportErrorsAreRed) {
  using enum SettingsTab;
  struct Case {
    const char* name;
    SettingsBadges badges;
    // A row that leaves one of these out expects no badge on that tab.
    std::optional<BadgeColour> general, shortcuts, exporting;
  };
  // The last row sets all three states at once, to show that no badge hides or recolours another.
  const Case cases[] = {
      {.name = "nothing", .badges = {}},
      {.name = "update", .badges = {.updateAvailable = true}, .general = BadgeColour::tint},
      {.name = "cleared shortcuts",
       .badges = {.shortcutsClearedByUpgrade = true},
       .shortcuts = BadgeColour::tint},
      {.name = "failed export", .badges = {.exportFailed = true}, .exporting = BadgeColour::red},
      {.name = "all three",
       .badges = {.updateAvailable = true, .shortcutsClearedByUpgrade = true, .exportFailed = true},
       .general = BadgeColour::tint,
       .shortcuts = BadgeColour::tint,
       .exporting = BadgeColour::red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tabBadge(general, c.badges), c.general);
    EXPECT_EQ(tabBadge(shortcuts, c.badges), c.shortcuts);
    EXPECT_EQ(tabBadge(exporting, c.badges), c.exporting);
    // The other tabs never carry one.
    for (const SettingsTab tab : {appearance, markup, storage}) {
      EXPECT_EQ(tabBadge(tab, c.badges), std::nullopt);
      EXPECT_EQ(tabBadgeDescription(tab, c.badges), "");
    }
    // Text and badge go together: a description without a badge, or a badge without a description,
    // fails here.
    EXPECT_EQ(tabBadgeDescription(general, c.badges).empty(), !c.general.has_value());
    EXPECT_EQ(tabBadgeDescription(exporting, c.badges).empty(), !c.exporting.has_value());
  }
}

}  // namespace
}  // namespace kestrow::settings
