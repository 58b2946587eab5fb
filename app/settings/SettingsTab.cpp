/*
 * Holds the fixed facts about each settings tab, namely its order, stored text and symbol, and
 * chooses the tab to open on. Parsing and titles both go through rawValue, so changing a string
 * there changes what is shown and which stored choices are still recognised.
 */
#include "app/settings/SettingsTab.h"

#include <cassert>

namespace kestrow::settings {

const std::array<SettingsTab, 6>& allSettingsTabs() {
  static constexpr std::array<SettingsTab, 6> tabs{SettingsTab::general, SettingsTab::appearance,
                                                   SettingsTab::markup,  SettingsTab::shortcuts,
                                                   SettingsTab::storage, SettingsTab::exporting};
  return tabs;
}

std::string_view rawValue(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general:
      return "General";
    case SettingsTab::appearance:
      return "Appearance";
    case SettingsTab::markup:
      return "Markup";
    case SettingsTab::shortcuts:
      return "Shortcuts";
    case SettingsTab::storage:
      return "Data";
    case SettingsTab::exporting:
      return "Export";
  }
  return "General";
}

std::optional<SettingsTab> settingsTabFromRawValue(std::string_view raw) {
  // Only tabs in the array above can be found, so a new tab needs an entry there as well as a raw
  // value.
  for (const SettingsTab tab : allSettingsTabs()) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

std::string title(SettingsTab tab) { return std::string(rawValue(tab)); }

std::string_view symbolName(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general:
      return "gearshape";
    case SettingsTab::appearance:
      return "paintbrush";
    case SettingsTab::markup:
      return "number.square";
    case SettingsTab::shortcuts:
      return "keyboard";
    case SettingsTab::storage:
      return "externaldrive";
    case SettingsTab::exporting:
      return "square.and.arrow.up";
  }
  return "gearshape";
}

SettingsTab initialSettingsTab(bool hasExportErrors, std::optional<SettingsTab> requested,
                               const std::set<SettingsTab>& shown) {
  assert(!shown.empty());
  std::optional<SettingsTab> choice = requested;
  // Errors replace the request before the shown check, so the request is not tried again
  // afterwards: with errors, markup requested and only general and markup shown, the result is
  // general.
  if (hasExportErrors) choice = SettingsTab::exporting;
  if (choice && shown.contains(*choice)) return *choice;
  if (shown.contains(SettingsTab::general)) return SettingsTab::general;
  // The set orders tabs as the enum declares them, so {storage, markup} gives markup.
  // Dereferencing begin relies on the set not being empty.
  return *shown.begin();
}

}  // namespace kestrow::settings
