/*
 * Builds a fresh native save chooser for each request, limits it to PDF files and returns whatever
 * chosenPath yields once awaited.
 */
#include "app/shell/linux/GtkPDFSavePanel.h"

#include <memory>
#include <utility>

#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include "app/filechooser/linux/FileChooserAnswer.h"

namespace kestrow::platform {

GtkPDFSavePanel::GtkPDFSavePanel(std::function<Gtk::Window*()> parent)
    : parent_(std::move(parent)) {}

kf::Task<std::optional<std::filesystem::path>> GtkPDFSavePanel::chooseDestination(
    std::string title, std::string proposedName) {
  // Asked at each call, so the dialog follows the window of that moment; an empty function or a
  // null result leaves it without a parent.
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
  // add_filter only lists the filter; this makes it the selected one when the dialog opens.
  chooser->set_filter(filter);

  co_return co_await chosenPath(std::move(chooser));
}

}  // namespace kestrow::platform
