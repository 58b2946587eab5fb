#pragma once

#include <functional>

namespace Gtk {
class Application;
}

namespace kestrow::shortcuts::ui {

// While a key recorder records, the application's accelerators are lifted: the window handles
// them before any of its widgets sees the key, so Ctrl+N would make a note instead of being
// recorded. Parking nests (a recorder taking over from another one keeps them parked); the
// last unpark puts back what was there and then runs the reinstall step, so that a binding
// recorded meanwhile takes effect. Main thread.
class AcceleratorParking {
 public:
  // The application whose accelerators are parked, and how its bindings are installed anew.
  // Without it parking does nothing.
  static void install(Gtk::Application& application, std::function<void()> reinstall);
  static void park();
  static void unpark();
  [[nodiscard]] static bool isParked();
};

}  // namespace kestrow::shortcuts::ui
