#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include "app/snapshots/SnapshotNotePickerModel.h"
#include "app/snapshots/VaultSnapshotMetadata.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
}

namespace kestrow::snapshots::ui {

// The window in which one note of a snapshot is chosen for a restore: a filter field, the
// snapshot's notes (read away from the main thread when the window shows) each with its
// "Restore" button, and "Cancel". A choice calls `onRestore` and closes the window; "Cancel",
// Escape and the window manager's close close it without one. It writes nothing itself.
// Main thread.
class SnapshotNotePickerSheet : public Gtk::Window {
 public:
  using RestoreAction = std::function<void(const VaultSnapshotService::SnapshotNoteEntry&)>;

  // `read` defaults to the snapshot service's reader; `closed` runs once the window is hidden.
  SnapshotNotePickerSheet(const VaultSnapshotInfo& snapshot, bool isRestoring,
                          RestoreAction onRestore, std::function<void()> closed,
                          themes::Theme theme, SnapshotNotePickerModel::EntryReader read = {});
  ~SnapshotNotePickerSheet() override;

  [[nodiscard]] SnapshotNotePickerModel& model() { return *model_; }
  [[nodiscard]] Gtk::Entry& filterField() { return filter_; }
  [[nodiscard]] Gtk::Label& bodyLabel() { return bodyLabel_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  // The "Restore" buttons of the rows listed now, in list order.
  [[nodiscard]] const std::vector<Gtk::Button*>& restoreButtons() const { return restoreButtons_; }
  // Follows the section's restore in progress: the "Restore" buttons are insensitive while
  // it runs.
  void setRestoring(bool isRestoring);

 private:
  void refresh();
  void rebuildList();
  void choose(const VaultSnapshotService::SnapshotNoteEntry& entry);
  void applyTheme();

  std::unique_ptr<SnapshotNotePickerModel> model_;
  bool isRestoring_;
  RestoreAction onRestore_;
  std::function<void()> closed_;
  themes::Theme theme_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Label title_;
  Gtk::Entry filter_;
  Gtk::Label bodyLabel_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  Gtk::Box footer_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::Button cancel_;
  std::vector<Gtk::Button*> restoreButtons_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  sigc::connection modelConnection_;
  bool chosen_ = false;
};

}  // namespace kestrow::snapshots::ui
