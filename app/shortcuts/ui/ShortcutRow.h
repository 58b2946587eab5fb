#pragma once

#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/shortcuts/ShortcutRowModel.h"
#include "app/shortcuts/ui/KeyRecorderView.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
}

namespace kestrow::shortcuts::ui {

// One action of the shortcuts panel: its icon and title, its key recorder, and under them at
// most one line: a pending conflict with its buttons, the standing conflict, a refused or
// unavailable global shortcut, or the upgrade clear with "Dismiss". Main thread.
class ShortcutRow : public Gtk::Box, public settings::ui::ThemedSettingsWidget {
 public:
  // Borrows `store` and `hotKeys` (may be null), which outlive the row.
  ShortcutRow(AppAction action, ShortcutStore& store, GlobalHotKeyPort* hotKeys,
              themes::Theme theme);
  ~ShortcutRow() override;

  [[nodiscard]] ShortcutRowModel& model() { return model_; }
  [[nodiscard]] KeyRecorderView& recorder() { return recorder_; }
  [[nodiscard]] Gtk::Label& lineLabel() { return lineLabel_; }
  [[nodiscard]] Gtk::Button& confirmButton() { return confirm_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] Gtk::Button& dismissButton() { return dismiss_; }

  // The store's bindings or the panel's conflict map changed.
  void setStandingConflicts(std::vector<ShortcutOwner> owners);
  void refresh();
  void setTheme(themes::Theme theme) override;

 private:
  void applyTheme();

  ShortcutRowModel model_;
  themes::Theme theme_;
  Gtk::Box mainLine_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Image icon_;
  Gtk::Label title_;
  KeyRecorderView recorder_;
  Gtk::Box extraLine_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Label lineLabel_;
  Gtk::Button confirm_;
  Gtk::Button cancel_;
  Gtk::Button dismiss_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  sigc::connection modelConnection_;
};

}  // namespace kestrow::shortcuts::ui
