#include "app/shell/linux/GtkPDFSavePanel.h"

#include <memory>
#include <utility>

#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include "platform/base/Stream.h"

namespace kestrow::platform {

GtkPDFSavePanel::GtkPDFSavePanel(std::function<Gtk::Window*()> parent)
    : parent_(std::move(parent)) {}

kf::Task<std::optional<std::filesystem::path>> GtkPDFSavePanel::chooseDestination(
    std::string title, std::string proposedName) {
  Gtk::Window* parent = parent_ ? parent_() : nullptr;
  auto chooser = Gtk::FileChooserNative::create(title, Gtk::FileChooser::Action::SAVE);
  if (parent != nullptr) {
    chooser->set_transient_for(*parent);
    chooser->set_modal(true);
  }
  chooser->set_create_folders(true);
  chooser->set_current_name(proposedName);
  auto filter = Gtk::FileFilter::create();
  filter->set_name("PDF");
  filter->add_mime_type("application/pdf");
  filter->add_suffix("pdf");
  chooser->add_filter(filter);
  chooser->set_filter(filter);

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
