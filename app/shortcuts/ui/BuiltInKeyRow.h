#pragma once

#include <string>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
}

namespace kestrow::shortcuts::ui {

// A key the editor handles itself: its name (truncated first when the row is narrow) and its
// keys as written out for people. It takes no input. Main thread.
class BuiltInKeyRow : public Gtk::Box, public settings::ui::ThemedSettingsWidget {
 public:
  BuiltInKeyRow(const std::string& name, const std::string& keys, themes::Theme theme);
  ~BuiltInKeyRow() override;

  [[nodiscard]] const Gtk::Label& nameLabel() const { return name_; }
  [[nodiscard]] const Gtk::Label& keysLabel() const { return keys_; }
  void setTheme(themes::Theme theme) override;

 private:
  Gtk::Label name_;
  Gtk::Label keys_;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

}  // namespace kestrow::shortcuts::ui
