#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "app/vault/ConflictDetector.h"
#include "app/vault/FileEventSource.h"
#include "app/vault/RenameDetector.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/PerfRecorder.h"

namespace kestrow::vault {

class VaultStateStore;
class WriteEchoTracker;

using PerfTally = kf::PerfTally;

struct FileWatcherV2Event {
  enum class Kind {
    added,
    modified,
    deleted,
    renamed,
    themesChanged,
    mediaChanged,
    conflictDetected,
    settingsChanged,
    pinsChanged,
    spellingIgnoreChanged,
    requiresFullRescan,
    // The vault folder went away (renamed, deleted, its drive unmounted): nothing is reported
    // until it is back, and its notes are not gone, only out of reach.
    vaultUnavailable,
    // The vault folder is back; a requiresFullRescan and the notes changed meanwhile follow.
    vaultAvailable,
  };

  Kind kind = Kind::added;
  // added, modified, deleted: the note's vault path; renamed: the new one.
  std::string vaultPath;
  // added, modified, deleted, themesChanged, mediaChanged: the file; renamed: the new file.
  std::string path;
  // renamed: the old vault path.
  std::string oldVaultPath;
  // modified: only the file's dates moved (a touch, a backup tool): its size, its first 4096
  // bytes and its identity are as before, and it is longer than those bytes, so that only a
  // change past them could have come with the new date.
  bool onlyDatesMoved = false;
  // conflictDetected.
  std::optional<ConflictDetector::ConflictGroup> group;

  bool operator==(const FileWatcherV2Event&) const = default;

  static FileWatcherV2Event note(Kind kind, std::string vaultPath, std::string path) {
    return {.kind = kind, .vaultPath = std::move(vaultPath), .path = std::move(path)};
  }
  static FileWatcherV2Event renamed(std::string oldVaultPath, std::string newVaultPath,
                                    std::string newPath) {
    return {.kind = Kind::renamed,
            .vaultPath = std::move(newVaultPath),
            .path = std::move(newPath),
            .oldVaultPath = std::move(oldVaultPath)};
  }
  static FileWatcherV2Event file(Kind kind, std::string path) {
    return {.kind = kind, .path = std::move(path)};
  }
  static FileWatcherV2Event plain(Kind kind) { return {.kind = kind}; }
  static FileWatcherV2Event conflict(ConflictDetector::ConflictGroup group) {
    return {.kind = Kind::conflictDetected, .group = std::move(group)};
  }
};

// "renamed(a/Old -> a/New, /v/a/New.kestrow)": for logs and test failures.
std::ostream& operator<<(std::ostream& out, const FileWatcherV2Event& event);

// Watches one open vault for changes made by other processes and reports them as typed events:
// notes added, modified, deleted or renamed, state files, themes and media changed, conflict
// copies present, or a full rescan needed. Keeps a snapshot of every note and media file so that
// only real changes are reported, and drops the echoes of the application's own writes and
// moves (WriteEchoTracker).
//
// The vault folder itself may go: a batch finding it gone (or replaced by a folder that is not
// this vault: an empty mount point) reports the vault unavailable once and keeps the snapshot;
// the folder is then looked for every `availabilityPollInterval` seconds and, once back, watched
// again and compared with the snapshot. Main thread.
class FileWatcherV2 {
 public:
  struct Entry {
    kf::Date mtime;
    int64_t size = 0;
    // SHA-256 of the first 4096 bytes (of none when the file cannot be read).
    std::string hash4kb;
    // st_dev as int64 then st_ino as uint64, little-endian.
    std::optional<std::string> fileResourceIdentifier;
    bool operator==(const Entry&) const = default;
  };

  struct PerfStats {
    int64_t batches = 0;
    int64_t eventsEmitted = 0;
    int64_t added = 0;
    int64_t modified = 0;
    int64_t deleted = 0;
    int64_t renamed = 0;
    int64_t sidecarEvents = 0;
    PerfTally batchTotal;
    PerfTally handler;
    PerfTally entryHash;
    PerfTally rescan;
    PerfTally editToCallback;
    bool operator==(const PerfStats&) const = default;
  };

  using Snapshot = std::map<std::string, Entry>;

  static constexpr double availabilityPollInterval = 1.0;

  // Reads the vault's resume state once.
  FileWatcherV2(const std::filesystem::path& vaultURL,
                std::shared_ptr<WriteEchoTracker> echoTracker,
                std::shared_ptr<VaultStateStore> stateStore,
                std::unique_ptr<FileEventSource> source);
  ~FileWatcherV2();
  FileWatcherV2(const FileWatcherV2&) = delete;
  FileWatcherV2& operator=(const FileWatcherV2&) = delete;

  // Called at most once per batch with a non-empty list; set before start().
  std::function<void(const std::vector<FileWatcherV2Event>&)> onEvents;
  // Raises the external generation of a media file that changed (the media store's).
  std::function<void(const std::string& path)> bumpMediaGeneration;

  // Watches the folders, then takes both snapshots. Does nothing while running; when the source
  // cannot start, the watcher stays silent and not running.
  void start();

  // One batch of the source (public for the source's handler and for tests).
  void handleEventBatch(const std::vector<FileEventSource::Record>& records, int64_t instantNs);

  [[nodiscard]] bool isRunning() const { return isRunning_; }
  // False from a batch that found the vault folder gone until it is back.
  [[nodiscard]] bool isVaultAvailable() const { return !vaultUnavailable_; }
  // Looks for the vault folder now (the poll's step; public for tests).
  void checkVaultAvailability();
  [[nodiscard]] const std::string& vaultPath() const { return vaultPath_; }
  [[nodiscard]] const Snapshot& snapshot() const { return snapshot_; }
  [[nodiscard]] const Snapshot& mediaSnapshot() const { return mediaSnapshot_; }
  [[nodiscard]] std::optional<uint64_t> lastEventId() const { return lastEventId_; }
  [[nodiscard]] const PerfStats& perfStats() const { return perfStats_; }

  // The note's path below the vault without ".kestrow"; the bare name for a path elsewhere.
  [[nodiscard]] std::string vaultPathForFile(std::string_view path) const;
  [[nodiscard]] std::optional<Entry> makeEntry(const std::string& path);
  [[nodiscard]] static std::optional<std::string> readFileResourceIdentifier(
      const std::string& path);
  // st_dev then st_ino of `info`, as readFileResourceIdentifier gives them.
  [[nodiscard]] static std::string identityOf(const struct stat& info);
  [[nodiscard]] Snapshot scanNotes();
  [[nodiscard]] Snapshot scanMedia();

 private:
  struct Batch;

  void classify(const std::string& path, Batch& batch);
  // How much of a file `Entry::hash4kb` covers.
  static constexpr int64_t hashedPrefixBytes = 4096;
  // Whether `now` is `before` with at most other dates: the same file and size, and first bytes
  // that hold it whole.
  static bool isSameBytes(const Entry& before, const Entry& now);
  // Whether `now` is `before` with other dates, as far as its first bytes tell: the same file,
  // size and first bytes, with more after them.
  static bool isSameHead(const Entry& before, const Entry& now);
  void diffNote(const std::string& path, Batch& batch);
  void handleMediaPath(const std::string& path, Batch& batch);
  void expandFolder(const std::string& folder, Batch& batch);
  void stateFileChanged(const std::string& path, FileWatcherV2Event event, Batch& batch);
  [[nodiscard]] bool isNoteBelowSkippedFolder(std::string_view path) const;
  // The entry of `name` in the folder `folderFd` (AT_FDCWD: a path).
  [[nodiscard]] std::optional<Entry> makeEntryAt(int folderFd, const char* name);
  void scanNoteFolder(int folderFd, const std::string& folderPath, Snapshot& out);
  void recordEditToCallback(kf::Date mtime);
  // The folder at the vault's path is this vault: the folder the watcher started on, or one
  // holding a vault state folder (the vault restored or copied back).
  [[nodiscard]] bool isVaultFolderReachable() const;
  void vaultWentAway();
  void emit(std::vector<FileWatcherV2Event> events);

  std::string vaultPath_;
  std::string mediaPrefix_;
  std::shared_ptr<WriteEchoTracker> echoTracker_;
  std::shared_ptr<VaultStateStore> stateStore_;
  ConflictDetector conflictDetector_{"kestrow"};
  kf::Logger logger_{"FileWatcherV2"};
  std::unique_ptr<FileEventSource> source_;
  bool isRunning_ = false;
  Snapshot snapshot_;
  Snapshot mediaSnapshot_;
  std::optional<uint64_t> lastEventId_;
  PerfStats perfStats_;
  std::optional<std::string> vaultFolderIdentity_;
  bool vaultUnavailable_ = false;
  kf::MainTimer availabilityPoll_;
};

}  // namespace kestrow::vault
