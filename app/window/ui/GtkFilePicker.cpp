#include "app/window/ui/GtkFilePicker.h"

#include <utility>

#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include "platform/base/L10n.h"
#include "platform/base/Stream.h"

namespace kestrow::window {

kf::Task<std::optional<std::filesystem::path>> GtkFilePicker::chooseFile(
    FilePickerRequest request) {
  auto chooser = Gtk::FileChooserNative::create(
      kf::toUtf8(request.message), parent_, Gtk::FileChooser::Action::OPEN,
      kf::toUtf8(request.prompt), kf::toUtf8(kf::tr("Cancel", "Button of the open dialog")));
  chooser->set_modal(true);
  chooser->set_select_multiple(false);
  if (!request.extensions.empty()) {
    auto filter = Gtk::FileFilter::create();
    filter->set_name(kf::toUtf8(kf::tr("Images and Videos", "Filter of the open dialog")));
    for (const std::string& extension : request.extensions) {
      filter->add_suffix(extension);
    }
    chooser->add_filter(filter);
    chooser->set_filter(filter);
  }
  if (request.startFolder) {
    chooser->set_current_folder(Gio::File::create_for_path(request.startFolder->string()));
  }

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

}  // namespace kestrow::window
