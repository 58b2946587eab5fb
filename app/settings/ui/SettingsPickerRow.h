#pragma once

#include <optional>
#include <string>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>

#include "app/rendered/settings/SettingsPicker.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace Gtk {
class SizeGroup;
class StringList;
}  // namespace Gtk

namespace kestrow::settings::ui {

// A labelled choice row of the settings: the title with its smaller help line on the left and a
// drop-down of the picker's option titles on the right, the pointing hand over it. Choosing an
// item writes its value through the picker's binding; `refresh` shows a value changed
// elsewhere without writing anything. Rows that share `labels` line their drop-downs up, and
// rows that share `pickers` give them one width, the widest one's. Assistive technology names
// the drop-down by the title. Main thread.
class SettingsPickerRow : public Gtk::Box, public ThemedSettingsWidget {
 public:
  // `labels` and `pickers` may be null.
  SettingsPickerRow(rendered::SettingsPicker<std::string> picker, themes::Theme theme,
                    const Glib::RefPtr<Gtk::SizeGroup>& labels,
                    const Glib::RefPtr<Gtk::SizeGroup>& pickers);
  ~SettingsPickerRow() override;

  [[nodiscard]] rendered::SettingsPicker<std::string>& picker() { return picker_; }
  [[nodiscard]] Gtk::DropDown& dropDown() { return dropDown_; }
  // The title of the item shown now; empty when none is.
  [[nodiscard]] std::string shownTitle() const;
  // The bound value or the options may have changed elsewhere.
  void refresh();
  // Chooses the item titled `title` as the user would (for tests); false when none is.
  bool choose(const std::string& title);
  void setTheme(themes::Theme theme) override;

 private:
  void applyItems();
  void applyTheme();

  rendered::SettingsPicker<std::string> picker_;
  themes::Theme theme_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL, 1};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Glib::RefPtr<Gtk::StringList> items_;
  Gtk::DropDown dropDown_;
  // Set while the row itself moves the drop-down: that is no choice of the user's.
  bool applying_ = false;
};

}  // namespace kestrow::settings::ui
