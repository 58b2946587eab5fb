#pragma once

#include <functional>
#include <optional>
#include <string>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include "app/settings/NotificationPermission.h"
#include "app/settings/SettingsFontCatalog.h"
#include "app/settings/SettingsTab.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
class EventControllerMotion;
}  // namespace Gtk
namespace kf {
class Defaults;
}

namespace kestrow::settings::ui {

class SettingsPanel;

// The settings inside the main window, in place of its panes: the settings shell over the
// editor's background at the window's opacity ("windowOpacity", 1 when absent), and a bottom
// toolbar, shown while the pointer is near the bottom, whose gear closes the settings. Main
// thread.
class InlineSettingsView : public Gtk::Overlay {
 public:
  struct Inputs {
    kf::Defaults* store = nullptr;  // borrowed; outlives the view
    FontCatalog* fonts = nullptr;   // borrowed
    themes::Theme theme = themes::Theme::fallback();
    std::optional<SettingsTab> initialTab;
    bool initialToolbarVisible = false;
    // Clears the window's flag for shown settings.
    std::function<void()> closeSettings;
    // Borrowed; may be null.
    NotificationPermission* notifications = nullptr;
    // The Markup tab's panel, made each time the tab is shown.
    std::function<Gtk::Widget*()> makeMarkupPanel;
    // The Export tab's panel, made each time the tab is shown.
    std::function<Gtk::Widget*()> makeExportPanel;
    bool hasExportErrors = false;
    // The widget the Export tab scrolls to while errors are recorded (see SettingsPanel).
    std::string exportScrollTarget;
    // The Shortcuts and Data tabs' panels.
    std::function<Gtk::Widget*()> makeShortcutsPanel;
    std::function<Gtk::Widget*()> makeStoragePanel;
    // The General tab's panel; an update found flags its tab.
    std::function<Gtk::Widget*()> makeGeneralPanel;
    bool generalFlagged = false;
  };

  explicit InlineSettingsView(Inputs inputs);
  ~InlineSettingsView() override;

  [[nodiscard]] SettingsPanel& shell() { return *shell_; }
  [[nodiscard]] Gtk::Button& closeButton() { return close_; }
  [[nodiscard]] bool isToolbarShown() const { return toolbar_.get_reveal_child(); }
  // The background's alpha, from the stored opacity.
  [[nodiscard]] double backgroundAlpha() const { return backgroundAlpha_; }
  // The pointer moved to `y` of the view, or left it (public for tests).
  void pointerMoved(double y);

 private:
  void applyBackground();

  Inputs inputs_;
  Gtk::Box background_;
  SettingsPanel* shell_ = nullptr;
  Gtk::Revealer toolbar_;
  Gtk::Box toolbarRow_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::Button close_;
  Glib::RefPtr<Gtk::EventControllerMotion> motion_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  double backgroundAlpha_ = 1.0;
  bool initiallyShown_ = false;
};

}  // namespace kestrow::settings::ui
