/*
 * Builds the native open and save dialogs with their file filters and hands back the path the user
 * chose. Both public methods are coroutines that set up a chooser, ask for the parent window at
 * that moment and pass both to one shared helper, which awaits the answer.
 */
#include "app/shell/linux/GtkNoteFilePanels.h"

#include <memory>
#include <string>
#include <utility>

#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include "app/automation/DocumentTypes.h"
#include "app/filechooser/linux/FileChooserAnswer.h"

namespace kestrow::platform {

namespace {

// A filter accepts a file that meets any one of its rules, so a Markdown file the system reports
// under another type still shows by its suffix.
Glib::RefPtr<Gtk::FileFilter> markdownFilter() {
  auto filter = Gtk::FileFilter::create();
  filter->set_name("Markdown");
  filter->add_mime_type(std::string(automation::markdownDocumentMimeType));
  for (const char* suffix : {"md", "markdown", "mdown"}) filter->add_suffix(suffix);
  return filter;
}

Glib::RefPtr<Gtk::FileFilter> plainTextFilter() {
  auto filter = Gtk::FileFilter::create();
  filter->set_name("Plain Text");
  filter->add_mime_type("text/plain");
  filter->add_suffix("txt");
  return filter;
}

Glib::RefPtr<Gtk::FileFilter> noteFilter() {
  auto filter = Gtk::FileFilter::create();
  filter->set_name("Kestrow Note");
  filter->add_mime_type(std::string(automation::noteDocumentMimeType));
  filter->add_suffix("kestrow");
  return filter;
}

// Shows `chooser` (modal to `parent` when there is one) and waits for the answer.
kf::Task<std::optional<std::filesystem::path>> chosenFile(
    Glib::RefPtr<Gtk::FileChooserNative> chooser, Gtk::Window* parent) {
  // The parent is used only before the wait, so this coroutine does not touch the window again
  // once the dialog is awaited. The chooser is held by value, which keeps it alive across the
  // suspension.
  if (parent != nullptr) {
    chooser->set_transient_for(*parent);
    chooser->set_modal(true);
  }
  co_return co_await chosenPath(std::move(chooser));
}

}  // namespace

GtkNoteFilePanels::GtkNoteFilePanels(std::function<Gtk::Window*()> parent)
    : parent_(std::move(parent)) {}

kf::Task<std::optional<std::filesystem::path>> GtkNoteFilePanels::chooseNoteFile() {
  auto chooser = Gtk::FileChooserNative::create("Import Note", Gtk::FileChooser::Action::OPEN);
  chooser->set_select_multiple(false);
  // Everything importable first, then each type alone, in the order plain text, Markdown, note.
  auto all = Gtk::FileFilter::create();
  all->set_name("Notes and Text");
  all->add_mime_type("text/plain");
  all->add_mime_type(std::string(automation::markdownDocumentMimeType));
  all->add_mime_type(std::string(automation::noteDocumentMimeType));
  for (const char* suffix : {"txt", "md", "markdown", "mdown", "kestrow"}) all->add_suffix(suffix);
  chooser->add_filter(all);
  chooser->add_filter(plainTextFilter());
  chooser->add_filter(markdownFilter());
  chooser->add_filter(noteFilter());
  // The preselected filter is one of those added above, so the list shows it as the current
  // choice.
  chooser->set_filter(all);
  // `parent_` may be empty, and calling it then would throw; it may also return null, which leaves
  // the dialog without a parent.
  co_return co_await chosenFile(chooser, parent_ ? parent_() : nullptr);
}

kf::Task<std::optional<std::filesystem::path>> GtkNoteFilePanels::chooseSaveFile(
    kf::Text proposedName) {
  auto chooser = Gtk::FileChooserNative::create("Save to File", Gtk::FileChooser::Action::SAVE);
  chooser->set_create_folders(true);
  // Only a suggestion, which the user can edit; GTK expects it in UTF-8.
  chooser->set_current_name(kf::toUtf8(proposedName));
  const auto markdown = markdownFilter();
  chooser->add_filter(markdown);
  chooser->add_filter(plainTextFilter());
  // The same object must be added and preselected, hence the variable. Picking the other filter
  // changes which files are listed, not the suffix of the typed name.
  chooser->set_filter(markdown);
  co_return co_await chosenFile(chooser, parent_ ? parent_() : nullptr);
}

}  // namespace kestrow::platform
