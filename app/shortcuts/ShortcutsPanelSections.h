#pragma once

#include <optional>
#include <vector>

#include "app/shortcuts/AppAction.h"
#include "platform/base/Text.h"

namespace kestrow::shortcuts {

// One block of the shortcuts panel: a section of actions, in declaration order.
struct ShortcutsPanelSection {
  AppActionSection section = AppActionSection::menuCommands;
  kf::Text title;
  std::optional<kf::Text> aside;
  std::vector<AppAction> actions;

  bool operator==(const ShortcutsPanelSection&) const = default;
};

// The five action sections in their order; only "Global" carries an aside, and only where the
// desktop offers global shortcuts at all (elsewhere its rows say so themselves).
[[nodiscard]] std::vector<ShortcutsPanelSection> shortcutsPanelSections(
    bool globalShortcutsAvailable);

// The block of built-in keys after the sections.
[[nodiscard]] kf::Text builtInKeysTitle();
[[nodiscard]] kf::Text builtInKeysAside();
[[nodiscard]] kf::Text resetToDefaultsLabel();

}  // namespace kestrow::shortcuts
