#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/shell/VaultLifecycleServices.h"
#include "app/snapshots/VaultSnapshotMetadata.h"
#include "app/snapshots/ZipArchiveReader.h"
#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"

namespace kf {
class Clock;
class SerialQueue;
}  // namespace kf

namespace kestrow::vault {
class WriteEchoTracker;
}  // namespace kestrow::vault

namespace kestrow::snapshots {

// ZIP snapshots of one vault's notes and ".kestrow" files, kept in the application support
// folder under "vault-snapshots/<16 hex digits of the SHA-256 of the resolved vault path>":
// each snapshot is "<yyyyMMdd-HHmmss>[-N].zip" with its metadata in "<same>.json". This service
// lists, writes and prunes them; a service is made afresh for each operation and holds no
// state of its own beyond its paths.
//
// Writing and pruning run on `snapshotQueue()` only, so they never overlap; listing and path
// computation touch only the file system and may run on any thread.
class VaultSnapshotService {
 public:
  struct SnapshotWritten {
    std::filesystem::path zipURL;
    bool operator==(const SnapshotWritten&) const = default;
  };
  enum class SnapshotSkip {
    skippedUnchanged,
    skippedRecent,
    skippedEmptyVault,
    skippedInsufficientDiskSpace,
    disabled,
  };
  // What a write did: wrote an archive, or why it did not.
  using SnapshotOutcome = std::variant<SnapshotWritten, SnapshotSkip>;

  // One file considered for a snapshot.
  struct CandidateFile {
    // Vault-relative, "/"-separated, as the name is stored (for a cloud placeholder, the path of
    // the file it stands for).
    std::string relativePath;
    std::filesystem::path url;
    int64_t size = 0;
    kf::Date modifiedAt;
    // `modifiedAt` in microseconds since 2001-01-01T00:00:00Z, truncated toward zero, computed
    // from the file time's own nanoseconds so that equal file times always hash alike.
    int64_t modifiedMicroseconds = 0;
    // A note file, or a file of the ".kestrow" folder (a sidecar).
    bool isNote = false;
    // The content is not on this machine; it is listed, never read.
    bool isDataless = false;
    bool operator==(const CandidateFile&) const = default;
  };

  // What staging copied, or why the write stops before archiving.
  struct StagePlan {
    std::optional<SnapshotOutcome> earlyOutcome;
    std::string manifestHash;
    int64_t noteCount = 0;
    int64_t sidecarCount = 0;
    std::vector<std::string> skippedDatalessPaths;
    int64_t totalBytes = 0;
    bool operator==(const StagePlan&) const = default;
  };

  struct PruneResult {
    int64_t removed = 0;
    int64_t kept = 0;
    bool operator==(const PruneResult&) const = default;
  };

  // What a restore writes back: notes, the per-vault settings files of ".kestrow", and the
  // vault's themes (".kestrow/themes/<name>.json").
  enum class RestoreKind { note, sidecar, theme };

  // Why a restore refuses or stops.
  enum class RestoreError {
    restoreAlreadyInFlight,
    snapshotStorageUnavailable,
    insufficientDiskSpace,
    noteNotFoundInSnapshot,
    safetySnapshotFailed,
  };
  // Any other failure of a restore: the step in progress and what went wrong there.
  struct RestoreStepFailure {
    std::string step;
    std::string underlying;
    bool operator==(const RestoreStepFailure&) const = default;
    // The underlying description, then " [" + step + "]".
    [[nodiscard]] std::string description() const;
  };
  using RestoreProblem = std::variant<RestoreError, RestoreStepFailure>;

  // An in-place restore that started and has not finished, recorded in the snapshot folder's
  // "restore-in-progress.json": its later attempts reuse the safety snapshot it names.
  struct RestoreEpisode {
    int64_t version = 1;
    std::string sourceZipName;
    std::optional<std::string> safetySnapshotBaseName;
    kf::Date startedAt;
    bool operator==(const RestoreEpisode&) const = default;
    [[nodiscard]] static kf::JsonResult<RestoreEpisode> decode(std::string_view text);
    [[nodiscard]] kf::Expected<std::string, kf::JsonWriteError> encode() const;
  };

  // The vaults being restored in this process: one restore per vault at a time.
  class RestoreFlight {
   public:
    [[nodiscard]] static RestoreFlight& shared();
    // Fails with restoreAlreadyInFlight when the vault is already in.
    [[nodiscard]] kf::Expected<void, RestoreError> begin(const std::string& vaultPath);
    void end(const std::string& vaultPath);

   private:
    std::mutex lock_;
    std::set<std::string> inFlight_;
  };

  // One note of a snapshot archive.
  struct SnapshotNoteEntry {
    std::string logicalPath;
    bool operator==(const SnapshotNoteEntry&) const = default;
  };

  // Moves a file to the Trash.
  using TrashFunction =
      std::function<kf::Expected<void, kf::FsError>(const std::filesystem::path&)>;

  // Tells whether a file's content is only a cloud placeholder.
  using DatalessClassifier = std::function<bool(const std::filesystem::path& url)>;

  // The free bytes of the volume holding a folder, or nothing when they cannot be read.
  using FreeSpaceProbe = std::function<std::optional<int64_t>(const std::filesystem::path& url)>;

  static constexpr std::string_view stagingFolderPrefix = "kestrow-snapshot-";
  static constexpr std::string_view restoreMarkerName = "restore-in-progress.json";
  static constexpr std::string_view mediaFolderName = "kestrow-media";
  static constexpr std::string_view hiddenFolderName = ".kestrow";
  // Free space a write leaves beyond the staged bytes.
  static constexpr int64_t diskSpaceMargin = 536870912;
  // The stand-in for a missing modification date: year 1 of the Gregorian calendar.
  static constexpr kf::Date distantPast{.secondsSinceReference = -63113904000.0};

  // Resolves `vaultURL` (lexically normal, symbolic links resolved) and sets the snapshot
  // folder from the resolved path. Nothing is created on disk.
  explicit VaultSnapshotService(const std::filesystem::path& vaultURL);

  [[nodiscard]] const std::filesystem::path& vaultURL() const { return vaultURL_; }
  // Absent: snapshots are disabled for this service (writes report `disabled`, nothing lists).
  [[nodiscard]] const std::optional<std::filesystem::path>& snapshotsDirectoryURL() const {
    return snapshotsDirectoryURL_;
  }
  void setSnapshotsDirectoryURL(std::optional<std::filesystem::path> folder) {
    snapshotsDirectoryURL_ = std::move(folder);
  }
  void setIsDataless(DatalessClassifier classifier) { isDataless_ = std::move(classifier); }
  // What writes and restores ask for the free space they need (unset: `availableCapacity`).
  void setFreeSpaceProbe(FreeSpaceProbe probe) {
    freeSpace_ = probe ? std::move(probe) : FreeSpaceProbe(&availableCapacity);
  }

  // The snapshot folder of a resolved vault path.
  [[nodiscard]] static std::filesystem::path snapshotsDirectory(std::string_view resolvedVaultPath);
  // "yyyyMMdd-HHmmss" of `now` in UTC, with "-2", "-3", ... when an archive of that name exists
  // in `folder` (only ".zip" names count).
  [[nodiscard]] static std::string uniqueBaseName(const std::filesystem::path& folder,
                                                  kf::Date now);
  // The vault's snapshots, newest first (`createdAt`, then stamp, then collision number). An
  // unreadable folder, and metadata that cannot be read, decoded, is of a later version or has
  // no archive, are left out silently.
  [[nodiscard]] std::vector<VaultSnapshotInfo> listSnapshots() const;
  // The process's one serial queue of snapshot work ("com.norv.Kestrow.VaultSnapshot"); never
  // destroyed.
  [[nodiscard]] static kf::SerialQueue& snapshotQueue();

  // Takes one snapshot at `now`, unless it is not needed: a newest snapshot younger than
  // `minimumInterval` seconds (unless `force`, or the interval is 0), an unchanged vault
  // (unless `force`), an empty vault, or less free space than the staged bytes plus 512 MiB.
  // Staging holds the vault exclusively, so note saves wait until the copy is complete. Fails
  // with the error of the file step that failed; a failure before archiving leaves nothing in
  // the snapshot folder, one after it an archive without metadata (which pruning sweeps).
  [[nodiscard]] kf::Expected<SnapshotOutcome, kf::FsError> writeSnapshot(
      kf::Date now, bool force, std::optional<std::string> label, double minimumInterval) const;
  // The notes of the vault (files ending in ".kestrow" outside hidden folders and the media
  // folder) and every file of its ".kestrow" folder but hidden names, sorted by the NFC form of
  // their relative paths. Files that cannot be read, and names that are not UTF-8 (an archive
  // could not name them), are left out.
  [[nodiscard]] std::vector<CandidateFile> candidateFiles(const std::filesystem::path& vault) const;
  // SHA-256 over "<path>\0<size>\0<microseconds>\n" per candidate, as 64 hexadecimal digits.
  [[nodiscard]] static std::string manifestHash(const std::vector<CandidateFile>& candidates);
  // The bytes an unprivileged writer may still use on the volume holding `url`
  // (statvfs: f_bavail × f_frsize), or nothing when it cannot be read.
  [[nodiscard]] static std::optional<int64_t> availableCapacity(const std::filesystem::path& url);
  // Whether `freeBytes` (unknown: assume so) leave `diskSpaceMargin` beyond `stagedBytes`.
  [[nodiscard]] static bool hasRoomFor(std::optional<int64_t> freeBytes, int64_t stagedBytes);
  // Packs `source` into the ZIP archive `destination` under one top-level folder named after
  // `source`, replacing an archive already there only once the new one is complete.
  [[nodiscard]] static kf::Expected<void, kf::FsError> archiveFolder(
      const std::filesystem::path& source, const std::filesystem::path& destination);

  // Keeps the `keepNewest` newest snapshots, the newest of each UTC day within `dailyDays`,
  // the newest of each ISO week within `weeklyWeeks`, and of those, newest first, only while
  // their recorded sizes add up to at most `maxTotalBytes` (the newest always stays); removes
  // the others and the orphaned files of the folder. Never fails; removal errors are ignored.
  PruneResult prune(kf::Date now, int64_t keepNewest, int64_t dailyDays, int64_t weeklyWeeks,
                    int64_t maxTotalBytes) const;
  // Removes from `folder` each ".zip" not in `keptArchivePaths` that has no ".json" beside it,
  // and each ".json" (but the restore marker) whose ".zip" is neither kept nor present. Files
  // of a pair whose metadata this build cannot read stay. Returns the removals attempted.
  int64_t sweepOrphanArtifacts(const std::filesystem::path& folder,
                               const std::set<std::string>& keptArchivePaths) const;

  // One maintenance run on the snapshot queue: a fresh service for `vaultURL` (asking `freeSpace`
  // when given) writes a snapshot at `clock`'s time with `minimumInterval` (a failure is logged
  // with `failureFormat`, whose "{}" takes the error), then prunes with the fixed retention.
  static void maintain(const std::filesystem::path& vaultURL, std::string_view failureFormat,
                       double minimumInterval, const kf::Clock& clock,
                       const FreeSpaceProbe& freeSpace = {});

  // Puts the vault back to the snapshot `zipURL`: every note, settings file and theme of the
  // archive is checked and staged first, a "before-restore" safety snapshot is taken (or an
  // open episode's reused), then, holding the vault, files that differ are written and live
  // notes the snapshot lacks go to the Trash through `trash`. Writes and trashes are recorded
  // in `echoTracker` when given. Blocks; off the main thread.
  [[nodiscard]] kf::Expected<shell::InPlaceRestoreResult, RestoreProblem> restoreInPlace(
      const std::filesystem::path& zipURL, kf::Date now, const TrashFunction& trash,
      const std::shared_ptr<vault::WriteEchoTracker>& echoTracker) const;
  // Brings back one note of `zipURL` at its path: an identical file is left alone, a different
  // one goes to the Trash once the snapshot's bytes are safely beside it. Blocks.
  [[nodiscard]] kf::Expected<shell::SingleNoteRestoreOutcome, RestoreProblem> restoreNote(
      const std::filesystem::path& zipURL, const std::string& logicalPath,
      const TrashFunction& trash,
      const std::shared_ptr<vault::WriteEchoTracker>& echoTracker) const;
  // The notes of an archive, root notes first, then by folder, then by name regardless of case.
  // Fails with the read or parse error's description.
  [[nodiscard]] static kf::Expected<std::vector<SnapshotNoteEntry>, std::string> noteEntries(
      const std::filesystem::path& zipURL);
  // The archive's entries with paths relative to the vault: folder entries dropped, and the one
  // top folder that holds every file stripped.
  [[nodiscard]] static std::vector<std::pair<std::string, ZipArchiveReader::Entry>> logicalEntries(
      const std::vector<ZipArchiveReader::Entry>& entries);
  [[nodiscard]] static std::optional<RestoreKind> restoreKind(std::string_view logicalPath);
  // The user's Trash (the freedesktop.org trash of the file's volume).
  [[nodiscard]] static kf::Expected<void, kf::FsError> trashItem(const std::filesystem::path& url);
  [[nodiscard]] static std::string_view restoreErrorName(RestoreError error);
  [[nodiscard]] static std::string_view restoreErrorDescription(RestoreError error);
  // The code and text a restore's failure is reported with.
  [[nodiscard]] static shell::RestoreFailure restoreFailure(const RestoreProblem& problem);

  static constexpr int64_t keepNewestSnapshots = 3;
  static constexpr int64_t dailySnapshotDays = 7;
  static constexpr int64_t weeklySnapshotWeeks = 8;
  static constexpr int64_t maxSnapshotBytes = 524288000;

  [[nodiscard]] static const kf::Logger& logger();

 private:
  [[nodiscard]] kf::Expected<StagePlan, kf::FsError> stage(
      const std::filesystem::path& vault, const std::optional<VaultSnapshotInfo>& newest,
      const std::filesystem::path& stagedRoot) const;
  enum class CandidatePass { notes, hiddenFolder };
  [[nodiscard]] std::optional<CandidateFile> candidateFile(const std::filesystem::path& url,
                                                           const std::string& root,
                                                           CandidatePass pass) const;
  [[nodiscard]] static std::optional<std::string> relativePath(const std::filesystem::path& url,
                                                               const std::string& root);
  static void removeStagingFolder(const std::filesystem::path& folder);
  struct StagedEntry;
  [[nodiscard]] kf::Expected<shell::InPlaceRestoreResult, RestoreProblem> restoreInPlaceBody(
      const std::filesystem::path& zipURL, kf::Date now, const TrashFunction& trash,
      const std::shared_ptr<vault::WriteEchoTracker>& echoTracker, std::string& step) const;
  [[nodiscard]] kf::Expected<void, kf::FsError> applyRestore(
      const std::filesystem::path& root, const std::vector<StagedEntry>& staged,
      const std::set<std::string>& protectedPaths, const TrashFunction& trash,
      const std::shared_ptr<vault::WriteEchoTracker>& echoTracker,
      shell::InPlaceRestoreResult& result, std::string& step) const;
  [[nodiscard]] kf::Expected<shell::SingleNoteRestoreOutcome, RestoreProblem> restoreNoteBody(
      const std::filesystem::path& zipURL, const std::string& logicalPath,
      const TrashFunction& trash,
      const std::shared_ptr<vault::WriteEchoTracker>& echoTracker) const;
  // The open episode of the snapshot folder, if its marker reads.
  [[nodiscard]] std::optional<RestoreEpisode> openEpisode() const;

  // The vault as the caller named it: the folder note saves are coordinated on.
  std::filesystem::path givenVaultURL_;
  std::filesystem::path vaultURL_;
  std::optional<std::filesystem::path> snapshotsDirectoryURL_;
  DatalessClassifier isDataless_;
  FreeSpaceProbe freeSpace_ = &availableCapacity;
};

}  // namespace kestrow::snapshots
