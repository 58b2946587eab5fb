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
}

namespace kestrow::settings::data::ui {

// The storage tab: the "Vault" section (the intro card, where the notes live, the moves with
// their confirmations, the busy row and the outcome) and the snapshot section. Draws the
// panel's state and hands the buttons to its operations. Main thread.
class StorageSettingsPanelView : public Gtk::Box {
 public:
  StorageSettingsPanelView(std::shared_ptr<StorageSettingsPanel> panel, themes::Theme theme);
  ~StorageSettingsPanelView() override;

  [[nodiscard]] StorageSettingsPanel& panel() { return *panel_; }
  [[nodiscard]] Gtk::Box& introCard() { return introCard_; }
  [[nodiscard]] Gtk::Button& dismissIntroButton() { return *dismissIntro_; }
  [[nodiscard]] Gtk::Label& locationLabel() { return location_; }
  [[nodiscard]] Gtk::Label& outcomeLabel() { return outcome_; }
  [[nodiscard]] Gtk::Button& moveToExternalButton() { return moveToExternal_; }
  [[nodiscard]] Gtk::Button& relocateButton() { return relocate_; }
  [[nodiscard]] Gtk::Button& moveBackButton() { return moveBack_; }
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
  void buildCopyFormatSections();
  void refreshCopyFormats();
  void buildBackupSection();
  void refresh();
  void syncMoveBackAlert();
  void syncExistingVaultDialog();
  void start(kf::Task<void> (StorageSettingsPanel::*operation)());
  void applyTheme();
  [[nodiscard]] std::unique_ptr<Gtk::MessageDialog> makeDialog(const std::string& title);

  std::shared_ptr<StorageSettingsPanel> panel_;
  themes::Theme theme_;
  Gtk::Box introCard_{Gtk::Orientation::VERTICAL, 8};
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
  Glib::RefPtr<Gtk::SizeGroup> copyFormatTitles_;
  std::vector<settings::ui::SettingsPickerRow*> copyFormatRows_;
  Gtk::CheckButton nativeFormat_;
  Gtk::Box experimental_{Gtk::Orientation::HORIZONTAL, 8};
  sigc::connection defaultsConnection_;
  Gtk::Button backup_;
  Gtk::Box exportRow_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Spinner exportSpinner_;
  Gtk::Label exportProgress_;
  Gtk::Label exportResult_;
  std::unique_ptr<Gtk::MessageDialog> moveBackAlert_;
  std::unique_ptr<Gtk::MessageDialog> existingVault_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  sigc::connection stateConnection_;
};

}  // namespace kestrow::settings::data::ui
