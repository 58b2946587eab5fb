#pragma once

#include <functional>
#include <string>

#include <giomm/simpleactiongroup.h>
#include <gtkmm/menubutton.h>

#include "app/rendered/toolbar/AppearanceControls.h"

namespace kestrow::settings::ui {

// A choice among the items of a picker menu, shown as a menu button reading the chosen item's
// title over a menu of radio items, its sections headed or divided as the menu says (a drop-down
// has no sections). The menu opens below the button, or above it when there is more room there,
// and scrolls where the window has no room for all of it. Choosing an item hands its value to
// `onChoose`; the button then reads its title. Main thread.
class PickerMenuButton : public Gtk::MenuButton {
 public:
  // `label` names the button for assistive technology, which reads the chosen item's title as
  // its description. A `selected` value that no item has shows
  // as itself.
  PickerMenuButton(std::string label, rendered::PickerMenu menu, const std::string& selected,
                   std::function<void(const std::string&)> onChoose);

  [[nodiscard]] const rendered::PickerMenu& menu() const { return menu_; }
  // Chooses `value` as a click on its item does; a value no item has is ignored.
  void choose(const std::string& value);

 private:
  void fitMenuInWindow();

  rendered::PickerMenu menu_;
  std::function<void(const std::string&)> onChoose_;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;
  Glib::RefPtr<Gio::SimpleAction> action_;
};

}  // namespace kestrow::settings::ui
