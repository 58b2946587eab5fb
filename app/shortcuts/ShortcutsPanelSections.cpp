/*
 * Builds the shortcuts panel as plain data: each call walks a fixed section order and picks the
 * matching actions out of the full action list, so a section without actions still yields a block.
 * The other functions only supply translated wording, and nothing is kept between calls.
 */
#include "app/shortcuts/ShortcutsPanelSections.h"

#include <array>

#include "platform/base/L10n.h"

namespace kestrow::shortcuts {

std::vector<ShortcutsPanelSection> shortcutsPanelSections(bool globalShortcutsAvailable) {
  using enum AppActionSection;
  constexpr std::array order{menuCommands, editorActions, editorTextCommands, pinnedNotes, global};
  std::vector<ShortcutsPanelSection> sections;
  for (const AppActionSection section : order) {
    ShortcutsPanelSection block{.section = section, .title = title(section)};
    if (section == global && globalShortcutsAvailable) {
      block.aside = kf::tr("Works even when Kestrow is not focused",
                           "Shortcuts settings: the aside of the Global section");
    }
    for (const AppAction action : allAppActions()) {
      // The qualifier is needed because the loop variable `section` hides the function of the same
      // name.
      if (shortcuts::section(action) == section) block.actions.push_back(action);
    }
    sections.push_back(std::move(block));
  }
  return sections;
}

kf::Text builtInKeysTitle() {
  return kf::tr("Built-in Editor Keys", "Shortcuts settings section header");
}

kf::Text builtInKeysAside() {
  return kf::tr("Fixed shortcuts, not reassignable",
                "Shortcuts settings: the aside of the built-in keys");
}

kf::Text resetToDefaultsLabel() {
  return kf::tr("Reset to Defaults", "Shortcuts settings: put every shortcut back");
}

}  // namespace kestrow::shortcuts
