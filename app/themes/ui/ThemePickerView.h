#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <sigc++/connection.h>

#include "app/themes/ThemePickerModel.h"

namespace kestrow::themes {
class SystemColors;
}

namespace kestrow::themes::ui {

class ThemeGridView;

// The theme picker of the appearance settings, top to bottom: the "Follow System Appearance"
// switch, the box of stored choices that name no loaded theme (each with its reset button),
// the light and dark grids of tiles, the box of the registry's load errors, and the button that
// shows the vault's themes folder. Its own texts take the current theme's colours.
//
// The view holds no state: it rebuilds itself from the model on the main loop turn after the
// model changed (never inside a click handler of a widget it is about to replace).
//
// Main thread. Borrows the model and the system colours, which must outlive the view.
class ThemePickerView final : public Gtk::Box {
 public:
  ThemePickerView(ThemePickerModel& model, const SystemColors& systemColors);
  ~ThemePickerView() override;
  ThemePickerView(const ThemePickerView&) = delete;
  ThemePickerView& operator=(const ThemePickerView&) = delete;

  // Replaces the content with what the model says now.
  void rebuild();

  // The tile grids now shown, light then dark.
  [[nodiscard]] std::vector<ThemeGridView*> grids() const;

 private:
  void scheduleRebuild();
  void clear();
  void restyle();
  Gtk::Widget& makeToggle();
  Gtk::Widget& makeMissingBox(const std::vector<ThemePickerModel::MissingSelection>& missing);
  Gtk::Widget& makeGrids();
  Gtk::Widget& makeErrorBox();
  Gtk::Widget& makeFolderRow(const std::filesystem::path& folder);

  ThemePickerModel& model_;
  const SystemColors& systemColors_;
  std::string styleClass_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  // The grids are not managed: a custom container must unparent its tiles before GTK disposes
  // it, which only its own destructor can do while its object is alive.
  std::vector<std::unique_ptr<ThemeGridView>> grids_;
  sigc::connection modelObserver_;
  sigc::connection pendingRebuild_;
};

}  // namespace kestrow::themes::ui
