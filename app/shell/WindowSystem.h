#pragma once

#include <vector>

#include "app/shell/AppServices.h"

namespace kestrow::shell {

// What the application delegate asks of the window system: the main windows, bringing one
// forward, asking for a new one, closing them, and bringing the application to the front. The
// toolkit side implements it; tests use a fake. Main thread.
class WindowSystem {
 public:
  struct MainWindow {
    WindowId id = 0;
    bool isVisible = false;
    bool isMinimized = false;
    bool operator==(const MainWindow&) const = default;
  };

  virtual ~WindowSystem() = default;
  // The application's main windows, in the order the toolkit lists them.
  [[nodiscard]] virtual std::vector<MainWindow> mainWindows() const = 0;
  // Restores the window when minimized, makes it the key window and orders it to the front.
  virtual void present(WindowId window) = 0;
  // Brings a main window forward or asks for a new one; false when none could be had yet.
  virtual bool showMainWindow() = 0;
  virtual void closeMainWindows() = 0;
  // Brings the application to the front unless the run is a background run.
  virtual void activateUnlessBackground() = 0;

 protected:
  WindowSystem() = default;
};

}  // namespace kestrow::shell
