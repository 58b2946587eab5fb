/*
 * Puts the contents of a snapshot archive back into the vault, either as a whole or one note at a
 * time. A full restore claims the vault, extracts and stages the accepted entries, checks disk
 * space, secures a safety snapshot and a marker, and only then changes the vault under an
 * exclusive hold. The marker survives a failed apply, so the next attempt reuses the first safety
 * snapshot. A single-note restore shares the claim and the hold but relies on the trash instead of
 * a safety snapshot. Live files and archive entries are matched by NFC keys.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/snapshots/ExclusiveVaultHold.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Iso8601.h"
#include "platform/base/Json.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Uuid.h"

namespace kestrow::snapshots {

namespace {

constexpr std::string_view restoreStagingPrefix = "kestrow-restore-";

// Paths of a restore compare under canonical equivalence: their NFC forms.
std::string restoreKey(std::string_view path) { return kf::toUtf8(kf::nfc(kf::toUtf16(path))); }

std::string restoreErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Whether `target` stays inside `root` once the symbolic links of its existing folders are
// followed.
bool restoreInsideVault(const std::filesystem::path& root, const std::filesystem::path& target) {
  std::error_code error;
  // The weak form accepts a path whose last parts do not exist yet, which is the normal case for a
  // note about to be created. A path that cannot be resolved counts as outside.
  const std::filesystem::path base = std::filesystem::weakly_canonical(root, error);
  if (error) return false;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
  if (error) return false;
  // The slash keeps a neighbour with the same beginning out: "/data/vault2/a" does not start with
  // "/data/vault/".
  const std::string prefix = base.string() + "/";
  return resolved.string().starts_with(prefix) && resolved.string().size() > prefix.size();
}

// Writes a new staging file; the error's text on failure.
std::optional<std::string> restoreWriteStaged(const std::filesystem::path& file,
                                              std::string_view content) {
  // O_EXCL makes an existing file an error, so two archive entries that land on the same staging
  // path fail the restore instead of one overwriting the other. Mode 0600 leaves the file to its
  // owner.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return "create " + file.string() + ": " + restoreErrnoText(errno);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t count = ::write(fd, content.data() + done, content.size() - done);
    // A signal that interrupts the call before anything is written is no failure; the same range
    // is tried again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // Saved first, because `close` may change `errno`.
      const int error = errno;
      ::close(fd);
      return "write " + file.string() + ": " + restoreErrnoText(error);
    }
    // A write may take fewer bytes than asked; the loop goes on from where it stopped.
    done += static_cast<size_t>(count);
  }
  // Some file systems report a failed write only here, so the result counts as part of the write.
  if (::close(fd) != 0) return "close " + file.string() + ": " + restoreErrnoText(errno);
  return std::nullopt;
}

// The error number is chosen here, not returned by a system call; it gives this refusal the same
// error type as real file failures.
kf::FsError restoreOutsideVault(const std::filesystem::path& target) {
  return kf::FsError::posix(EXDEV, "restore target leaves the vault", target);
}

// Read and format errors both become plain text, which the callers wrap with the step they were
// in.
kf::Expected<ZipArchiveReader, std::string> restoreOpenArchive(
    const std::filesystem::path& zipURL) {
  // Read, not mapped: an archive truncated while mapped would end the process.
  auto bytes = kf::readFile(zipURL);
  if (!bytes) return kf::unexpected(bytes.error().message);
  auto reader = ZipArchiveReader::make(std::move(*bytes));
  if (!reader) return kf::unexpected(reader.error().describe());
  return std::move(*reader);
}

}  // namespace

// One accepted archive entry with its extracted bytes. The apply step writes from `content`, so
// the extracted data of the whole restore stays in memory until it ends.
struct VaultSnapshotService::StagedEntry {
  std::string logicalPath;
  RestoreKind kind = RestoreKind::note;
  std::string content;
};

// --- Errors, episodes and the flight ---

std::string VaultSnapshotService::RestoreStepFailure::description() const {
  // Puts the cause first and the place after it, as in "No space left on device [apply: write
  // 'Plan.kestrow']".
  return underlying + " [" + step + "]";
}

// These names leave the service as `RestoreFailure::code`, and the settings texts compare against
// them to recognize a restore already under way.
std::string_view VaultSnapshotService::restoreErrorName(RestoreError error) {
  switch (error) {
    case RestoreError::restoreAlreadyInFlight:
      return "restoreAlreadyInFlight";
    case RestoreError::snapshotStorageUnavailable:
      return "snapshotStorageUnavailable";
    case RestoreError::insufficientDiskSpace:
      return "insufficientDiskSpace";
    case RestoreError::noteNotFoundInSnapshot:
      return "noteNotFoundInSnapshot";
    case RestoreError::safetySnapshotFailed:
      return "safetySnapshotFailed";
  }
  return "restoreError";
}

std::string_view VaultSnapshotService::restoreErrorDescription(RestoreError error) {
  switch (error) {
    case RestoreError::restoreAlreadyInFlight:
      return "Another restore is already running.";
    case RestoreError::snapshotStorageUnavailable:
      return "The snapshot storage directory is unavailable.";
    case RestoreError::insufficientDiskSpace:
      return "There is not enough free disk space to restore safely.";
    case RestoreError::noteNotFoundInSnapshot:
      return "The note is not in this snapshot.";
    case RestoreError::safetySnapshotFailed:
      return "The pre-restore safety snapshot could not be taken.";
  }
  return "The restore failed.";
}

// Flattens either kind of problem into a code and a message. A named error has its own code; step
// failures share one code and differ only in the message.
shell::RestoreFailure VaultSnapshotService::restoreFailure(const RestoreProblem& problem) {
  if (const auto* error = std::get_if<RestoreError>(&problem)) {
    return shell::RestoreFailure{.code = std::string(restoreErrorName(*error)),
                                 .message = std::string(restoreErrorDescription(*error))};
  }
  return shell::RestoreFailure{.code = "restoreStepFailure",
                               .message = std::get<RestoreStepFailure>(problem).description()};
}

kf::JsonResult<VaultSnapshotService::RestoreEpisode> VaultSnapshotService::RestoreEpisode::decode(
    std::string_view text) {
  auto json = kf::parseJson(text);
  if (!json) return kf::unexpected(std::move(json.error()));
  auto reader = kf::JsonReader::object(*json);
  if (!reader) return kf::unexpected(std::move(reader.error()));
  // All four keys are read before any is checked, and the checks then run in a fixed order, so the
  // same broken marker gives the same error each time. The version is required but not compared
  // with a known number here.
  auto version = reader->req<int64_t>("version");
  auto source = reader->req<std::string>("sourceZipName");
  auto base = reader->opt<std::string>("safetySnapshotBaseName");
  auto started = reader->req<std::string>("startedAt");
  if (!version) return kf::unexpected(std::move(version.error()));
  if (!source) return kf::unexpected(std::move(source.error()));
  if (!base) return kf::unexpected(std::move(base.error()));
  if (!started) return kf::unexpected(std::move(started.error()));
  // The date is read as text first, so a wrong JSON type and a badly written date give different
  // errors.
  const auto startedAt = kf::parseIso8601(*started);
  if (!startedAt) {
    return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::invalidValue,
                                        .path = "startedAt",
                                        .message = "expected an ISO 8601 date"});
  }
  return RestoreEpisode{.version = *version,
                        .sourceZipName = std::move(*source),
                        .safetySnapshotBaseName = std::move(*base),
                        .startedAt = *startedAt};
}

kf::Expected<std::string, kf::JsonWriteError> VaultSnapshotService::RestoreEpisode::encode() const {
  kf::JsonObject object{
      {"sourceZipName", sourceZipName},
      {"startedAt", kf::formatIso8601(startedAt)},
      {"version", version},
  };
  // Absent when the vault was empty at the start of the restore and there was nothing to save.
  if (safetySnapshotBaseName) object.set("safetySnapshotBaseName", *safetySnapshotBaseName);
  return kf::writeJson(
      kf::Json(std::move(object)),
      kf::JsonWriteOptions{.style = kf::JsonStyle::pretty, .keyOrder = kf::JsonKeyOrder::sorted});
}

VaultSnapshotService::RestoreFlight& VaultSnapshotService::RestoreFlight::shared() {
  // The object is never destroyed, so a restore still ending on another thread while the process
  // exits does not meet a dead mutex. Initialization of a local static is thread-safe.
  static RestoreFlight& flight = *std::make_unique<RestoreFlight>().release();
  return flight;
}

// Claims the vault or refuses at once; it does not wait. Each success must be matched by one
// `end`. A refused caller must not call `end`, as that would release the claim of the restore
// already running.
kf::Expected<void, VaultSnapshotService::RestoreError> VaultSnapshotService::RestoreFlight::begin(
    const std::string& vaultPath) {
  std::lock_guard lock(lock_);
  if (!inFlight_.insert(vaultPath).second) {
    return kf::unexpected(RestoreError::restoreAlreadyInFlight);
  }
  return {};
}

void VaultSnapshotService::RestoreFlight::end(const std::string& vaultPath) {
  std::lock_guard lock(lock_);
  inFlight_.erase(vaultPath);
}

// A missing, unreadable or undecodable marker gives no episode. The next full restore then starts
// a new one with its own safety snapshot.
std::optional<VaultSnapshotService::RestoreEpisode> VaultSnapshotService::openEpisode() const {
  if (!snapshotsDirectoryURL_) return std::nullopt;
  const auto bytes = kf::readFile(*snapshotsDirectoryURL_ / std::string(restoreMarkerName));
  if (!bytes) return std::nullopt;
  auto episode = RestoreEpisode::decode(*bytes);
  if (!episode) return std::nullopt;
  return std::move(*episode);
}

kf::Expected<void, kf::FsError> VaultSnapshotService::trashItem(const std::filesystem::path& url) {
  return kf::moveToTrash(url);
}

// --- Archive entries ---

std::vector<std::pair<std::string, ZipArchiveReader::Entry>> VaultSnapshotService::logicalEntries(
    const std::vector<ZipArchiveReader::Entry>& entries) {
  std::vector<const ZipArchiveReader::Entry*> files;
  for (const auto& entry : entries) {
    // Entries that end in a slash are folders and carry no content.
    if (!entry.path.ends_with('/')) files.push_back(&entry);
  }
  std::set<std::string> tops;
  bool allNested = true;
  for (const auto* entry : files) {
    const size_t slash = entry->path.find('/');
    allNested = allNested && slash != std::string::npos;
    // Without a slash the whole path becomes the top, and `allNested` is false from then on.
    tops.insert(entry->path.substr(0, slash));
  }
  // A single folder around everything is dropped: "Vault/Plan.kestrow" and
  // "Vault/.kestrow/pins.json" become "Plan.kestrow" and ".kestrow/pins.json". One file at the top
  // level, or a second top folder, leaves the paths as they are.
  const bool strip = tops.size() == 1 && allNested;
  std::vector<std::pair<std::string, ZipArchiveReader::Entry>> logical;
  logical.reserve(files.size());
  for (const auto* entry : files) {
    // The logical path is used for matching and for the target; the copied entry keeps its archive
    // path and is what `extract` receives.
    logical.emplace_back(strip ? entry->path.substr(entry->path.find('/') + 1) : entry->path,
                         *entry);
  }
  return logical;
}

// Decides what an archive path may restore. An empty result means the entry is passed over, not
// that the restore fails.
std::optional<VaultSnapshotService::RestoreKind> VaultSnapshotService::restoreKind(
    std::string_view path) {
  // Callers join accepted paths to a folder, and joining an absolute path with `/` would replace
  // that folder altogether.
  if (path.starts_with('/') || path.find("..") != std::string_view::npos) return std::nullopt;
  if (path.ends_with(".kestrow") && !path.starts_with(".kestrow/")) return RestoreKind::note;
  // Sidecars are accepted by exact path, so another file in the same folder is ignored.
  for (std::string_view sidecar : {".kestrow/settings.json", ".kestrow/smartFolders.json",
                                   ".kestrow/pins.json", ".kestrow/spelling.json"}) {
    if (path == sidecar) return RestoreKind::sidecar;
  }
  constexpr std::string_view themes = ".kestrow/themes/";
  // Only files directly in the themes folder count: ".kestrow/themes/dark.json" is a theme,
  // ".kestrow/themes/old/dark.json" is not.
  if (path.starts_with(themes) && path.ends_with(".json") &&
      path.substr(themes.size()).find('/') == std::string_view::npos) {
    return RestoreKind::theme;
  }
  return std::nullopt;
}

kf::Expected<std::vector<VaultSnapshotService::SnapshotNoteEntry>, std::string>
VaultSnapshotService::noteEntries(const std::filesystem::path& zipURL) {
  auto reader = restoreOpenArchive(zipURL);
  if (!reader) return kf::unexpected(std::move(reader.error()));
  std::vector<SnapshotNoteEntry> notes;
  for (auto& [path, entry] : logicalEntries(reader->entries())) {
    if (restoreKind(path) == RestoreKind::note) notes.push_back({.logicalPath = path});
  }
  // Sorted by (parent folder, name without ".kestrow" in lower case, whole path), in code-point
  // order; the keys are made once per note.
  struct Keyed {
    std::string folder;
    std::string name;
    SnapshotNoteEntry note;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(notes.size());
  for (auto& note : notes) {
    const size_t slash = note.logicalPath.rfind('/');
    // Top-level notes get an empty folder key and therefore sort before notes in folders.
    std::string folder = slash == std::string::npos ? "" : note.logicalPath.substr(0, slash);
    std::string name =
        slash == std::string::npos ? note.logicalPath : note.logicalPath.substr(slash + 1);
    // 8 is the length of ".kestrow". Repeated matches go too, as in `snapshotNoteName`, so the
    // order fits the names shown.
    for (size_t at; (at = name.find(".kestrow")) != std::string::npos;) name.erase(at, 8);
    keyed.push_back({.folder = std::move(folder),
                     .name = kf::toUtf8(kf::lowerDefault(kf::toUtf16(name))),
                     .note = std::move(note)});
  }
  // The whole path breaks ties between names that differ only in case, so the order does not
  // depend on the archive's. Bytewise order of UTF-8 strings is code-point order.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.folder, a.name, a.note.logicalPath) <
           std::tie(b.folder, b.name, b.note.logicalPath);
  });
  notes.clear();
  for (auto& entry : keyed) notes.push_back(std::move(entry.note));
  return notes;
}

// --- In-place restore ---

kf::Expected<shell::InPlaceRestoreResult, VaultSnapshotService::RestoreProblem>
VaultSnapshotService::restoreInPlace(
    const std::filesystem::path& zipURL, kf::Date now, const TrashFunction& trash,
    const std::shared_ptr<vault::WriteEchoTracker>& echoTracker) const {
  const std::string name = zipURL.filename().string();
  // The safety snapshot and the marker both live in this folder, so a full restore cannot begin
  // without it. This is checked before the claim, so nothing has to be released.
  if (!snapshotsDirectoryURL_) {
    logger().error("in-place restore [{}] refused: snapshot storage unavailable", kf::pub(name));
    return kf::unexpected(RestoreError::snapshotStorageUnavailable);
  }
  if (auto begun = RestoreFlight::shared().begin(vaultURL_.string()); !begun) {
    logger().error("in-place restore [{}] refused: already in flight", kf::pub(name));
    return kf::unexpected(begun.error());
  }
  // Passed by reference and updated by the body as it goes, so that the log line below can name
  // the stage reached.
  std::string step = "stage+validate";
  auto result = restoreInPlaceBody(zipURL, now, trash, echoTracker, step);
  // Each success or failure the body returns passes through here, so this one call balances
  // `begin`. The early returns above never held the claim.
  RestoreFlight::shared().end(vaultURL_.string());
  if (!result) {
    const shell::RestoreFailure failure = restoreFailure(result.error());
    logger().error("in-place restore [{}] FAILED at {}: {}", kf::pub(name), kf::pub(step),
                   failure.message);
  }
  return result;
}

kf::Expected<shell::InPlaceRestoreResult, VaultSnapshotService::RestoreProblem>
VaultSnapshotService::restoreInPlaceBody(
    const std::filesystem::path& zipURL, kf::Date now, const TrashFunction& trash,
    const std::shared_ptr<vault::WriteEchoTracker>& echoTracker, std::string& step) const {
  using Result = kf::Expected<shell::InPlaceRestoreResult, RestoreProblem>;
  // Captures `step` by reference, so a failure carries the step current when it happens, not the
  // one at this point.
  auto failed = [&step](std::string underlying) -> Result {
    return kf::unexpected(RestoreStepFailure{.step = step, .underlying = std::move(underlying)});
  };
  const std::string name = zipURL.filename().string();
  const std::filesystem::path& folder = *snapshotsDirectoryURL_;
  auto reader = restoreOpenArchive(zipURL);
  if (!reader) return failed(reader.error());

  const std::filesystem::path staging =
      kf::temporaryFolder() / (std::string(restoreStagingPrefix) + kf::uuidString());
  // Clears the staging folder on each way out of the function, early returns included. It holds
  // only a reference, so `staging` must be declared before it and so destroyed after it.
  struct StagingRemoval {
    const std::filesystem::path& folder;
    ~StagingRemoval() { removeStagingFolder(folder); }
  } removal{staging};
  // The folder is made when the first accepted entry has been extracted; an archive that cannot be
  // opened leaves nothing to clean up.
  bool stagingMade = false;
  std::vector<StagedEntry> staged;
  int64_t total = 0;
  for (auto& [path, entry] : logicalEntries(reader->entries())) {
    const auto kind = restoreKind(path);
    if (!kind) continue;
    step = "stage+validate '" + path + "'";
    // Extraction of all entries comes before any change to the vault, so a damaged entry ends the
    // restore while the live files are still as they were.
    auto content = reader->extract(entry);
    if (!content) return failed(content.error().describe());
    // Private to this restore: a folder already there is someone else's.
    if (!stagingMade && ::mkdir(staging.c_str(), 0700) != 0) {
      return failed("create " + staging.string() + ": " + restoreErrnoText(errno));
    }
    stagingMade = true;
    const std::filesystem::path file = staging / path;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return failed("create " + file.parent_path().string() + ": " + error.message());
    // Staged files only prove the entry can be written; nothing reads them back, so they are
    // not synced one by one (the vault's own files are, when applied).
    if (auto problem = restoreWriteStaged(file, *content)) return failed(*problem);
    // An overflowing sum is pinned to the largest value; a wrapped negative one would make the
    // restore look tiny to the disk check.
    total = __builtin_add_overflow(total, static_cast<int64_t>(content->size()), &total) ? INT64_MAX
                                                                                         : total;
    staged.push_back(
        StagedEntry{.logicalPath = path, .kind = *kind, .content = std::move(*content)});
  }

  step = "free-disk check";
  // The total covers all accepted content, including files that may later prove identical and need
  // no write.
  if (!hasRoomFor(freeSpace_(folder), total)) {
    return kf::unexpected(RestoreError::insufficientDiskSpace);
  }

  // Notes the snapshot left out because their content was not here stay in the vault.
  std::set<std::string> protectedPaths;
  // `replace_extension` changes the path in place, hence the copy. Metadata that is missing or
  // cannot be decoded leaves the set empty. Keys are normalized as in `applyRestore`, where they
  // are looked up.
  std::filesystem::path metadataURL = zipURL;
  if (const auto bytes = kf::readFile(metadataURL.replace_extension("json"))) {
    if (const auto metadata = VaultSnapshotMetadata::decode(*bytes)) {
      for (const auto& path : metadata->skippedDatalessPaths)
        protectedPaths.insert(restoreKey(path));
    }
  }

  shell::InPlaceRestoreResult result;
  const std::filesystem::path markerURL = folder / std::string(restoreMarkerName);
  // Used by both branches below. Failures come back as text, ready for `failed`.
  auto writeMarker = [&](const RestoreEpisode& episode) -> kf::Expected<void, std::string> {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto encoded = episode.encode();
    if (!encoded) return kf::unexpected(std::string("the restore marker cannot be encoded"));
    if (auto written = kf::writeFileAtomically(markerURL, *encoded); !written) {
      return kf::unexpected(written.error().message);
    }
    return {};
  };
  std::optional<RestoreEpisode> episode = openEpisode();
  // An episode's safety snapshot is reused only while its archive is there to restore from.
  if (episode && episode->safetySnapshotBaseName) {
    std::error_code error;
    if (!std::filesystem::exists(folder / (*episode->safetySnapshotBaseName + ".zip"), error)) {
      // Dropping the episode leads to the branch that takes a new safety snapshot and overwrites
      // the marker. An episode without a base name is kept: it records an empty vault, which has
      // no archive to look for.
      episode.reset();
    }
  }
  // An open episode means an earlier restore did not finish and the vault may be half changed. A
  // snapshot taken now would save that mixture, so the one from before the first attempt is kept.
  if (episode) {
    step = "episode-marker update (reuse)";
    logger().notice("in-place restore: reusing open episode's safety snapshot {}",
                    kf::pub(episode->safetySnapshotBaseName.value_or("<empty vault>")));
    result.reusedSafetySnapshot = true;
    if (episode->safetySnapshotBaseName) {
      result.safetySnapshotZipURL = folder / (*episode->safetySnapshotBaseName + ".zip");
    }
    // A retry may use another archive. Only the source name changes; the safety snapshot and the
    // start date stay those of the first attempt.
    if (episode->sourceZipName != name) {
      episode->sourceZipName = name;
      if (auto written = writeMarker(*episode); !written) return failed(written.error());
    }
  } else {
    step = "safety snapshot";
    const auto outcome = writeSnapshot(now, /*force=*/true, "before-restore", 0);
    if (!outcome) return failed(outcome.error().message);
    std::optional<std::string> baseName;
    // A written snapshot gives its archive, lack of space becomes its own error, and an empty
    // vault is accepted because there is nothing to save. Any other skip ends the restore, since
    // the vault would change without a way back.
    if (const auto* written = std::get_if<SnapshotWritten>(&*outcome)) {
      result.safetySnapshotZipURL = written->zipURL;
      // Stored without the extension; readers of the marker add ".zip" again.
      baseName = written->zipURL.stem().string();
    } else if (std::get<SnapshotSkip>(*outcome) == SnapshotSkip::skippedInsufficientDiskSpace) {
      return kf::unexpected(RestoreError::insufficientDiskSpace);
    } else if (std::get<SnapshotSkip>(*outcome) != SnapshotSkip::skippedEmptyVault) {
      return kf::unexpected(RestoreError::safetySnapshotFailed);
    }
    logger().notice("in-place restore: safety snapshot {} taken",
                    kf::pub(baseName.value_or("<empty vault>")));
    step = "episode-marker write";
    // Must be on disk before the first change to the vault. If the process stops during the apply
    // step, this marker lets the next attempt find the safety snapshot and keeps `prune` from
    // deleting it.
    if (auto written = writeMarker(RestoreEpisode{.version = 1,
                                                  .sourceZipName = name,
                                                  .safetySnapshotBaseName = baseName,
                                                  .startedAt = now});
        !written) {
      return failed(written.error());
    }
  }

  step = "apply: acquire coordinated write";
  // The lambda limits the hold to the apply step, so it is released before the marker is removed
  // and the result is logged.
  kf::Expected<void, kf::FsError> applied = [&] {
    const ExclusiveVaultHold hold(givenVaultURL_, vaultURL_);
    return applyRestore(vaultURL_, staged, protectedPaths, trash, echoTracker, result, step);
  }();
  // Returns with the marker still in place, which leaves the episode open for another attempt.
  if (!applied) return failed(applied.error().message);

  std::error_code ignored;
  // Ends the episode. Only a complete apply gets this far.
  std::filesystem::remove(markerURL, ignored);
  logger().notice("in-place restore: {} restored, {} trashed, {} identical", result.notesRestored,
                  result.notesTrashed, result.notesSkippedIdentical);
  return result;
}

// Makes the vault match the snapshot: first writes each staged entry, then trashes live notes the
// snapshot lacks. It stops at the first error and undoes nothing. A repeated run skips files that
// already match, so it continues where the last one stopped. Writing first means that a failed
// write leaves no note trashed.
kf::Expected<void, kf::FsError> VaultSnapshotService::applyRestore(
    const std::filesystem::path& root, const std::vector<StagedEntry>& staged,
    const std::set<std::string>& protectedPaths, const TrashFunction& trash,
    const std::shared_ptr<vault::WriteEchoTracker>& echoTracker,
    shell::InPlaceRestoreResult& result, std::string& step) const {
  std::vector<CandidateFile> live = candidateFiles(root);
  // A live file whose name differs from the snapshot's only in normalization is the same file
  // (written by a tool that decomposes names): it is compared and replaced, never doubled.
  std::map<std::string, std::filesystem::path> liveByKey;
  // If two live files share a key, the first listed one becomes the target. Neither is trashed
  // when the snapshot holds that key, because the later check uses the same key.
  for (const CandidateFile& file : live) liveByKey.emplace(restoreKey(file.relativePath), file.url);
  std::set<std::string> snapshotNotes;
  for (const StagedEntry& entry : staged) {
    if (entry.kind == RestoreKind::note) snapshotNotes.insert(restoreKey(entry.logicalPath));
  }
  for (const StagedEntry& entry : staged) {
    step = "apply: write '" + entry.logicalPath + "'";
    const auto twin = liveByKey.find(restoreKey(entry.logicalPath));
    // Writing to the live file's own path keeps its spelling on disk; only an entry without a live
    // counterpart is created under the snapshot's name.
    const std::filesystem::path target =
        twin != liveByKey.end() ? twin->second : root / entry.logicalPath;
    // Checked for each entry before its target is read or created. A linked folder that leads out
    // of the vault ends the whole restore.
    if (!restoreInsideVault(root, target)) return kf::unexpected(restoreOutsideVault(target));
    // Equal files are not rewritten or recorded. A target that is missing or cannot be read counts
    // as different. Only notes are counted as identical; sidecars and themes are passed over
    // without a count.
    if (const auto current = kf::readFile(target); current && *current == entry.content) {
      if (entry.kind == RestoreKind::note) ++result.notesSkippedIdentical;
      continue;
    }
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
      return kf::unexpected(kf::FsError::posix(error.value(), "create", target.parent_path()));
    }
    if (auto written = kf::writeFileAtomically(target, entry.content); !written) {
      return kf::unexpected(written.error());
    }
    // Recorded only after the write succeeded, with the exact bytes written. The tracker is
    // optional.
    if (echoTracker) echoTracker->recordWrite(target, std::string_view(entry.content));
    switch (entry.kind) {
      case RestoreKind::note:
        ++result.notesRestored;
        break;
      case RestoreKind::sidecar:
        ++result.sidecarsRestored;
        break;
      case RestoreKind::theme:
        ++result.themesRestored;
        break;
    }
  }
  // Notes go to the trash in path order, whatever order the listing had, so it is predictable
  // which ones are gone if a later one fails.
  std::sort(live.begin(), live.end(), [](const CandidateFile& a, const CandidateFile& b) {
    return a.relativePath < b.relativePath;
  });
  for (const CandidateFile& file : live) {
    // Sidecars and themes that the snapshot lacks stay in the vault.
    if (!file.isNote) continue;
    const std::string key = restoreKey(file.relativePath);
    // With live notes A, B and C, a snapshot that holds A and lists C as skipped sends only B to
    // the trash.
    if (snapshotNotes.contains(key) || protectedPaths.contains(key)) continue;
    step = "apply: trash '" + file.relativePath + "'";
    if (auto trashed = trash(file.url); !trashed) return kf::unexpected(trashed.error());
    if (echoTracker) echoTracker->recordPathEvent(file.url);
    ++result.notesTrashed;
  }
  return {};
}

// --- Single-note restore ---

kf::Expected<shell::SingleNoteRestoreOutcome, VaultSnapshotService::RestoreProblem>
VaultSnapshotService::restoreNote(
    const std::filesystem::path& zipURL, const std::string& logicalPath, const TrashFunction& trash,
    const std::shared_ptr<vault::WriteEchoTracker>& echoTracker) const {
  // The body claims the vault itself, so a refused claim is logged here like any other failure.
  auto outcome = restoreNoteBody(zipURL, logicalPath, trash, echoTracker);
  if (!outcome) {
    logger().error("note restore [{} \u2192 '{}'] FAILED: {}", kf::pub(zipURL.filename().string()),
                   kf::pub(logicalPath), restoreFailure(outcome.error()).message);
  }
  return outcome;
}

kf::Expected<shell::SingleNoteRestoreOutcome, VaultSnapshotService::RestoreProblem>
VaultSnapshotService::restoreNoteBody(
    const std::filesystem::path& zipURL, const std::string& logicalPath, const TrashFunction& trash,
    const std::shared_ptr<vault::WriteEchoTracker>& echoTracker) const {
  using Outcome = shell::SingleNoteRestoreOutcome;
  using Result = kf::Expected<Outcome, RestoreProblem>;
  const std::string step = "note restore '" + logicalPath + "'";
  auto failed = [&step](std::string underlying) -> Result {
    return kf::unexpected(RestoreStepFailure{.step = step, .underlying = std::move(underlying)});
  };
  if (auto begun = RestoreFlight::shared().begin(vaultURL_.string()); !begun) {
    return kf::unexpected(begun.error());
  }
  // Made only after the claim succeeded, so a refused call cannot release someone else's. It is
  // declared before the hold below, so the hold ends first and the claim last.
  struct FlightEnd {
    const std::string path;
    ~FlightEnd() { RestoreFlight::shared().end(path); }
  } flightEnd{vaultURL_.string()};

  auto reader = restoreOpenArchive(zipURL);
  if (!reader) return failed(reader.error());
  // Both sides are normalized, so a name spelled with a combining accent finds the entry stored
  // with the composed letter. The first matching note wins.
  const std::string wanted = restoreKey(logicalPath);
  std::optional<ZipArchiveReader::Entry> match;
  for (auto& [path, entry] : logicalEntries(reader->entries())) {
    if (restoreKind(path) == RestoreKind::note && restoreKey(path) == wanted) {
      match = entry;
      break;
    }
  }
  if (!match) return kf::unexpected(RestoreError::noteNotFoundInSnapshot);
  auto content = reader->extract(*match);
  if (!content) return failed(content.error().describe());

  std::filesystem::path target = vaultURL_ / logicalPath;
  // The live note under a decomposed (or otherwise equivalent) name is the same note.
  if (auto twin =
          kf::resolveExisting(target.parent_path(), restoreKey(target.filename().string()))) {
    target = std::move(*twin);
  }
  // Tested after the twin lookup, because that may have changed the target.
  if (!restoreInsideVault(vaultURL_, target)) return failed(restoreOutsideVault(target).message);
  Outcome outcome = Outcome::recreated;
  {
    const ExclusiveVaultHold hold(givenVaultURL_, vaultURL_);
    std::error_code error;
    // Uses the link's own status, so a symbolic link with a missing target takes the replacement
    // branch instead of being treated as absent.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(target, error));
    if (exists) {
      // A note that exists but cannot be read is treated as different and replaced.
      if (const auto current = kf::readFile(target); current && *current == *content) {
        logger().notice("note restore [{}]: {}", kf::pub(zipURL.filename().string()),
                        kf::pub(std::string("unchanged")));
        return Outcome::unchanged;
      }
      // The snapshot's bytes go beside the note first: if that fails, the current version stays.
      const std::filesystem::path temporary =
          target.parent_path() /
          ("." + target.filename().string() + "." + kf::uuidString() + ".tmp");
      // The temporary file shares the note's folder, so the later rename stays within one file
      // system. The fresh UUID keeps its name from meeting a leftover of an earlier attempt.
      if (auto written = kf::writeFileAtomically(temporary, *content); !written) {
        return failed(written.error().message);
      }
      if (auto trashed = trash(target); !trashed) {
        // The note was not moved, so removing the temporary file brings the folder back to its
        // earlier state.
        std::filesystem::remove(temporary, error);
        return failed(trashed.error().message);
      }
      // Recorded before the rename, because the old file has already left this path even if the
      // rename then fails.
      if (echoTracker) echoTracker->recordPathEvent(target);
      if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        // Kept before the cleanup, which may overwrite `errno`.
        const int renameError = errno;
        std::filesystem::remove(temporary, error);
        return failed("rename " + target.string() + ": " + restoreErrnoText(renameError));
      }
      outcome = Outcome::restored;
    } else {
      // The note's folders may have been deleted along with it.
      std::filesystem::create_directories(target.parent_path(), error);
      if (error) return failed("create " + target.parent_path().string() + ": " + error.message());
      if (auto written = kf::writeFileAtomically(target, *content); !written) {
        return failed(written.error().message);
      }
    }
    // Both branches meet here once the snapshot's bytes stand under the final name, still within
    // the hold. The unchanged case has returned before, so it records nothing.
    if (echoTracker) echoTracker->recordWrite(target, std::string_view(*content));
  }
  logger().notice("note restore [{}]: {}", kf::pub(zipURL.filename().string()),
                  kf::pub(std::string(outcome == Outcome::restored ? "restored" : "recreated")));
  return outcome;
}

}  // namespace kestrow::snapshots
