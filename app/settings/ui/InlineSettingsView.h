#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gdkmm/enums.h>
#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/commands/ui/BottomHoverToolbar.h"
#include "app/settings/ui/SettingsPanel.h"

namespace Gtk {
class CssProvider;
}  // namespace Gtk
namespace kf {
class Defaults;
}

namespace kestrow::settings::ui {

// The settings inside the main window, in place of its panes: the settings shell over the
// editor's background at the window's opacity ("windowOpacity", 1 when absent), and a bottom
// hover toolbar, shown while the pointer rests in the view's bottom zone, whose gear closes the
// settings. The view takes keyboard focus, without a focus ring, when the window routes focus to
// the settings. From a Tab or Shift+Tab in the settings until the pointer next moves, the toolbar
// is held shown, so that the gear is a stop of the Tab order like every other control. While
// the settings cannot be saved, a notice at the top says so, with the reason. Main thread.
class InlineSettingsView : public Gtk::Overlay {
 public:
  struct Inputs {
    // What the settings shell inside shows (its store is also where the opacity is read).
    SettingsPanel::Inputs panel;
    bool initialToolbarVisible = false;
    // Clears the window's flag for shown settings.
    std::function<void()> closeSettings;
    // Emitted when the theme to draw with changes (borrowed, outlives the view; null: the
    // view keeps `panel.theme`), and what that theme is now.
    sigc::signal<void()>* themeChanged = nullptr;
    std::function<themes::Theme()> currentTheme;
  };

  explicit InlineSettingsView(Inputs inputs);
  ~InlineSettingsView() override;

  [[nodiscard]] SettingsPanel& shell() { return *shell_; }
  [[nodiscard]] Gtk::Button& closeButton() { return close_; }
  [[nodiscard]] bool isToolbarShown() const { return hoverToolbar_->isShown(); }
  [[nodiscard]] commands::ui::BottomHoverToolbar& hoverToolbar() { return *hoverToolbar_; }
  // The background's alpha, from the stored opacity.
  [[nodiscard]] double backgroundAlpha() const { return backgroundAlpha_; }
  // Redraws the background and everything in the settings in `theme`.
  void setTheme(themes::Theme theme);
  // Redraws the background at the stored "windowOpacity" (the Appearance panel writes it while
  // the settings are shown).
  void applyBackground();
  // The notice shown while the store's last save failed.
  [[nodiscard]] const Gtk::Label& saveNotice() const { return saveNotice_; }
  // Keyboard focus is on the view or on a control inside it.
  [[nodiscard]] bool isPanelFocused() const;
  // A key pressed anywhere in the settings, before the focused control sees it; never taken.
  bool keyPressed(guint keyval, Gdk::ModifierType state);
  // The pointer over the settings, in the view's coordinates.
  void pointerMoved(double x, double y);

 private:
  void showSaveState();

  Inputs inputs_;
  Gtk::Box background_;
  SettingsPanel* shell_ = nullptr;
  Gtk::Revealer toolbar_;
  Gtk::Box toolbarRow_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::Button close_;
  std::unique_ptr<commands::ui::BottomHoverToolbar> hoverToolbar_;
  Gtk::Label saveNotice_;
  sigc::connection saveStateConnection_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  double backgroundAlpha_ = 1.0;
  sigc::connection themeConnection_;
  // Where the pointer was last seen: the toolkit repeats the position when widgets change under
  // a pointer at rest, which is no move.
  std::optional<std::pair<double, double>> pointer_;
};

}  // namespace kestrow::settings::ui
