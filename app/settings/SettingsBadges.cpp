/*
 * Turns the flags gathered in a SettingsBadges into a dot colour for a tab and the words spoken
 * for that dot. The description asks the colour function first, so the flags are tested in one
 * place.
 */
#include "app/settings/SettingsBadges.h"

namespace kestrow::settings {

std::optional<BadgeColour> tabBadge(SettingsTab tab, const SettingsBadges& badges) {
  switch (tab) {
    case SettingsTab::general:
      if (badges.updateAvailable) return BadgeColour::tint;
      break;
    case SettingsTab::shortcuts:
      if (badges.shortcutsClearedByUpgrade) return BadgeColour::tint;
      break;
    case SettingsTab::exporting:
      if (badges.exportFailed) return BadgeColour::red;
      break;
    case SettingsTab::appearance:
    case SettingsTab::markup:
    case SettingsTab::storage:
      break;
  }
  return std::nullopt;
}

std::string tabBadgeDescription(SettingsTab tab, const SettingsBadges& badges) {
  // Past this check the tab's flag is known to be set, so the switch picks words by tab alone.
  if (!tabBadge(tab, badges)) return {};
  switch (tab) {
    case SettingsTab::general:
      return "Update available";
    case SettingsTab::shortcuts:
      return "Shortcuts cleared by an upgrade";
    case SettingsTab::exporting:
      return "Export failed";
    case SettingsTab::appearance:
    case SettingsTab::markup:
    case SettingsTab::storage:
      break;
  }
  return {};
}

}  // namespace kestrow::settings
