/*
 * Builds a modal open dialog for one file from a request, then waits for the chosen path.
 */
#include "app/window/ui/GtkFilePicker.h"

#include <utility>

#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include "app/filechooser/linux/FileChooserAnswer.h"
#include "platform/base/L10n.h"

namespace kestrow::window {

kf::Task<std::optional<std::filesystem::path>> GtkFilePicker::chooseFile(
    FilePickerRequest request) {
  auto chooser = Gtk::FileChooserNative::create(
      kf::toUtf8(request.message), parent_, Gtk::FileChooser::Action::OPEN,
      kf::toUtf8(request.prompt), kf::toUtf8(kf::tr("Cancel", "Button of the open dialog")));
  chooser->set_modal(true);
  chooser->set_select_multiple(false);
  // With no extensions the dialog gets no filter and lists every file.
  if (!request.extensions.empty()) {
    auto filter = Gtk::FileFilter::create();
    filter->set_name(kf::toUtf8(kf::tr("Images and Videos", "Filter of the open dialog")));
    for (const std::string& extension : request.extensions) {
      filter->add_suffix(extension);
    }
    chooser->add_filter(filter);
    // Adding a filter offers it in the list; setting it makes it the one in force when the dialog
    // opens.
    chooser->set_filter(filter);
  }
  if (request.startFolder) {
    chooser->set_current_folder(Gio::File::create_for_path(request.startFolder->string()));
  }

  // A native chooser is not kept alive by the toolkit, so the reference is moved into the call
  // that waits on it.
  co_return co_await platform::chosenPath(std::move(chooser));
}

}  // namespace kestrow::window
