#pragma once

#include <functional>
#include <map>
#include <memory>

#include <giomm/simpleactiongroup.h>
#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/spinner.h>
#include <sigc++/connection.h>

#include "app/rendered/toolbar/RenderedPaneToolbarModel.h"
#include "app/settings/SettingsFontCatalog.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
class Image;
}  // namespace Gtk
namespace kf {
class Defaults;
}

namespace kestrow::rendered::ui {

class AppearanceControlsPopover;

// The toolbar the main window floats at the bottom of its rendered pane: the text-pane toggle;
// collapse or expand, appearance and restart timers; copy (Copy Source on a right click or a
// long press) and export. Each control is a small symbol button with its text as tool tip and
// accessible label; the appearance button opens the appearance popover while the window's flag
// is set. Main thread.
class VaultRenderedPaneToolbar : public Gtk::Box {
 public:
  struct Services {
    RenderedPaneToolbarModel* model = nullptr;  // borrowed; outlives the toolbar
    kf::Defaults* store = nullptr;              // borrowed
    settings::FontCatalog* fonts = nullptr;     // borrowed
    themes::Theme theme = themes::Theme::fallback();
    // The popover closed by itself (a click outside, Escape): the window's flag goes false.
    std::function<void()> appearanceDismissed;
  };

  explicit VaultRenderedPaneToolbar(Services services);
  ~VaultRenderedPaneToolbar() override;

  void setTheme(themes::Theme theme);
  // Shows or hides the appearance popover (the window's flag changed); a new panel each time it
  // opens.
  void setAppearanceOpen(bool open);
  [[nodiscard]] bool isAppearanceOpen() const { return appearance_.get_visible(); }
  // The panel while the popover is open; null otherwise.
  [[nodiscard]] AppearanceControlsPopover* appearanceControls() const { return panel_; }
  [[nodiscard]] Gtk::Button& button(ToolbarControl control) { return *buttons_.at(control); }
  // Opens the copy menu, as a right click on the copy button does.
  void openCopyMenu();

 protected:
  // Only the controls take clicks: the stretches between them pass them to the note below.
  bool contains_vfunc(double, double) const override { return false; }

 private:
  void build();
  void apply();
  void applyCss();

  Services services_;
  std::map<ToolbarControl, Gtk::Button*> buttons_;
  std::map<ToolbarControl, Gtk::Image*> icons_;
  Gtk::Spinner exportSpinner_;
  Gtk::Popover appearance_;
  AppearanceControlsPopover* panel_ = nullptr;
  Gtk::PopoverMenu copyMenu_;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  sigc::connection modelConnection_;
  sigc::connection relayout_;
  bool closing_ = false;
};

}  // namespace kestrow::rendered::ui
