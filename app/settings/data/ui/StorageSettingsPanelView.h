/*
 * Declares a gtkmm box that is itself the storage settings page. Most of its widgets are held by
 * value and reached through accessors, while the state they show lives in a panel object behind a
 * shared pointer. Building and refreshing are separate steps, split by section, and the two
 * confirmation dialogs have sync methods of their own because they come and go while the page
 * stays. Actions reach the panel as member-function pointers passed to start(). The stored signal
 * connections have to be considered whenever the view's teardown changes.
 */
#pragma once

#include <memory>
#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <sigc++/connection.h>

#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"
#include "platform/base/Task.h"

namespace Gtk {
class CssProvider;
class SizeGroup;
class MessageDialog;
class Window;
}  // namespace Gtk

namespace kestrow::settings::data {
class StorageSettingsPanel;
}
namespace kestrow::settings::ui {
class SettingsPickerRow;
class SettingsToggle;
}

namespace kestrow::settings::data::ui {

// The storage tab: the "Vault" section (the intro card, where the notes live, the moves with
// their confirmations, the busy row and the outcome), the "Media Storage" section (the media
// switches, where media live and the folder buttons), the copy-format, backup and snapshot
// sections. Draws the
// panel's state and hands the buttons to its operations. Main thread.
class StorageSettingsPanelView : public Gtk::Box, public settings::ui::ThemedSettingsWidget {
 public:
  // `panel` must not be null, since panel() dereferences it without a check. Sharing ownership
  // keeps the panel alive at least as long as this view holds it.
  StorageSettingsPanelView(std::shared_ptr<StorageSettingsPanel> panel, themes::Theme theme);
  // Declared here and defined elsewhere because the dialog members are unique pointers to
  // Gtk::MessageDialog, which is only forward declared in this header. Deleting one needs the
  // complete type, so an inline default would not compile for includers that lack the gtkmm dialog
  // header.
  ~StorageSettingsPanelView() override;

  void setTheme(themes::Theme theme) override;

  [[nodiscard]] StorageSettingsPanel& panel() { return *panel_; }
  [[nodiscard]] Gtk::Box& introCard() { return introCard_; }
  [[nodiscard]] Gtk::Button& dismissIntroButton() { return *dismissIntro_; }
  [[nodiscard]] Gtk::Label& locationLabel() { return location_; }
  [[nodiscard]] Gtk::Label& outcomeLabel() { return outcome_; }
  [[nodiscard]] Gtk::Button& moveToExternalButton() { return moveToExternal_; }
  [[nodiscard]] Gtk::Button& relocateButton() { return relocate_; }
  [[nodiscard]] Gtk::Button& moveBackButton() { return moveBack_; }
  // The media section.
  [[nodiscard]] settings::ui::SettingsToggle& originalNamesToggle() { return *originalNames_; }
  [[nodiscard]] settings::ui::SettingsToggle& orphanedMediaToggle() { return *orphanedMedia_; }
  [[nodiscard]] Gtk::Box& vaultMediaNote() { return vaultMedia_; }
  [[nodiscard]] Gtk::Label& inactiveExternalNote() { return inactiveExternal_; }
  [[nodiscard]] Gtk::Box& internalMediaArea() { return internalMedia_; }
  [[nodiscard]] Gtk::Box& externalMediaArea() { return externalMedia_; }
  [[nodiscard]] Gtk::Label& externalMediaPathLabel() { return externalMediaPath_; }
  [[nodiscard]] Gtk::Button& chooseMediaFolderButton() { return chooseMedia_; }
  [[nodiscard]] Gtk::Button& useInternalStorageButton() { return useInternal_; }
  [[nodiscard]] Gtk::Button& changeMediaFolderButton() { return changeMedia_; }
  [[nodiscard]] Gtk::Button& clearInternalButton() { return clearInternal_; }
  [[nodiscard]] Gtk::Button& confirmClearButton() { return confirmClear_; }
  [[nodiscard]] Gtk::Box& mediaBusyRow() { return mediaBusyRow_; }
  [[nodiscard]] Gtk::Label& mediaOutcomeLabel() { return mediaOutcome_; }
  // The copy-format rows: "Format", "Tables", "Images", "Code".
  [[nodiscard]] const std::vector<settings::ui::SettingsPickerRow*>& copyFormatRows() const {
    return copyFormatRows_;
  }
  [[nodiscard]] Gtk::CheckButton& nativeFormatToggle() { return nativeFormat_; }
  [[nodiscard]] Gtk::Box& experimentalNote() { return experimental_; }
  [[nodiscard]] Gtk::Button& backupButton() { return backup_; }
  [[nodiscard]] Gtk::Label& backupProgressLabel() { return exportProgress_; }
  [[nodiscard]] Gtk::Label& backupResultLabel() { return exportResult_; }
  // The confirmations while they are up; null otherwise.
  [[nodiscard]] Gtk::MessageDialog* moveBackAlert() const { return moveBackAlert_.get(); }
  [[nodiscard]] Gtk::MessageDialog* existingVaultDialog() const { return existingVault_.get(); }

 private:
  void buildVaultSection();
  void buildMediaSection();
  void refreshMedia();
  void buildCopyFormatSections();
  void refreshCopyFormats();
  void buildBackupSection();
  void refresh();
  void syncMoveBackAlert();
  void syncExistingVaultDialog();
  // Accepts a pointer to a panel method that takes no arguments and returns kf::Task<void>, so one
  // helper can serve several buttons. An operation with parameters or a result does not fit this
  // signature.
  void start(kf::Task<void> (StorageSettingsPanel::*operation)());
  void applyTheme();
  // The caller receives sole ownership: the dialog is destroyed with the returned pointer, so it
  // has to be stored for as long as it should stay on screen.
  [[nodiscard]] std::unique_ptr<Gtk::MessageDialog> makeDialog(const std::string& title);

  std::shared_ptr<StorageSettingsPanel> panel_;
  themes::Theme theme_;
  Gtk::Box introCard_{Gtk::Orientation::VERTICAL, 8};
  // A plain pointer that owns nothing by itself and starts null. dismissIntroButton() dereferences
  // it unchecked, so it has to be assigned before that accessor is used.
  Gtk::Button* dismissIntro_ = nullptr;
  Gtk::Box locationRow_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Image folderIcon_;
  Gtk::Label location_;
  Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Button moveToExternal_;
  Gtk::Button relocate_;
  Gtk::Button moveBack_;
  Gtk::Box busyRow_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Spinner spinner_;
  Gtk::Label busyText_;
  Gtk::Label outcome_;
  // These two switches follow the same rule as the dismiss button: null at first, and dereferenced
  // unchecked by originalNamesToggle() and orphanedMediaToggle().
  settings::ui::SettingsToggle* originalNames_ = nullptr;
  settings::ui::SettingsToggle* orphanedMedia_ = nullptr;
  Gtk::Box vaultMedia_{Gtk::Orientation::VERTICAL, 4};
  Gtk::Label inactiveExternal_;
  Gtk::Box internalMedia_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Button chooseMedia_;
  Gtk::Box externalMedia_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Label externalMediaPath_;
  Gtk::Box mediaButtons_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Button useInternal_;
  Gtk::Button changeMedia_;
  Gtk::Button clearInternal_;
  Gtk::Button confirmClear_;
  Gtk::Box mediaBusyRow_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Spinner mediaSpinner_;
  Gtk::Label mediaBusyText_;
  Gtk::Label mediaOutcome_;
  // Kept apart from the other two connections so that each subscription can be dropped or replaced
  // without touching the others.
  sigc::connection mediaDefaultsConnection_;
  // A size group makes the widgets added to it request a common size, which lets titles in
  // separate rows line up.
  Glib::RefPtr<Gtk::SizeGroup> copyFormatTitles_;
  // Borrowed pointers: clearing the vector does not delete the rows. The accessor returns the
  // vector by const reference, so callers cannot add or remove entries but can still change the
  // rows themselves.
  std::vector<settings::ui::SettingsPickerRow*> copyFormatRows_;
  Gtk::CheckButton nativeFormat_;
  Gtk::Box experimental_{Gtk::Orientation::HORIZONTAL, 8};
  sigc::connection defaultsConnection_;
  Gtk::Button backup_;
  Gtk::Box exportRow_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Spinner exportSpinner_;
  Gtk::Label exportProgress_;
  Gtk::Label exportResult_;
  // The pointer doubles as the "is it up" flag, since moveBackAlert() returns null when it is
  // empty. Whatever the accessor lent dangles after a reset, so callers should ask again rather
  // than keep it.
  std::unique_ptr<Gtk::MessageDialog> moveBackAlert_;
  std::unique_ptr<Gtk::MessageDialog> existingVault_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  // Destroying a sigc::connection does not disconnect its slot. A slot that captures this view
  // therefore needs an explicit disconnect before the view's members go away.
  sigc::connection stateConnection_;
};

}  // namespace kestrow::settings::data::ui
