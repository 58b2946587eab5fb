#pragma once

#include <memory>

#include <gtkmm/box.h>

#include "app/themes/Theme.h"

namespace kestrow::shell {
class AutomationPolicy;
}  // namespace kestrow::shell

namespace kestrow::settings::ui {
class MasterSettingsToggle;
class SettingsSection;
class SettingsToggle;
}  // namespace kestrow::settings::ui

namespace kestrow::automation::ui {

// The settings' "Automation" section: the master switch that refuses every request of other
// programs, and below it whether they may read and whether they may change the notes (both
// rows disabled and dimmed while the master switch is on). Everything is stored through
// `policy`'s settings store. Main thread.
class AutomationSettingsSection : public Gtk::Box {
 public:
  // `policy` is borrowed and outlives the section.
  AutomationSettingsSection(shell::AutomationPolicy& policy, themes::Theme theme);
  ~AutomationSettingsSection() override;
  AutomationSettingsSection(const AutomationSettingsSection&) = delete;
  AutomationSettingsSection& operator=(const AutomationSettingsSection&) = delete;

  [[nodiscard]] settings::ui::SettingsToggle& masterToggle();
  [[nodiscard]] settings::ui::SettingsToggle& readsToggle() { return *reads_; }
  [[nodiscard]] settings::ui::SettingsToggle& writesToggle() { return *writes_; }
  [[nodiscard]] Gtk::Box& permissionRows() { return rows_; }

 private:
  void applyMasterState();

  shell::AutomationPolicy& policy_;
  std::unique_ptr<settings::ui::SettingsSection> section_;
  std::unique_ptr<settings::ui::MasterSettingsToggle> master_;
  Gtk::Box rows_;
  std::unique_ptr<settings::ui::SettingsToggle> reads_;
  std::unique_ptr<settings::ui::SettingsToggle> writes_;
};

}  // namespace kestrow::automation::ui
