#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/vault/PinStore.h"
#include "app/vault/SmartFolder.h"
#include "app/vault/SpellingIgnoreStore.h"
#include "app/vault/VaultSettings.h"
#include "app/vault/VaultStateFile.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

class WriteEchoTracker;

// One note file found in the vault folder.
struct NoteFile {
  // The file name without ".kestrow", NFC.
  kf::Text title;
  // The folder holding the file relative to the vault, "/"-separated, NFC; absent in the root.
  std::optional<kf::Text> relativePath;
  // The file's path as found on disk (its names' bytes as they are there).
  std::filesystem::path url;
  bool operator==(const NoteFile&) const = default;
};

// What a launch asks of its vault: a folder given on the command line wins over an ephemeral
// vault, and with neither the internal default vault is opened.
struct VaultLaunchRequest {
  std::optional<std::filesystem::path> vaultPath;
  bool vaultEphemeral = false;
  std::optional<std::string> instanceID;
  bool operator==(const VaultLaunchRequest&) const = default;
};

// Records a fresh ephemeral vault folder for deletion at termination; the identifier is given
// only when it is fit for file names (`isFileNameSafeInstanceID`).
using EphemeralVaultRegistration = std::function<void(
    const std::filesystem::path& vaultURL, const std::optional<std::string>& instanceID)>;

// Whether a launch instance identifier may enter file and folder names: one or more of
// A-Z, a-z, 0-9, ".", "_" and "-", and neither "." nor "..".
[[nodiscard]] bool isFileNameSafeInstanceID(std::string_view instanceID);

// The open vault folder: note file names, the listing, renames, moves and trashes of note
// files, the fixed folders, and the per-vault state files with their echo tracker.
//
// A vault holds note files ("<stem>.kestrow" at any depth), the hidden state folder ".kestrow"
// and the media folder "kestrow-media". Fields never change after construction, so an instance
// is shared freely; every operation runs synchronously on the calling thread.
//
// Names on disk are compared as bytes (ext4), while titles compare under canonical
// equivalence: the file of a note is reached through an existing entry whose name is
// canonically equivalent to the NFC stem, so a file named in decomposed form elsewhere is
// neither missed nor written a second time beside itself.
class VaultManager {
 public:
  static constexpr std::string_view noteExtension = "kestrow";
  static constexpr std::string_view stateFolderName = ".kestrow";
  static constexpr std::string_view mediaFolderName = "kestrow-media";

  // Touches no file. `echoTracker` must not be null.
  VaultManager(std::filesystem::path vaultURL, std::shared_ptr<WriteEchoTracker> echoTracker);
  VaultManager(const VaultManager&) = delete;
  VaultManager& operator=(const VaultManager&) = delete;

  // A manager for the internal default vault with a fresh tracker, its folders created. A
  // failure is returned: there is no fallback folder.
  [[nodiscard]] static kf::Expected<std::unique_ptr<VaultManager>, kf::FsError> makeDefault();
  // The launch's vault: the given folder (created with its parents when missing), else a new
  // ephemeral vault, else the internal default vault; folders ensured. An ephemeral vault is
  // a private (0700) folder "kestrow-dev-<id>-<seconds since 1970>-XXXXXX" made with mkdtemp in
  // the temporary folder, "anon" standing for an absent or unsafe identifier; it is handed to
  // `registerEphemeral` only once everything else succeeded.
  [[nodiscard]] static kf::Expected<std::unique_ptr<VaultManager>, kf::FsError> makeForLaunch(
      const VaultLaunchRequest& request, const EphemeralVaultRegistration& registerEphemeral);
  // The internal default vault: the application support folder, then "Vault". The support
  // folder is created when missing.
  [[nodiscard]] static kf::Expected<std::filesystem::path, kf::FsError> defaultVaultURL();

  [[nodiscard]] const std::filesystem::path& vaultURL() const { return vaultURL_; }
  // Whether the vault folder is there as a folder now (not renamed away or unmounted) and not
  // held unavailable: a folder of the vault's name that is not the vault (an empty mount point,
  // a folder made again and still empty) takes no note files.
  [[nodiscard]] bool isVaultFolderPresent() const;
  // Held unavailable from the moment the folder is seen gone until it is taken as the vault
  // again; on the main thread.
  void setVaultFolderHeldUnavailable(bool held) { heldUnavailable_ = held; }
  [[nodiscard]] const std::shared_ptr<WriteEchoTracker>& echoTracker() const {
    return echoTracker_;
  }
  [[nodiscard]] PinStore& pinStore() const { return *pinStore_; }
  [[nodiscard]] SpellingIgnoreStore& spellingIgnoreStore() const { return *spellingIgnoreStore_; }

  // Creates ".kestrow", "kestrow-media" and ".kestrow/themes" (with the vault folder itself
  // when missing); existing folders are no error, the first failure stops and is returned.
  [[nodiscard]] kf::Expected<void, kf::FsError> ensureFolders() const;

  // The file-name stem of a title: no "[", "]", "|", "#"; ":", "/", "\", controls, format
  // characters and line breaks become "-", hyphen runs shrink to one; no leading "."; trimmed;
  // NFC; at most 255 UTF-8 bytes (whole characters); "Untitled" (localized) when nothing is
  // left.
  [[nodiscard]] static kf::Text fileName(kf::TextView title);
  // The folder with empty pieces dropped, or absent when it is empty or names a hidden
  // folder, "." or "..", or starts in the media folder.
  [[nodiscard]] static std::optional<kf::Text> normalizedFolder(
      const std::optional<kf::Text>& folder);
  // The note's file: the vault, the accepted folder's pieces and "<stem>.kestrow", each name
  // reaching an existing canonically equivalent entry when there is one. A rejected folder
  // puts the file in the vault root.
  [[nodiscard]] std::filesystem::path fileURL(kf::TextView title,
                                              const std::optional<kf::Text>& folder) const;

  // Every "*.kestrow" file (extension case-sensitive, hidden files included), in the order the
  // folders are read. Hidden folders and every "kestrow-media" folder are not entered; folder
  // symlinks are not followed; a folder below the vault that cannot be read is passed over.
  // Fails when the vault folder itself cannot be opened or read (gone, unmounted, refused):
  // an empty list would read as "every note deleted".
  [[nodiscard]] kf::Expected<std::vector<NoteFile>, kf::FsError> listNoteFiles() const;

  // Renames the note's file within `folder`, then records the move and moves its pin. Nothing
  // happens when the old file is missing or both titles give the same file. A file at the new
  // name (another note's) is never replaced: the rename fails with EEXIST and nothing moves.
  [[nodiscard]] kf::Expected<void, kf::FsError> renameNote(kf::TextView oldTitle,
                                                           kf::TextView newTitle,
                                                           const std::optional<kf::Text>& folder);
  // Moves the note's file to `newFolder` (created when missing) under the renameNote rules.
  [[nodiscard]] kf::Expected<void, kf::FsError> moveNote(kf::TextView title,
                                                         const std::optional<kf::Text>& oldFolder,
                                                         const std::optional<kf::Text>& newFolder);
  // Moves the note's file to the user's trash and records the path event; a missing file is no
  // error, but a vault folder that is not present is (ENOENT on the vault folder).
  [[nodiscard]] kf::Expected<void, kf::FsError> trashNote(kf::TextView vaultPath);
  // Moves the pin of `oldPath` to `newPath` in pins.json; a failed save is logged only.
  void migratePin(kf::TextView oldPath, kf::TextView newPath);

  // ".kestrow/settings.json": defaults for a missing file (silently) or one that does not
  // decode (logged).
  [[nodiscard]] VaultSettings loadSettings() const;
  [[nodiscard]] kf::Expected<void, StateFileError> saveSettings(
      const VaultSettings& settings) const;
  // ".kestrow/smartFolders.json", the same way.
  [[nodiscard]] SmartFolderStore loadSmartFolders() const;
  [[nodiscard]] kf::Expected<void, StateFileError> saveSmartFolders(
      const SmartFolderStore& store) const;

 private:
  [[nodiscard]] kf::Expected<void, kf::FsError> moveFile(const std::filesystem::path& from,
                                                         const std::filesystem::path& to,
                                                         kf::TextView oldVaultPath,
                                                         kf::TextView newVaultPath);

  std::filesystem::path vaultURL_;
  std::shared_ptr<WriteEchoTracker> echoTracker_;
  std::unique_ptr<PinStore> pinStore_;
  std::unique_ptr<SpellingIgnoreStore> spellingIgnoreStore_;
  VaultStateFile settingsFile_;
  VaultStateFile smartFoldersFile_;
  kf::Logger logger_{"VaultManager"};
  std::atomic<bool> heldUnavailable_{false};
};

}  // namespace kestrow::vault
