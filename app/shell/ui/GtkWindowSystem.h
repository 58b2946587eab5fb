#pragma once

#include <functional>
#include <vector>

#include <glibmm/refptr.h>

#include "app/shell/WindowSystem.h"

namespace Gtk {
class Application;
class Window;
}  // namespace Gtk

namespace kestrow::shell::ui {

// The application's windows as the delegate sees them. A main window is one whose widget name
// contains "main"; a new one is made by `makeMainWindow`. Main thread.
class GtkWindowSystem final : public WindowSystem {
 public:
  // `makeMainWindow` returns a new main window, not yet shown, or null when none can be made.
  GtkWindowSystem(Glib::RefPtr<Gtk::Application> application,
                  std::function<Gtk::Window*()> makeMainWindow);

  [[nodiscard]] std::vector<MainWindow> mainWindows() const override;
  void present(WindowId window) override;
  bool showMainWindow() override;
  void closeMainWindows() override;
  void activateUnlessBackground() override;

 private:
  [[nodiscard]] std::vector<Gtk::Window*> mainGtkWindows() const;

  Glib::RefPtr<Gtk::Application> application_;
  std::function<Gtk::Window*()> makeMainWindow_;
};

}  // namespace kestrow::shell::ui
