#pragma once

#include <optional>
#include <string>

#include "app/settings/SettingsTab.h"

// The dots that mark settings tabs, each following a model outside the settings.
namespace kestrow::settings {

struct SettingsBadges {
  // The update checker found a newer version: General.
  bool updateAvailable = false;
  // An upgrade cleared shortcuts the user has not looked at yet: Shortcuts.
  bool shortcutsClearedByUpgrade = false;
  // The last export run recorded errors: Export.
  bool exportFailed = false;
  bool operator==(const SettingsBadges&) const = default;
};

// `tint` is the sidebar's own colour (the theme's secondary colour); `red` the system red.
enum class BadgeColour { tint, red };

// The badge `tab` carries now; none for no badge.
[[nodiscard]] std::optional<BadgeColour> tabBadge(SettingsTab tab, const SettingsBadges& badges);
// What a screen reader says of the badge of `tab`; empty while it carries none.
[[nodiscard]] std::string tabBadgeDescription(SettingsTab tab, const SettingsBadges& badges);

}  // namespace kestrow::settings
