/*
 * Answers questions about the main windows from the application's window list, read anew on each
 * call, so no list of its own can go stale. Ids are window addresses, and showing a main window is
 * left to the shared MainWindowOpener.
 */
#include "app/shell/ui/GtkWindowSystem.h"

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "app/commands/MainWindowOpener.h"
#include "app/commands/menu/ui/GtkApplicationWindows.h"
#include "app/shell/LaunchConfig.h"

namespace kestrow::shell::ui {

namespace {

// A window not yet realized has no surface and counts as not minimized.
bool isMinimized(Gtk::Window& window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return false;
  return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

// Valid only while the window exists; present compares ids with live windows and never
// dereferences one.
WindowId idOf(const Gtk::Window* window) { return reinterpret_cast<WindowId>(window); }

}  // namespace

GtkWindowSystem::GtkWindowSystem(Glib::RefPtr<Gtk::Application> application)
    : application_(std::move(application)) {}

std::vector<Gtk::Window*> GtkWindowSystem::mainGtkWindows() const {
  std::vector<Gtk::Window*> windows;
  for (Gtk::Window* window : application_->get_windows()) {
    // A match anywhere in the name is enough: "main" and "main-2" both count.
    if (window != nullptr && window->get_name().find("main") != Glib::ustring::npos) {
      windows.push_back(window);
    }
  }
  return windows;
}

std::vector<WindowSystem::MainWindow> GtkWindowSystem::mainWindows() const {
  std::vector<MainWindow> windows;
  for (Gtk::Window* window : mainGtkWindows()) {
    windows.push_back({.id = idOf(window),
                       .isVisible = window->get_visible(),
                       .isMinimized = isMinimized(*window)});
  }
  return windows;
}

void GtkWindowSystem::present(WindowId id) {
  for (Gtk::Window* window : mainGtkWindows()) {
    if (idOf(window) == id) window->present();
  }
}

bool GtkWindowSystem::showMainWindow() {
  commands::ui::GtkOpenerWindows windows(application_->gobj(),
                                         [this] { activateUnlessBackground(); });
  return commands::MainWindowOpener::shared().showMainWindow(windows);
}

void GtkWindowSystem::closeMainWindows() {
  // The loop runs over a copy, so windows leaving the application do not disturb it. A
  // close-request handler can still keep a window open.
  for (Gtk::Window* window : mainGtkWindows()) window->close();
}

void GtkWindowSystem::activateUnlessBackground() {
  // The qualifier is needed: the bare name would find this member, which takes no argument.
  shell::activateUnlessBackground([this] {
    const auto windows = mainGtkWindows();
    if (!windows.empty()) windows.front()->present();
  });
}

}  // namespace kestrow::shell::ui
