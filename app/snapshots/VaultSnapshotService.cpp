/*
 * Finds a vault's snapshot folder, names and lists the archives in it, and runs the maintenance
 * pass that writes and then prunes. The constructor resolves the vault path, and the hash of that
 * resolved path selects the folder, so different spellings of one path should lead to the same
 * snapshots. Listing starts from the metadata files, keeps those with an archive beside them and
 * sorts them newest first. The stamps and collision numbers given out when naming are parsed again
 * when sorting.
 */
#include "app/snapshots/VaultSnapshotService.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>
#include <utility>

#include "app/vault/UbiquityMaterializer.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Exec.h"
#include "platform/base/Paths.h"
#include "platform/base/Sha256.h"

namespace kestrow::snapshots {

namespace {

// Gives the path whose text is hashed into the folder name, so a change in its form would make
// existing snapshots unfindable. Each step that fails falls back to a plainer form, so a path
// always comes out.
std::filesystem::path resolvedVaultURL(const std::filesystem::path& vaultURL) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(vaultURL, error);
  if (error) absolute = vaultURL;
  // The weak form also accepts a path whose last parts do not exist yet; it resolves links in the
  // part that does.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) resolved = absolute.lexically_normal();
  // "/data/vault/" and "/data/vault" would hash differently, so trailing slashes go; the size test
  // keeps the root "/" whole.
  std::string text = resolved.string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

// A cloud-storage item whose content is not here; Linux keeps none, so this is false unless a
// sync client ever reports otherwise.
bool contentIsNotLocal(const std::filesystem::path& url) {
  using Status = vault::UbiquityMaterializer::DownloadStatus;
  const Status status = vault::UbiquityMaterializer{}.downloadStatus(url);
  // An unclear status counts as not local, so such a file is listed but not read.
  return status == Status::notDownloaded || status == Status::otherStatus;
}

// A base name's stamp and collision number: "20250101-120000-3" is ("20250101-120000", 3), a
// bare stamp (or any other name) counts as number 1.
std::pair<std::string, int64_t> baseNameOrder(const std::string& baseName) {
  constexpr size_t stampLength = 15;
  // At least one character must follow the second dash, so "20250101-120000-" is taken as a plain
  // name.
  if (baseName.size() > stampLength + 1 && baseName[stampLength] == '-') {
    const char* first = baseName.data() + stampLength + 1;
    const char* last = baseName.data() + baseName.size();
    int64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // The whole rest has to be a number: "20250101-120000-3x" keeps its full name and counts as 1.
    if (error == std::errc() && end == last) return {baseName.substr(0, stampLength), number};
  }
  return {baseName, 1};
}

// Compares collision numbers as integers, because as text "-9" would sort ahead of "-10" in this
// descending order. For one creation time and stamp the order is -10, -9, -2, then the bare stamp.
bool listsBefore(const VaultSnapshotInfo& a, const VaultSnapshotInfo& b) {
  if (a.metadata.createdAt != b.metadata.createdAt) {
    return a.metadata.createdAt > b.metadata.createdAt;
  }
  const auto orderA = baseNameOrder(a.zipURL.stem().string());
  const auto orderB = baseNameOrder(b.zipURL.stem().string());
  if (orderA.first != orderB.first) return orderA.first > orderB.first;
  return orderA.second > orderB.second;
}

}  // namespace

// `vaultURL_` is declared before `snapshotsDirectoryURL_` and so is initialized first; swapping
// the two members would hash an unset path.
VaultSnapshotService::VaultSnapshotService(const std::filesystem::path& vaultURL)
    : givenVaultURL_(vaultURL),
      vaultURL_(resolvedVaultURL(vaultURL)),
      snapshotsDirectoryURL_(snapshotsDirectory(vaultURL_.string())),
      isDataless_(contentIsNotLocal) {}

const kf::Logger& VaultSnapshotService::logger() {
  static const kf::Logger instance("VaultSnapshotService");
  return instance;
}

std::filesystem::path VaultSnapshotService::snapshotsDirectory(std::string_view resolvedVaultPath) {
  const std::string digest = kf::sha256(resolvedVaultPath);
  // Eight bytes of the digest give the 16 hexadecimal digits of the folder name.
  return kf::applicationSupportFolder() / "vault-snapshots" / kf::hexLower(digest.substr(0, 8));
}

std::string VaultSnapshotService::uniqueBaseName(const std::filesystem::path& folder,
                                                 kf::Date now) {
  const std::string stamp = kf::formatCompactTimestamp(now);
  std::error_code error;
  std::string candidate = stamp;
  // Starts at 2 because the bare stamp counts as number 1 when sorting. With "S.zip" and "S-2.zip"
  // present for a stamp S, the result is "S-3".
  for (int64_t number = 2; std::filesystem::exists(folder / (candidate + ".zip"), error);
       ++number) {
    candidate = stamp + "-" + std::to_string(number);
  }
  return candidate;
}

std::vector<VaultSnapshotInfo> VaultSnapshotService::listSnapshots() const {
  std::vector<VaultSnapshotInfo> snapshots;
  if (!snapshotsDirectoryURL_) return snapshots;
  std::error_code error;
  std::filesystem::directory_iterator listing(*snapshotsDirectoryURL_, error);
  // A folder that does not exist yet ends here too, so a vault without snapshots simply lists
  // none.
  if (error) return snapshots;
  for (const auto& item : listing) {
    const std::filesystem::path& path = item.path();
    // The restore marker also ends in ".json" and passes this test; having no archive of its name,
    // it is dropped further down at the latest.
    if (path.filename().string().starts_with('.') || path.extension() != ".json") continue;
    const auto bytes = kf::readFile(path);
    if (!bytes) continue;
    auto metadata = VaultSnapshotMetadata::decode(*bytes);
    if (!metadata || metadata->version > VaultSnapshotMetadata::currentVersion) continue;
    std::filesystem::path zipURL = path;
    zipURL.replace_extension("zip");
    if (!std::filesystem::exists(zipURL, error)) continue;
    snapshots.push_back(
        VaultSnapshotInfo{.zipURL = std::move(zipURL), .metadata = std::move(*metadata)});
  }
  // Directory order is unspecified, so the newest-first promise rests on this sort.
  std::sort(snapshots.begin(), snapshots.end(), listsBefore);
  return snapshots;
}

// One queue serves all vaults, so work for one vault also waits behind work for another.
kf::SerialQueue& VaultSnapshotService::snapshotQueue() {
  // Leaked on purpose: at exit a snapshot still queued is abandoned rather than run while the
  // process tears down the state it uses.
  static kf::SerialQueue& queue =
      *std::make_unique<kf::SerialQueue>("com.norv.Kestrow.VaultSnapshot").release();
  return queue;
}

void VaultSnapshotService::maintain(const std::filesystem::path& vaultURL,
                                    std::string_view failureFormat, double minimumInterval,
                                    const kf::Clock& clock, const FreeSpaceProbe& freeSpace) {
  VaultSnapshotService service(vaultURL);
  if (freeSpace) service.setFreeSpaceProbe(freeSpace);
  // Writing comes before pruning so that a new archive is counted among the newest ones kept. A
  // failed write is only logged, and the old snapshots are pruned all the same.
  const auto written =
      service.writeSnapshot(clock.now(), /*force=*/false, std::nullopt, minimumInterval);
  if (!written) {
    logger().error(failureFormat, written.error().message);
  }
  (void)service.prune(clock.now(), keepNewestSnapshots, dailySnapshotDays, weeklySnapshotWeeks,
                      maxSnapshotBytes);
}

}  // namespace kestrow::snapshots
