#pragma once

#include <vector>

#include <glibmm/refptr.h>

#include "app/shell/WindowSystem.h"

namespace Gtk {
class Application;
class Window;
}  // namespace Gtk

namespace kestrow::shell::ui {

// The application's windows as the delegate sees them. A main window is one whose widget name
// contains "main"; showing one goes through the main-window opener, whose opening action the
// menus hand it. Main thread.
class GtkWindowSystem final : public WindowSystem {
 public:
  explicit GtkWindowSystem(Glib::RefPtr<Gtk::Application> application);

  [[nodiscard]] std::vector<MainWindow> mainWindows() const override;
  void present(WindowId window) override;
  bool showMainWindow() override;
  void closeMainWindows() override;
  void activateUnlessBackground() override;

 private:
  [[nodiscard]] std::vector<Gtk::Window*> mainGtkWindows() const;

  Glib::RefPtr<Gtk::Application> application_;
};

}  // namespace kestrow::shell::ui
