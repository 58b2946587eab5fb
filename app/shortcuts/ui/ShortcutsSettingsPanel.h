#pragma once

#include <map>
#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/ShortcutRowModel.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/themes/Theme.h"

namespace kestrow::settings::ui {
class SettingsResetButton;
class SettingsSection;
}  // namespace kestrow::settings::ui

namespace kestrow::shortcuts::ui {

class BuiltInKeyRow;
class ShortcutRow;

// The Shortcuts tab: one section per group of actions, each action a row with its recorder
// and conflict lines; the editor's fixed keys; and "Reset to Defaults", which puts every
// binding back at once. The rows follow the store: a change from any row, the reset or the
// launch's upgrade resolution shows in every row, with the standing conflicts recomputed.
// Borrows `store`; owns `hotKeys` (may be null: no global hot keys). Main thread.
class ShortcutsSettingsPanel : public Gtk::Box {
 public:
  ShortcutsSettingsPanel(ShortcutStore& store, std::unique_ptr<GlobalHotKeyPort> hotKeys,
                         themes::Theme theme);
  ~ShortcutsSettingsPanel() override;

  [[nodiscard]] ShortcutRow& row(AppAction action) const { return *rows_.at(action); }
  [[nodiscard]] const std::vector<settings::ui::SettingsSection*>& sections() const {
    return sections_;
  }
  [[nodiscard]] settings::ui::SettingsResetButton& resetButton() const { return *reset_; }

 private:
  void refresh();

  ShortcutStore& store_;
  std::unique_ptr<GlobalHotKeyPort> hotKeys_;
  std::map<AppAction, ShortcutRow*> rows_;
  std::vector<settings::ui::SettingsSection*> sections_;
  settings::ui::SettingsResetButton* reset_ = nullptr;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::shortcuts::ui
