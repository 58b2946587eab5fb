#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/markup/ProcessedItem.h"
#include "platform/base/Expected.h"
#include "platform/base/SharedText.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::vault {
class SpellingIgnoreStore;
class WriteEchoTracker;
struct VaultSettings;
}  // namespace kestrow::vault

// What a window's vault binding needs of the window's own models and of services other areas
// provide. Each is a small interface so the binding can be built and tested on its own; the
// window (or the area that owns the service) plugs in the real object. Main thread.
namespace kestrow::shell {

// The window's note list.
class BoundNoteList {
 public:
  virtual ~BoundNoteList() = default;
  [[nodiscard]] virtual std::optional<kf::Text> selectedVaultPath() const = 0;
  virtual void setSelectedVaultPath(std::optional<kf::Text> vaultPath) = 0;
  // Reads the pin state again from the vault's pin file.
  virtual void reloadPins() = 0;
  // Moves the selection to the first note the vault lists now, or creates a new note when it
  // lists none: the window then leaves a note that disappeared under it.
  virtual void selectFirstNoteOrCreate() = 0;

 protected:
  BoundNoteList() = default;
};

// The window's editor.
class BoundEditor {
 public:
  virtual ~BoundEditor() = default;
  // The open note's file changed outside the application; clearing it is the editor's business.
  virtual void setExternallyModified(bool modified) = 0;
  // Whether the editor holds typing (or a title change) not yet written to the note's file.
  [[nodiscard]] virtual bool hasUnsavedChanges() const = 0;
  // Whether `fileText`, read from the open note's file, is what the editor itself loaded or
  // wrote there: the file then did not change outside, however late its event came.
  [[nodiscard]] virtual bool isOwnFileVersion(const kf::SharedText& fileText) const = 0;
  // Writes a pending title change and the pending body now.
  virtual void flushPendingChanges() = 0;
  // Replaces the editor's text with the open note's file.
  virtual void reloadOpenNoteFromDisk() = 0;

 protected:
  BoundEditor() = default;
};

// The window's rendered-note pane.
class BoundRenderHost {
 public:
  virtual ~BoundRenderHost() = default;
  // The vault path of the active rendered note, if any.
  [[nodiscard]] virtual std::optional<kf::Text> activeVaultPath() const = 0;
  // Hands the vault's settings on to every live rendered note.
  virtual void setVaultSettings(const vault::VaultSettings& settings) = 0;
  // The active rendered note re-reads its file and rebuilds (later, on the main loop).
  virtual void reloadActiveFromVault() = 0;
  // The same reload, awaited: a read that fails is logged and leaves the note as shown.
  [[nodiscard]] virtual kf::Task<void> reloadActiveFromVaultNow() = 0;
  // The active rendered note rebuilds from the parsed-note cache (later, on the main loop).
  virtual void reloadActiveFromParsedNote() = 0;
  // A media file of the vault changed: the pane drops what it drew from it and, when its
  // active note shows that file, draws it again.
  virtual void mediaChanged(const std::filesystem::path& path) = 0;
  // Releases every live rendered note but the active one.
  virtual void dropInactiveInstances() = 0;

 protected:
  BoundRenderHost() = default;
};

// The application's own search index of notes, keyed "note:" + vault path.
class NoteSearchIndex {
 public:
  struct Entry {
    kf::Text vaultPath;
    std::vector<markup::ProcessedItem> processedItems;
  };

  virtual ~NoteSearchIndex() = default;
  // Forgets the note's item; the index logs its own failure.
  virtual void removeNote(const kf::Text& vaultPath) = 0;
  // Replaces the one note's item with `entry`'s (a note just written outside a full rebuild).
  virtual void indexNote(Entry entry) = 0;
  // Removes every note item, then indexes one item per entry. A failure carries its message.
  [[nodiscard]] virtual kf::Task<kf::Expected<void, std::string>> reindexAll(
      std::vector<Entry> entries) = 0;

 protected:
  NoteSearchIndex() = default;
};

// What a full restore from a snapshot archive did.
struct InPlaceRestoreResult {
  std::optional<std::filesystem::path> safetySnapshotZipURL;
  bool reusedSafetySnapshot = false;
  int64_t notesRestored = 0;
  int64_t notesSkippedIdentical = 0;
  int64_t notesTrashed = 0;
  int64_t sidecarsRestored = 0;
  int64_t themesRestored = 0;
  bool operator==(const InPlaceRestoreResult&) const = default;
};

enum class SingleNoteRestoreOutcome { restored, recreated, unchanged };

// A restore's refusal or failure, as the snapshot service reports it; passed on unchanged.
struct RestoreFailure {
  std::string code;
  std::string message;
  bool operator==(const RestoreFailure&) const = default;
};

// A launch snapshot waiting to run; cancelling it before it runs prevents the snapshot.
class ScheduledSnapshot {
 public:
  virtual ~ScheduledSnapshot() = default;
  virtual void cancel() = 0;

 protected:
  ScheduledSnapshot() = default;
};

// The vault snapshot service.
class VaultSnapshots {
 public:
  virtual ~VaultSnapshots() = default;
  // Runs the full in-place restore off the main thread; every file it writes is recorded in
  // `echoTracker` as the application's own write.
  [[nodiscard]] virtual kf::Task<kf::Expected<InPlaceRestoreResult, RestoreFailure>>
  performInPlaceRestore(std::filesystem::path vaultURL, std::filesystem::path zipURL,
                        std::shared_ptr<vault::WriteEchoTracker> echoTracker) = 0;
  [[nodiscard]] virtual kf::Task<kf::Expected<SingleNoteRestoreOutcome, RestoreFailure>>
  performNoteRestore(std::filesystem::path vaultURL, std::filesystem::path zipURL,
                     std::string logicalPath,
                     std::shared_ptr<vault::WriteEchoTracker> echoTracker) = 0;
  // A snapshot of the vault 5 s from now; null when none is due (no vault, a launch override).
  [[nodiscard]] virtual std::shared_ptr<ScheduledSnapshot> scheduleLaunchSnapshot(
      const std::optional<std::filesystem::path>& vaultURL) = 0;

 protected:
  VaultSnapshots() = default;
};

// The shared ignored-spelling words and the spell checker they feed.
class IgnoredSpellingModel {
 public:
  virtual ~IgnoredSpellingModel() = default;
  // Makes `store` the model's store (null: none), loads it, publishes the words and seeds the
  // spell checker.
  virtual void adoptStore(vault::SpellingIgnoreStore* store) = 0;
  [[nodiscard]] virtual bool hasStore() const = 0;
  // Loads the store again (the state is replaced only when it differs) and seeds the checker.
  virtual void reloadFromStore() = 0;

 protected:
  IgnoredSpellingModel() = default;
};

// The theme registry and manager of the process.
class VaultThemes {
 public:
  virtual ~VaultThemes() = default;
  // Points the registry at the vault's theme folder; it changes only when the folder differs.
  virtual void setUserThemesDirectory(const std::filesystem::path& folder) = 0;
  // Rebuilds the theme list; without `force` only when the theme files changed.
  virtual void reload(bool force) = 0;
  virtual void applyAppearance() = 0;

 protected:
  VaultThemes() = default;
};

}  // namespace kestrow::shell
