#pragma once

#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinner.h>
#include <sigc++/connection.h>

#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/settings/ExportTaskFolderPickerModel.h"

namespace kestrow::exporting::ui {

// The project (Todoist) or list (task lists) a task destination sends to: a caption with the
// count loaded and a refresh button, a menu of the loaded names with the default first, and a
// line saying why the menu is empty or that the stored name is gone. Loads again whenever the
// setup screen renews its connection. Main thread.
class ExportTaskFolderPicker : public Gtk::Box {
 public:
  ExportTaskFolderPicker(const kf::Text& label, std::shared_ptr<ExportDestinationSetupModel> setup,
                         std::shared_ptr<ExportTaskFolderPickerModel> picker);
  ~ExportTaskFolderPicker() override;
  void refresh();

  [[nodiscard]] ExportTaskFolderPickerModel& picker() { return *picker_; }
  [[nodiscard]] Gtk::MenuButton& menu() { return menu_; }
  [[nodiscard]] const Gtk::Label& footerText() const { return footerText_; }
  [[nodiscard]] const Gtk::Label& count() const { return count_; }
  // The menu's rows as last built.
  [[nodiscard]] const std::vector<Gtk::Button*>& entries() const { return entries_; }

 private:
  void rebuildMenu();

  std::shared_ptr<ExportDestinationSetupModel> setup_;
  std::shared_ptr<ExportTaskFolderPickerModel> picker_;
  Gtk::Spinner spinner_;
  Gtk::Label count_;
  Gtk::Button refresh_;
  Gtk::MenuButton menu_;
  Gtk::Label menuLabel_;
  Gtk::Popover popover_;
  Gtk::Box list_{Gtk::Orientation::VERTICAL, 0};
  std::vector<Gtk::Button*> entries_;
  std::vector<TaskFolderMenuEntry> shownEntries_;
  Gtk::Box footer_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Image* footerIcon_ = nullptr;
  Gtk::Label footerText_;
  Gtk::Button retry_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::exporting::ui
