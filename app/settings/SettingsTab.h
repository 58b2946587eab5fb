#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// The tabs of the settings shell and which one it opens on.
namespace kestrow::settings {

// In sidebar order. The raw values are what requests and stored choices name ("Data" for
// `storage`); the case names are not raw values.
enum class SettingsTab { general, appearance, markup, shortcuts, storage, exporting };

[[nodiscard]] const std::array<SettingsTab, 6>& allSettingsTabs();
// "General", "Appearance", "Markup", "Shortcuts", "Data", "Export".
[[nodiscard]] std::string_view rawValue(SettingsTab tab);
// The tab a raw value names exactly (case included); none for any other text.
[[nodiscard]] std::optional<SettingsTab> settingsTabFromRawValue(std::string_view raw);
// The sidebar's tool tip and accessible label (the raw value).
[[nodiscard]] std::string title(SettingsTab tab);
// The symbol's name in the symbol table.
[[nodiscard]] std::string_view symbolName(SettingsTab tab);

// The tab the shell opens on, among the tabs whose panels exist (`shown`, never empty): Export
// while export errors are recorded, else the requested tab, else General; a choice whose panel
// does not exist falls back to General, and without General to the first shown tab.
[[nodiscard]] SettingsTab initialSettingsTab(bool hasExportErrors,
                                             std::optional<SettingsTab> requested,
                                             const std::set<SettingsTab>& shown);

}  // namespace kestrow::settings
