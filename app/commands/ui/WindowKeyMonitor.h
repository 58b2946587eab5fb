#pragma once

#include <functional>

#include <gdkmm/enums.h>
#include <glibmm/refptr.h>

namespace Gtk {
class EventControllerKey;
class Widget;
}  // namespace Gtk

namespace kestrow::commands::ui {

// A view's key presses taken on its window ahead of the focused widget, as a local key monitor
// would take them: the controller sits on the view's own window only, so another window's keys
// never reach it. Keys meant for an open popover of the window go past it. Main thread only.
class WindowKeyMonitor {
 public:
  // Answers true when it took the key.
  using Handler = std::function<bool(unsigned keyval, Gdk::ModifierType state)>;

  WindowKeyMonitor() = default;
  WindowKeyMonitor(const WindowKeyMonitor&) = delete;
  WindowKeyMonitor& operator=(const WindowKeyMonitor&) = delete;
  ~WindowKeyMonitor();

  // Starts taking keys on the window that holds `view`. Does nothing while it already takes
  // them, or while `view` is in no window.
  void install(Gtk::Widget& view, Handler handler);
  // Stops taking keys; does nothing when it takes none.
  void remove();
  [[nodiscard]] bool isInstalled() const { return static_cast<bool>(keys_); }

 private:
  Glib::RefPtr<Gtk::EventControllerKey> keys_;
  Gtk::Widget* owner_ = nullptr;
};

}  // namespace kestrow::commands::ui
