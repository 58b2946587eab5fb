#pragma once

#include <memory>
#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/snapshots/SnapshotNotePickerModel.h"
#include "app/snapshots/SnapshotRestoreSectionModel.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
class MessageDialog;
}  // namespace Gtk

namespace kestrow::settings::ui {
class SettingsSection;
}

namespace kestrow::snapshots::ui {

class SnapshotNotePickerSheet;

// The "Snapshots" section of the storage settings: one row per snapshot of the open vault
// (its date, a "Before restore" badge on a restore's safety snapshot, its counts, "Restore
// Note…" and "Restore…"), the status of the restore in progress or the last one, and the
// footer on where snapshots live. "Restore…" asks first; "Restore Note…" opens the note
// picker. The list is read each time the section comes on screen. Main thread.
class SnapshotRestoreSection : public Gtk::Box, public settings::ui::ThemedSettingsWidget {
 public:
  // `port` defaults to the application's container; `readEntries` to the snapshot service's
  // reader of an archive's notes.
  explicit SnapshotRestoreSection(themes::Theme theme,
                                  std::shared_ptr<SnapshotRestorePort> port = {},
                                  SnapshotNotePickerModel::EntryReader readEntries = {});
  ~SnapshotRestoreSection() override;

  [[nodiscard]] SnapshotRestoreSectionModel& model() { return *model_; }
  [[nodiscard]] Gtk::Label& emptyLabel() { return empty_; }
  [[nodiscard]] Gtk::Label& statusLabel() { return status_; }
  // The rows' buttons, in list order.
  [[nodiscard]] const std::vector<Gtk::Button*>& restoreNoteButtons() const {
    return restoreNoteButtons_;
  }
  [[nodiscard]] const std::vector<Gtk::Button*>& restoreButtons() const { return restoreButtons_; }
  // The confirmation while it is shown; null otherwise.
  [[nodiscard]] Gtk::MessageDialog* alert() const { return alert_.get(); }
  // The note picker while it is shown; null otherwise.
  [[nodiscard]] SnapshotNotePickerSheet* notePicker() const { return picker_.get(); }
  // Later rows and the note picker take `theme` too.
  void setTheme(themes::Theme theme) override;

 private:
  void refresh();
  void rebuildRows();
  void syncAlert();
  void syncPicker();
  void applyTheme();
  [[nodiscard]] Gtk::Window* parentWindow();

  themes::Theme theme_;
  SnapshotNotePickerModel::EntryReader readEntries_;
  std::unique_ptr<SnapshotRestoreSectionModel> model_;
  settings::ui::SettingsSection* section_ = nullptr;
  Gtk::Box rows_{Gtk::Orientation::VERTICAL, 10};
  Gtk::Label empty_;
  Gtk::Label status_;
  std::vector<VaultSnapshotInfo> shownSnapshots_;
  std::vector<Gtk::Button*> restoreNoteButtons_;
  std::vector<Gtk::Button*> restoreButtons_;
  std::unique_ptr<Gtk::MessageDialog> alert_;
  std::unique_ptr<SnapshotNotePickerSheet> picker_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  sigc::connection modelConnection_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::snapshots::ui
