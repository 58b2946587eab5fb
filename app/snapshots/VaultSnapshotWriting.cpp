/*
 * Packs a vault's notes and sidecars into a zip with a JSON description beside it, or reports why
 * no snapshot was made. writeSnapshot drives the run: stage lists the candidate files, hashes that
 * list and copies the local ones into a temporary folder, and the later steps work from that copy.
 * The manifest hash saved in the metadata is what a later unforced run compares with to find the
 * vault unchanged. The list has to be sorted before it is hashed, or the same files could give
 * different hashes.
 */
#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "app/snapshots/ExclusiveVaultHold.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "app/snapshots/ZipArchiveWriter.h"
#include "platform/base/Paths.h"
#include "platform/base/Sha256.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Uuid.h"

namespace kestrow::snapshots {

namespace {

// The order key of a relative path: its NFC form in UTF-8, whose byte order is the order of
// Unicode scalar values.
std::string writingOrderKey(const std::string& path) {
  const bool ascii = std::all_of(path.begin(), path.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // ASCII text is already in NFC, so it is its own key. Other names that differ only in
  // precomposed or combining accents get one key.
  if (ascii) return path;
  return kf::toUtf8(kf::nfc(kf::toUtf16(path)));
}

// Microseconds since 2001-01-01T00:00:00Z, truncated toward zero.
int64_t writingMicroseconds(const timespec& time) {
  const auto seconds =
      static_cast<int64_t>(time.tv_sec) - static_cast<int64_t>(kf::Date::unixEpochOffset);
  // Integer division drops the part below a microsecond, which rounds down when the seconds are
  // negative. Half a microsecond before 2001 has seconds -1 and tv_nsec 999999500, which gives
  // -1000000 + 999999 = -1 here and 0 after the correction below.
  int64_t micros = seconds * 1000000 + time.tv_nsec / 1000;
  // tv_nsec adds to a negative second count: the exact value lies above `micros` then.
  if (micros < 0 && time.tv_nsec % 1000 != 0) micros += 1;
  return micros;
}

int64_t writingSaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  // Overflow yields the largest value, because a wrapped sum of sizes would be negative and would
  // pass the free-space check.
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<int64_t>::max();
  return sum;
}

}  // namespace

kf::Expected<VaultSnapshotService::SnapshotOutcome, kf::FsError>
VaultSnapshotService::writeSnapshot(kf::Date now, bool force, std::optional<std::string> label,
                                    double minimumInterval) const {
  if (!snapshotsDirectoryURL_) return SnapshotSkip::disabled;
  const std::filesystem::path& folder = *snapshotsDirectoryURL_;
  const std::vector<VaultSnapshotInfo> snapshots = listSnapshots();
  std::optional<VaultSnapshotInfo> newest;
  if (!snapshots.empty()) newest = snapshots.front();
  // With a minimumInterval of 3600, a snapshot 1200 seconds old ends the run here. One dated later
  // than now has a negative age and does so too.
  if (!force && minimumInterval > 0 && newest &&
      now.secondsSince(newest->metadata.createdAt) < minimumInterval) {
    return SnapshotSkip::skippedRecent;
  }

  const std::string baseName = uniqueBaseName(folder, now);
  const std::filesystem::path staging =
      kf::temporaryFolder() / (std::string(stagingFolderPrefix) + kf::uuidString());
  // Private to this write: a folder already there is someone else's and is never used.
  if (::mkdir(staging.c_str(), 0700) != 0) {
    return kf::unexpected(kf::FsError::posix(errno, "create staging folder", staging));
  }
  const std::filesystem::path stagedRoot = staging / baseName;
  // Failures after mkdir return through here, so the staging folder goes with them. The skip
  // outcomes and the final success remove it themselves; a new return has to do one or the other.
  auto failed = [&staging](kf::FsError error) -> kf::Expected<SnapshotOutcome, kf::FsError> {
    removeStagingFolder(staging);
    return kf::unexpected(std::move(error));
  };

  // The lambda limits the hold to listing and copying, so it ends before the archive is built. A
  // forced run passes no newest snapshot, so stage can't end it as unchanged, though an empty
  // vault still ends it.
  kf::Expected<StagePlan, kf::FsError> plan = [&] {
    const ExclusiveVaultHold hold(givenVaultURL_, vaultURL_);
    return stage(vaultURL_, force ? std::nullopt : newest, stagedRoot);
  }();
  if (!plan) return failed(std::move(plan.error()));
  if (plan->earlyOutcome) {
    removeStagingFolder(staging);
    return *plan->earlyOutcome;
  }

  std::error_code error;
  // The folder has to exist before its free space is measured: statvfs fails on a missing path,
  // and hasRoomFor takes an unknown figure as enough room.
  std::filesystem::create_directories(folder, error);
  if (error) return failed(kf::FsError::posix(error.value(), "create snapshot folder", folder));
  if (const auto free = freeSpace_(folder); !hasRoomFor(free, plan->totalBytes)) {
    logger().error("snapshot skipped: {} bytes free, need {}", *free,
                   writingSaturatingAdd(plan->totalBytes, diskSpaceMargin));
    removeStagingFolder(staging);
    return SnapshotSkip::skippedInsufficientDiskSpace;
  }

  const std::filesystem::path zipURL = folder / (baseName + ".zip");
  if (auto archived = archiveFolder(stagedRoot, zipURL); !archived) {
    return failed(std::move(archived.error()));
  }
  // A failure to read the size does not undo the snapshot; zipBytes is then recorded as 0.
  const auto size = std::filesystem::file_size(zipURL, error);
  const VaultSnapshotMetadata metadata{
      .version = VaultSnapshotMetadata::currentVersion,
      .createdAt = now,
      .vaultPath = vaultURL_.string(),
      .manifestHash = plan->manifestHash,
      .noteCount = plan->noteCount,
      .sidecarCount = plan->sidecarCount,
      .skippedDatalessPaths = plan->skippedDatalessPaths,
      .zipBytes = error ? 0 : static_cast<int64_t>(size),
      .label = std::move(label),
  };
  const std::filesystem::path metadataURL = folder / (baseName + ".json");
  const auto encoded = metadata.encode();
  if (!encoded) return failed(kf::FsError::posix(EILSEQ, "encode snapshot metadata", metadataURL));
  if (auto saved = kf::writeFileAtomically(metadataURL, *encoded); !saved) {
    return failed(std::move(saved.error()));
  }
  logger().info("snapshot written: {} notes, {} sidecars, {} dataless skipped, {} bytes",
                metadata.noteCount, metadata.sidecarCount, metadata.skippedDatalessPaths.size(),
                metadata.zipBytes);
  removeStagingFolder(staging);
  return SnapshotWritten{.zipURL = zipURL};
}

// Decides whether a snapshot is needed and, if so, fills stagedRoot. A plan with earlyOutcome set
// means nothing was copied; otherwise its counts and totalBytes cover the copied files only. An
// error can leave a partly filled folder, which writeSnapshot removes.
kf::Expected<VaultSnapshotService::StagePlan, kf::FsError> VaultSnapshotService::stage(
    const std::filesystem::path& vault, const std::optional<VaultSnapshotInfo>& newest,
    const std::filesystem::path& stagedRoot) const {
  const std::vector<CandidateFile> candidates = candidateFiles(vault);
  StagePlan plan;
  if (candidates.empty()) {
    plan.earlyOutcome = SnapshotSkip::skippedEmptyVault;
    return plan;
  }
  plan.manifestHash = manifestHash(candidates);

  // The hash covers path, size and time but not isDataless. A file that was dataless at the newest
  // snapshot and has since become local with the same size and time leaves the hash equal, and the
  // sets below find it.
  if (newest && newest->metadata.manifestHash == plan.manifestHash) {
    // Unchanged, unless a file the newest snapshot had to leave out is here and local now.
    std::unordered_set<std::string> skippedThen;
    for (const std::string& path : newest->metadata.skippedDatalessPaths) {
      skippedThen.insert(writingOrderKey(path));
    }
    std::unordered_set<std::string> present;
    for (const CandidateFile& candidate : candidates) {
      const std::string key = writingOrderKey(candidate.relativePath);
      if (candidate.isDataless) {
        skippedThen.erase(key);
      } else {
        present.insert(key);
      }
    }
    const bool anyNowLocal =
        std::any_of(skippedThen.begin(), skippedThen.end(),
                    [&present](const std::string& key) { return present.contains(key); });
    if (!anyNowLocal) {
      logger().info("snapshot skipped: vault unchanged ({} files)", candidates.size());
      plan.earlyOutcome = SnapshotSkip::skippedUnchanged;
      return plan;
    }
  }

  for (const CandidateFile& candidate : candidates) {
    if (candidate.isDataless) {
      // Left out of the copy but counted in manifestHash, and recorded so that a later run can
      // notice when the file has become local.
      plan.skippedDatalessPaths.push_back(candidate.relativePath);
      continue;
    }
    const std::filesystem::path destination = stagedRoot / candidate.relativePath;
    std::error_code error;
    std::filesystem::create_directories(destination.parent_path(), error);
    if (error) {
      return kf::unexpected(
          kf::FsError::posix(error.value(), "create staging folder", destination.parent_path()));
    }
    std::filesystem::copy_file(candidate.url, destination, error);
    if (error) return kf::unexpected(kf::FsError::posix(error.value(), "copy", candidate.url));
    // The archive then dates each entry as the vault's file is dated.
    std::filesystem::last_write_time(destination,
                                     std::filesystem::last_write_time(candidate.url, error), error);
    plan.totalBytes = writingSaturatingAdd(plan.totalBytes, candidate.size);
    (candidate.isNote ? plan.noteCount : plan.sidecarCount) += 1;
  }
  std::sort(plan.skippedDatalessPaths.begin(), plan.skippedDatalessPaths.end(),
            [](const std::string& a, const std::string& b) {
              return writingOrderKey(a) < writingOrderKey(b);
            });
  return plan;
}

// Collects the files in two walks: notes anywhere in the vault except below dot folders and
// mediaFolderName, then the files below hiddenFolderName. The passes accept different names, which
// candidateFile decides.
std::vector<VaultSnapshotService::CandidateFile> VaultSnapshotService::candidateFiles(
    const std::filesystem::path& vault) const {
  const std::string root = vault.lexically_normal().string();
  std::vector<CandidateFile> candidates;
  auto walk = [&](const std::filesystem::path& top, CandidatePass pass) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(top, error);
    if (error) return;
    for (const auto end = std::filesystem::recursive_directory_iterator(); it != end;
         it.increment(error)) {
      std::error_code statusError;
      // symlink_status does not follow links, so a link to a folder isn't taken for one. It goes
      // on to candidateFile, which rejects it by lstat.
      const auto status = it->symlink_status(statusError);
      if (!statusError && std::filesystem::is_directory(status)) {
        const std::string name = it->path().filename().string();
        if (pass == CandidatePass::notes && (name.starts_with('.') || name == mediaFolderName)) {
          it.disable_recursion_pending();
        }
        continue;
      }
      if (auto candidate = candidateFile(it->path(), root, pass)) {
        candidates.push_back(std::move(*candidate));
      }
    }
  };
  walk(vault, CandidatePass::notes);
  std::error_code error;
  if (std::filesystem::is_directory(vault / hiddenFolderName, error)) {
    walk(vault / hiddenFolderName, CandidatePass::hiddenFolder);
  }
  std::vector<std::pair<std::string, size_t>> order;
  order.reserve(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    // Each key is computed once instead of at every comparison, and the index breaks ties by walk
    // order. Files with distinct keys end up in an order that doesn't depend on how the file
    // system lists them.
    order.emplace_back(writingOrderKey(candidates[i].relativePath), i);
  }
  std::sort(order.begin(), order.end());
  std::vector<CandidateFile> sorted;
  sorted.reserve(candidates.size());
  for (const auto& [key, index] : order) sorted.push_back(std::move(candidates[index]));
  return sorted;
}

// Turns one path into a candidate, or returns nothing for a file the pass doesn't take. For a
// placeholder, relativePath names the real file while url, size and times are the placeholder's
// own.
std::optional<VaultSnapshotService::CandidateFile> VaultSnapshotService::candidateFile(
    const std::filesystem::path& url, const std::string& root, CandidatePass pass) const {
  const std::string name = url.filename().string();
  constexpr std::string_view placeholderSuffix = ".icloud";
  std::optional<std::string> relative = relativePath(url, root);
  if (!relative || !kf::isValidUtf8(*relative)) return std::nullopt;
  bool dataless = false;
  bool isNote = pass == CandidatePass::notes;
  // The length test asks for at least one character between the dot and the suffix. The name
  // .plan.kestrow.icloud has 20 characters, so the target is the 12 after the dot, plan.kestrow.
  if (name.size() > placeholderSuffix.size() + 1 && name.starts_with('.') &&
      name.ends_with(placeholderSuffix)) {
    // A cloud placeholder stands for the file named without the dot and the suffix.
    const std::string target = name.substr(1, name.size() - 1 - placeholderSuffix.size());
    if (pass == CandidatePass::notes ? !target.ends_with(".kestrow") : target.starts_with('.')) {
      return std::nullopt;
    }
    // Swaps just the last component: work/.plan.kestrow.icloud becomes work/plan.kestrow, the path
    // the file has once it is local.
    relative->replace(relative->size() - name.size(), name.size(), target);
    dataless = true;
  } else if (pass == CandidatePass::notes) {
    if (url.extension() != ".kestrow") return std::nullopt;
  } else if (name == ".DS_Store" || name.starts_with('.')) {
    return std::nullopt;
  }
  struct stat info {};
  // Only plain files: a symbolic link could bring files from outside the vault in.
  if (::lstat(url.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The probe may be unset, in which case files other than placeholders count as local.
  if (!dataless) dataless = isDataless_ && isDataless_(url);
  return CandidateFile{
      .relativePath = std::move(*relative),
      .url = url,
      .size = static_cast<int64_t>(info.st_size),
      .modifiedAt = kf::Date::fromTimespec(info.st_mtim),
      .modifiedMicroseconds = writingMicroseconds(info.st_mtim),
      .isNote = isNote,
      .isDataless = dataless,
  };
}

std::optional<std::string> VaultSnapshotService::relativePath(const std::filesystem::path& url,
                                                              const std::string& root) {
  // The comparison is purely textual, so root has to be normalized too, as candidateFiles does.
  // The added slash keeps /v/notes-old/a from matching the root /v/notes, while /v/notes/work/a
  // gives work/a.
  const std::string path = url.lexically_normal().string();
  const std::string prefix = root.ends_with('/') ? root : root + "/";
  if (!path.starts_with(prefix) || path.size() == prefix.size()) return std::nullopt;
  return path.substr(prefix.size());
}

// Hashes one record per file, in the order given. The NUL separators keep path a1 with size 2
// apart from path a with size 12. A change to the fields or their order stops hashes in existing
// metadata from matching, so an unchanged vault would be archived again.
std::string VaultSnapshotService::manifestHash(const std::vector<CandidateFile>& candidates) {
  kf::Sha256 hasher;
  for (const CandidateFile& candidate : candidates) {
    std::string line = candidate.relativePath;
    line.push_back('\0');
    line += std::to_string(candidate.size);
    line.push_back('\0');
    line += std::to_string(candidate.modifiedMicroseconds);
    line.push_back('\n');
    hasher.update(line);
  }
  return kf::hexLower(hasher.finish());
}

// Counts the blocks open to ordinary users: 1000 blocks of 4096 bytes give 4096000. A product too
// large for int64_t is reported as the largest value, and a failed statvfs as unknown.
std::optional<int64_t> VaultSnapshotService::availableCapacity(const std::filesystem::path& url) {
  struct statvfs info {};
  if (::statvfs(url.c_str(), &info) != 0) return std::nullopt;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(info.f_bavail),
                             static_cast<uint64_t>(info.f_frsize), &bytes) ||
      bytes > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(bytes);
}

bool VaultSnapshotService::hasRoomFor(std::optional<int64_t> freeBytes, int64_t stagedBytes) {
  // Unknown free space doesn't block a snapshot. Otherwise the staged bytes plus diskSpaceMargin
  // have to fit, and an exact fit is enough.
  return !freeBytes || *freeBytes >= writingSaturatingAdd(stagedBytes, diskSpaceMargin);
}

kf::Expected<void, kf::FsError> VaultSnapshotService::archiveFolder(
    const std::filesystem::path& source, const std::filesystem::path& destination) {
  auto entries = ZipArchiveWriter::folderEntries(source);
  if (!entries) return kf::unexpected(std::move(entries.error()));
  return ZipArchiveWriter::write(destination, *entries);
}

void VaultSnapshotService::removeStagingFolder(const std::filesystem::path& folder) {
  // Cleanup errors are dropped so that they don't replace the outcome the caller is about to
  // return.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace kestrow::snapshots
