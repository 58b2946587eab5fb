/*
 * Keeps one process-wide state behind static functions: the outermost park() moves the
 * application's accelerators into a map, and the matching unpark() restores them.
 */
#include "app/shortcuts/ui/AcceleratorParking.h"

#include <map>
#include <utility>
#include <vector>

#include <gtkmm/application.h>

namespace kestrow::shortcuts::ui {

namespace {

struct Parking {
  Gtk::Application* application = nullptr;
  std::function<void()> reinstall;
  int depth = 0;
  std::map<Glib::ustring, std::vector<Glib::ustring>> saved;
};

Parking& parking() {
  static Parking state;
  return state;
}

}  // namespace

void AcceleratorParking::install(Gtk::Application& application, std::function<void()> reinstall) {
  parking().application = &application;
  parking().reinstall = std::move(reinstall);
}

void AcceleratorParking::park() {
  Parking& state = parking();
  // With no application the test stops before the increment, so the depth stays 0. Nested parks
  // raise it to 1, then 2; only the first goes on to lift accelerators.
  if (state.application == nullptr || state.depth++ > 0) return;
  for (const Glib::ustring& action : state.application->list_action_descriptions()) {
    std::vector<Glib::ustring> accels = state.application->get_accels_for_action(action);
    if (accels.empty()) continue;
    state.saved.emplace(action, std::move(accels));
    state.application->set_accels_for_action(action, {});
  }
}

void AcceleratorParking::unpark() {
  Parking& state = parking();
  if (state.application == nullptr || state.depth == 0 || --state.depth > 0) return;
  for (auto& [action, accels] : state.saved) {
    state.application->set_accels_for_action(action, accels);
  }
  state.saved.clear();
  // Runs after the restore, so that bindings it installs replace the old ones just put back.
  if (state.reinstall) state.reinstall();
}

bool AcceleratorParking::isParked() { return parking().depth > 0; }

}  // namespace kestrow::shortcuts::ui
