#include "app/filechooser/linux/FileChooserAnswer.h"

#include <memory>
#include <utility>

#include <giomm/application.h>
#include <giomm/file.h>
#include <gtkmm/application.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

#include "platform/base/Stream.h"

namespace kestrow::platform {

namespace {

// A chooser its caller gave no window stays with the application's active one, as the
// other dialogs do, and is modal to it.
void keepWithActiveWindow(Gtk::FileChooserNative& chooser) {
  if (chooser.get_transient_for() != nullptr) return;
  const auto application =
      std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
  Gtk::Window* active = application ? application->get_active_window() : nullptr;
  if (active == nullptr) return;
  chooser.set_transient_for(*active);
  chooser.set_modal(true);
}

}  // namespace

kf::Task<std::optional<std::filesystem::path>> chosenPath(
    Glib::RefPtr<Gtk::FileChooserNative> chooser) {
  auto [answers, sender] = kf::makeStream<std::optional<std::filesystem::path>>();
  keepWithActiveWindow(*chooser);
  // The answer lets go of the chooser at once, in the turn that hid its dialog (see the header);
  // until then this task holds it.
  const auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(std::move(chooser));
  (*held)->signal_response().connect([weak = std::weak_ptr(held), sender](int response) {
    const auto live = weak.lock();
    if (!live || !*live) return;
    Gtk::FileChooserNative& answered = **live;
    std::optional<std::filesystem::path> chosen;
    if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
      if (const auto file = answered.get_file(); file && !file->get_path().empty()) {
        chosen = file->get_path();
      }
    }
    (void)sender.send(std::move(chosen));
    answered.hide();
    live->reset();
  });
  (*held)->show();
  const auto answer = co_await answers.next();
  co_return answer ? *answer : std::nullopt;
}

}  // namespace kestrow::platform
