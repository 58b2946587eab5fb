/*
 * Builds the tab once, from the section list, the built-in keys and the reset button, and
 * afterwards only updates the rows. Rows and the reset button write to the store; the store's two
 * signals lead back to `refresh()`, which hands each row its standing conflicts and so makes it
 * read its binding again. No row needs to know of another: a change in one reaches the rest
 * through the store.
 */
#include "app/shortcuts/ui/ShortcutsSettingsPanel.h"

#include <optional>
#include <string>
#include <utility>

#include "app/settings/ui/SettingsResetButton.h"
#include "app/settings/ui/SettingsSection.h"
#include "app/shortcuts/ShortcutsPanelSections.h"
#include "app/shortcuts/ui/BuiltInKeyRow.h"
#include "app/shortcuts/ui/ShortcutRow.h"

namespace kestrow::shortcuts::ui {

namespace {

// Keeps "no text" apart from an empty text for the section's constructor.
std::optional<std::string> utf8(const std::optional<kf::Text>& text) {
  return text ? std::optional<std::string>(kf::toUtf8(*text)) : std::nullopt;
}

}  // namespace

ShortcutsSettingsPanel::ShortcutsSettingsPanel(ShortcutStore& store,
                                               std::unique_ptr<GlobalHotKeyPort> hotKeys,
                                               themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16), store_(store), hotKeys_(std::move(hotKeys)) {
  set_margin_start(24);
  set_margin_end(24);
  // Read once: the sections are laid out for this answer and not rebuilt. A null port counts as
  // unavailable.
  const bool globalAvailable = hotKeys_ != nullptr && hotKeys_->isAvailable();
  for (const ShortcutsPanelSection& block : shortcutsPanelSections(globalAvailable)) {
    auto* section = Gtk::make_managed<settings::ui::SettingsSection>(
        kf::toUtf8(block.title), utf8(block.aside), std::nullopt, theme);
    for (const AppAction action : block.actions) {
      // Managed widgets belong to the container they are appended to, so `rows_` and `sections_`
      // hold plain pointers that must not be deleted.
      auto* row = Gtk::make_managed<ShortcutRow>(action, store_, hotKeys_.get(), theme);
      section->content().append(*row);
      // An action may stand in one section only: a second row would replace the first in this map,
      // and `refresh()` would no longer reach the first.
      rows_[action] = row;
    }
    append(*section);
    sections_.push_back(section);
  }
  auto* builtIn = Gtk::make_managed<settings::ui::SettingsSection>(
      kf::toUtf8(builtInKeysTitle()), kf::toUtf8(builtInKeysAside()), std::nullopt, theme);
  for (const BuiltInKey& key : ShortcutStore::builtInKeys()) {
    builtIn->content().append(*Gtk::make_managed<BuiltInKeyRow>(key.name, key.keys, theme));
  }
  append(*builtIn);
  sections_.push_back(builtIn);
  reset_ = Gtk::make_managed<settings::ui::SettingsResetButton>(
      kf::toUtf8(resetToDefaultsLabel()), [this] { store_.resetAllBindings(); }, theme);
  append(*reset_);
  connections_.push_back(store_.customBindings().changed().connect([this] { refresh(); }));
  connections_.push_back(
      store_.unacknowledgedUpgradeClears().changed().connect([this] { refresh(); }));
  refresh();
}

// The handlers are lambdas over `this`, which sigc++ does not disconnect by itself, and the
// borrowed store can outlive the panel.
ShortcutsSettingsPanel::~ShortcutsSettingsPanel() {
  for (sigc::connection& connection : connections_) connection.disconnect();
}

void ShortcutsSettingsPanel::refresh() {
  auto conflicts = store_.conflictsByAction();
  for (auto& [action, row] : rows_) {
    // `conflicts` is a local copy, so each list can be moved out of it. An action without an entry
    // gets an empty list, not a skipped call: that is what takes down a conflict that has been
    // resolved.
    const auto found = conflicts.find(action);
    row->setStandingConflicts(found == conflicts.end() ? std::vector<ShortcutOwner>{}
                                                       : std::move(found->second));
  }
}

}  // namespace kestrow::shortcuts::ui
