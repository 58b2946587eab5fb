#pragma once

#include <functional>
#include <string>

#include <glibmm/refptr.h>
#include <gtkmm/button.h>

#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
class EventControllerMotion;
}  // namespace Gtk

namespace kestrow::settings::ui {

// The quiet text button with which a settings panel offers a panel-wide action ("Reset to
// Defaults"): small medium-weight text on a faint rounded background that brightens a little
// while the pointer is over it. A click runs the action once and asks nothing; an owner that
// wants a confirmation asks it in the action. Main thread.
class SettingsResetButton : public Gtk::Button, public ThemedSettingsWidget {
 public:
  // `label` is already in the user's language.
  SettingsResetButton(std::string label, std::function<void()> action, themes::Theme theme);
  ~SettingsResetButton() override;

  [[nodiscard]] bool isHovered() const { return isHovered_; }
  void setTheme(themes::Theme theme) override;
  // What pointer motion reports (the controller's handlers; public for tests).
  void setHovered(bool isHovered);

 private:
  void applyTheme();

  std::function<void()> action_;
  themes::Theme theme_;
  bool isHovered_ = false;
  Glib::RefPtr<Gtk::EventControllerMotion> motion_;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

}  // namespace kestrow::settings::ui
