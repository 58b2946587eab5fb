#pragma once

#include <memory>

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

namespace kestrow::shell {
class AppEnvironment;
}  // namespace kestrow::shell

namespace kestrow::shell::ui {

// The main window until the editor and the rendered pane exist: it names the bound vault and
// counts its notes, following the note list as it changes. Its widget name holds "main", which
// is how the application finds its main windows.
class LaunchWindow final : public Gtk::ApplicationWindow {
 public:
  static constexpr const char* widgetName = "main";

  explicit LaunchWindow(std::shared_ptr<AppEnvironment> environment);
  ~LaunchWindow() override;
  LaunchWindow(const LaunchWindow&) = delete;
  LaunchWindow& operator=(const LaunchWindow&) = delete;

 private:
  void showNoteCount();

  std::shared_ptr<AppEnvironment> environment_;
  Gtk::Box box_;
  Gtk::Label vaultLabel_;
  Gtk::Label countLabel_;
  sigc::connection notesChanged_;
};

}  // namespace kestrow::shell::ui
