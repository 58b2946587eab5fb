/*
 * Builds a native folder chooser without a parent window and suspends until chosenPath delivers
 * the answer; a missing title becomes an empty heading.
 */
#include "app/export/linux/GtkFolderPicker.h"

#include <string>
#include <utility>

#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>

#include "app/filechooser/linux/FileChooserAnswer.h"

namespace kestrow::platform {

kf::Task<std::optional<std::filesystem::path>> GtkFolderPicker::pickFolder(
    std::optional<kf::Text> title, kf::Text acceptLabel) {
  const std::string heading = title ? kf::toUtf8(*title) : std::string();
  auto chooser = Gtk::FileChooserNative::create(heading, Gtk::FileChooser::Action::SELECT_FOLDER,
                                                kf::toUtf8(acceptLabel), "Cancel");
  // The result holds at most one path, so the chooser must not allow several.
  chooser->set_select_multiple(false);
  chooser->set_create_folders(true);

  co_return co_await chosenPath(std::move(chooser));
}

}  // namespace kestrow::platform
