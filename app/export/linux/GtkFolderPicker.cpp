#include "app/export/linux/GtkFolderPicker.h"

#include <string>
#include <utility>

#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>

#include "platform/base/Stream.h"

namespace kestrow::platform {

kf::Task<std::optional<std::filesystem::path>> GtkFolderPicker::pickFolder(
    std::optional<kf::Text> title, kf::Text acceptLabel) {
  const std::string heading = title ? kf::toUtf8(*title) : std::string();
  auto chooser = Gtk::FileChooserNative::create(heading, Gtk::FileChooser::Action::SELECT_FOLDER,
                                                kf::toUtf8(acceptLabel), "Cancel");
  chooser->set_select_multiple(false);
  chooser->set_create_folders(true);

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
