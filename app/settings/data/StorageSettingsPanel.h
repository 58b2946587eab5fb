#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "app/export/folder/BookmarkManager.h"
#include "app/export/formats/MassExportService.h"
#include "platform/base/Data.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kf {
class Defaults;
}

namespace kestrow::vault {
class VaultManager;
}

namespace kestrow::settings::data {

// A chosen vault folder that already holds notes, waiting for the user to confirm the import.
struct PendingExistingVault {
  kf::Uuid id;
  std::filesystem::path url;
  kf::Data bookmark;
  // Note files found when the folder was chosen; at least 1.
  int64_t count = 0;
  bool operator==(const PendingExistingVault&) const = default;
};

// What the panel shows between operations. Lives as long as the panel.
struct StorageState {
  std::string vaultPath;
  bool isVaultActive = false;
  // The folder the launch named (or its ephemeral vault): this run uses it whatever was chosen,
  // until the panel moves the vault, which binds the window to the vault it moved to.
  std::optional<std::string> launchVaultPath;
  bool isMigrating = false;
  std::optional<std::string> migrationResult;
  bool showDisconnectConfirm = false;
  std::optional<PendingExistingVault> pendingExistingVault;
  // The zip backup: running, its last progress text, and how the last one ended.
  bool isExporting = false;
  std::string exportProgress;
  std::optional<std::string> exportResult;
  // The media folder: the external one while set, the running operation's progress text, how
  // the last one ended, and whether "Clear Internal Storage" waits for its second press.
  std::string externalMediaPath;
  bool isExternalMediaActive = false;
  bool isCopyingMedia = false;
  std::optional<std::string> mediaCopyResult;
  std::string mediaProgressMessage;
  bool showClearInternalConfirm = false;
  bool operator==(const StorageState&) const = default;
};

// The running program's vault services the operations use, when they exist.
struct StorageVaultServices {
  // The vault in use.
  std::shared_ptr<vault::VaultManager> vaultManager;
  // How many of the folder's notes the note list does not know yet. Must not change the list:
  // the re-bind that follows reloads it from the new folder.
  std::function<kf::Expected<int64_t, kf::FsError>(const vault::VaultManager&)> countNewNotes;
  // Writes what open editors still hold, so a copy takes the latest text.
  std::function<kf::Task<void>()> flushAllPersistence;
  // The titles of the notes whose text the last flushAllPersistence could not write.
  std::function<std::vector<kf::Text>()> notesLeftUnsaved;
  // Writes every note of the vault in a copy format into a zip archive in the temporary
  // folder, reporting progress texts on the main thread.
  std::function<kf::Task<kf::Expected<exporting::MassExportOutcome, exporting::MassExportError>>(
      rendered::CopyFormat, std::function<void(const kf::Text&)>)>
      exportAllNotes;
  // The media names the notes of the open vaults use, or why they could not all be read.
  std::function<kf::Expected<std::set<std::string>, std::string>()> referencedMediaNames;
};

struct StoragePorts {
  kf::Defaults* defaults = nullptr;
  // The folder chooser with its "Choose" button; nothing on cancel.
  std::function<kf::Task<std::optional<exporting::ChosenFolder>>()> chooseFolder;
  // The program's services; nothing before they are built (then each step says what happens).
  std::function<std::optional<StorageVaultServices>()> services;
  // The vault folder the launch named on the command line or in the environment (or its
  // ephemeral vault); none when the run uses the stored choice.
  std::function<std::optional<std::filesystem::path>()> launchVault;
  // The backup's save chooser ("Kestrow Export.zip", zip archives only); nothing on cancel.
  std::function<kf::Task<std::optional<std::filesystem::path>>()> chooseBackupLocation;
  // Re-binds the window to the stored vault without waiting; empty or inert once the window
  // is gone.
  std::function<void()> vaultChanged;
  // Makes the window take up the stored media folder and reload the open note; empty or inert
  // once the window is gone.
  std::function<void()> mediaStorageChanged;
  // The internal media folder, made when missing.
  std::function<std::filesystem::path()> internalMediaFolder;
  // How clearing lets a file go (the user's trash). Called on a worker thread.
  std::function<kf::Expected<void, kf::FsError>(const std::filesystem::path&)> trash;
  // The internal default vault, its folders made.
  std::function<kf::Expected<std::unique_ptr<vault::VaultManager>, kf::FsError>()> makeDefault;
  // The fallback vault folder when nothing else can be made.
  std::filesystem::path temporaryFolder = std::filesystem::temp_directory_path();

  // The running program's ports over appUserDefaults, the folder chooser and the default vault.
  [[nodiscard]] static StoragePorts live(kf::Defaults& defaults,
                                         std::function<void()> vaultChanged);
};

// The storage tab's vault location state and its operations: moving the vault to a folder of
// the user's, connecting a folder that already holds notes, relocating it and moving it back.
// Every move copies; the folder copied from is left as it was. Main thread; an operation keeps
// the panel alive until it ends, and reports only through the state and `vaultChanged`.
class StorageSettingsPanel : public std::enable_shared_from_this<StorageSettingsPanel> {
 public:
  explicit StorageSettingsPanel(StoragePorts ports);
  StorageSettingsPanel(const StorageSettingsPanel&) = delete;
  StorageSettingsPanel& operator=(const StorageSettingsPanel&) = delete;

  [[nodiscard]] const StorageState& state() const { return state_; }
  // The store the tab's settings live in.
  [[nodiscard]] kf::Defaults& defaults() const { return *ports_.defaults; }
  // Emitted after every change of `state()`.
  sigc::signal<void()> stateChanged;

  // Reads the stored vault folder; only ever turns the external state on.
  void loadStorageState();

  [[nodiscard]] bool hasDismissedVaultIntroCard() const;
  void dismissVaultIntroCard();
  void askToMoveBack();
  void cancelMoveBack();
  // The existing-vault dialog's answers; both clear the pending record first. Confirming a
  // folder proposed by a relocation goes on with the relocation, else with importAndConnect.
  [[nodiscard]] kf::Task<void> confirmPendingVault();
  void cancelPendingVault();
  // A proposal confirmed after it was cleared: a relocation's goes on copying, a new vault's
  // is imported (importAndConnect).
  [[nodiscard]] kf::Task<void> confirmVault(PendingExistingVault pending);
  // The dialog's title for a pending record; empty without one.
  [[nodiscard]] kf::Text pendingVaultTitle() const;

  [[nodiscard]] kf::Task<void> moveVaultToExternalFolder();
  [[nodiscard]] kf::Task<void> relocateVault();
  [[nodiscard]] kf::Task<void> moveVaultBackToInternal();
  [[nodiscard]] kf::Task<void> connectVault(std::filesystem::path url, kf::Data bookmark);
  [[nodiscard]] kf::Task<void> importAndConnect(PendingExistingVault pending);

  // "Back Up All Notes as .zip…": asks where, writes every note in the stored "copyFormat"
  // into one archive and puts it at the chosen path, replacing what is there (the chooser
  // asked). A stored format that names none, or no vault services yet: nothing happens.
  [[nodiscard]] kf::Task<void> backUpAllNotes();

  // The media folder buttons. Each copy only adds files the destination lacks and never
  // changes the folder copied from; the folder is stored only once it opened.
  [[nodiscard]] kf::Task<void> chooseExternalMediaFolder();
  [[nodiscard]] kf::Task<void> changeExternalMediaFolder();
  // Copies the external media back; the external folder is forgotten only when every copy
  // succeeded.
  [[nodiscard]] kf::Task<void> useInternalMediaStorage();
  // Trashes the internal media files that no note would miss (see clearMediaFiles); refused
  // when the external media folder is the internal one.
  [[nodiscard]] kf::Task<void> clearInternalMediaStorage();
  // The two-step clear control: the first press only arms it.
  void armClearInternalStorage();
  void disarmClearInternalStorage();

  // The vault relocation and move-back copy from.
  [[nodiscard]] std::shared_ptr<vault::VaultManager> currentVaultManager() const;

 private:
  void update(const std::function<void(StorageState&)>& change);
  void report(std::string text, bool isFailure);
  void callVaultChanged() const;
  void callMediaStorageChanged() const;
  [[nodiscard]] std::filesystem::path internalMediaFolder() const;
  // Stores `chosen` as the external media folder once it opened and copies `from` into its
  // "kestrow-media"; "Failed to access folder." when it does not open.
  [[nodiscard]] kf::Task<void> switchExternalMediaFolder(exporting::ChosenFolder chosen,
                                                         std::optional<std::filesystem::path> from,
                                                         bool isChange);
  // Why copying the current vault into `destination` is refused, if it is.
  [[nodiscard]] std::optional<std::string> refusal(const vault::VaultManager& source,
                                                   const std::filesystem::path& destination) const;
  [[nodiscard]] kf::Task<void> flushEditors() const;
  // Flushes the editors, the move's state already migrating; when a note's text could not be
  // written, says so, ends the migrating state and answers true: the vault must then stay as
  // it is, since the editor would drop that text with the switch.
  [[nodiscard]] kf::Task<bool> keepsUnsavedText();
  // Copies the current vault into the opened folder and makes it the vault.
  [[nodiscard]] kf::Task<void> relocateInto(std::filesystem::path url, kf::Data bookmark);

  StoragePorts ports_;
  StorageState state_;
  // The proposal that "Move to Different Folder…" raised, if the pending one is it.
  std::optional<kf::Uuid> pendingRelocation_;
  kf::Logger logger_{"StorageSettingsPanel"};
};

// Moves the finished `archive` to `destination`, replacing a file there in one step: a rename
// on one file system, else a copy into a hidden temporary beside `destination` renamed over
// it. On failure `destination` is as it was and no temporary is left; the archive is removed
// either way.
[[nodiscard]] kf::Expected<void, kf::FsError> placeBackupArchive(
    const std::filesystem::path& archive, const std::filesystem::path& destination);

// "Opening the folder": it exists, is a folder, and we may write and enter it.
[[nodiscard]] bool canOpenFolder(const std::filesystem::path& folder);

}  // namespace kestrow::settings::data
