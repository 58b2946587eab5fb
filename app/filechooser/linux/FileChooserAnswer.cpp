#include "app/filechooser/linux/FileChooserAnswer.h"

#include <utility>

#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>

#include "platform/base/Stream.h"

namespace kestrow::platform {

kf::Task<std::optional<std::filesystem::path>> chosenPath(
    Glib::RefPtr<Gtk::FileChooserNative> chooser) {
  auto [answers, sender] = kf::makeStream<std::optional<std::filesystem::path>>();
  chooser->signal_response().connect([chooser = chooser.get(), sender](int response) {
    std::optional<std::filesystem::path> chosen;
    if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
      if (const auto file = chooser->get_file(); file && !file->get_path().empty()) {
        chosen = file->get_path();
      }
    }
    (void)sender.send(std::move(chosen));
    chooser->hide();
  });
  chooser->show();
  const auto answer = co_await answers.next();
  co_return answer ? *answer : std::nullopt;
}

}  // namespace kestrow::platform
