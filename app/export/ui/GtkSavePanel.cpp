/*
 * Shows a save dialog for one request and waits for the answer, a chosen path or nothing.
 */
#include "app/export/ui/GtkSavePanel.h"

#include <utility>

#include <giomm/file.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>

#include "app/filechooser/linux/FileChooserAnswer.h"

namespace kestrow::exporting::ui {

kf::Task<std::optional<std::filesystem::path>> GtkSavePanel::chooseSaveLocation(
    SaveLocationRequest request) {
  auto chooser =
      Gtk::FileChooserNative::create(kf::toUtf8(request.title), Gtk::FileChooser::Action::SAVE);
  chooser->set_create_folders(true);
  chooser->set_current_name(kf::toUtf8(request.proposedName));
  auto filter = Gtk::FileFilter::create();
  filter->set_name(kf::toUtf8(request.fileKindName));
  filter->add_suffix(request.extension);
  chooser->add_filter(filter);
  // Adding a filter only offers it in the list; setting it makes it the active one from the start.
  chooser->set_filter(filter);
  // The chooser is handed over, so it must be fully set up by now.
  auto answer = platform::chosenPath(std::move(chooser));
  co_return co_await std::move(answer);
}

}  // namespace kestrow::exporting::ui
