/*
 * Thins out the stored snapshots by age and total size, then clears archives and metadata files
 * that have lost their partner. The newest snapshots are kept outright, older ones as one per day
 * and then one per week, and a size cap shortens that list. The safety snapshot of an open restore
 * is added back after the cap, so neither rule can drop it. The sweep runs last and needs the
 * final set of kept paths.
 */
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Calendar.h"
#include "platform/base/TimeZone.h"

namespace kestrow::snapshots {

namespace {

using PruneDayKey = std::tuple<int, int, int>;
using PruneWeekKey = std::pair<int, int>;

// UTC days and ISO 8601 weeks (Monday first, week 1 holds the year's first Thursday).
const kf::Calendar& pruneCalendar() {
  static const kf::Calendar calendar = kf::Calendar::iso8601(kf::TimeZone::utc());
  return calendar;
}

// A file that cannot be deleted does not stop the pruning of the others.
void pruneRemove(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Looks at the link itself, so a symbolic link with a missing target still counts as existing.
bool pruneExists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace

VaultSnapshotService::PruneResult VaultSnapshotService::prune(kf::Date now, int64_t keepNewest,
                                                              int64_t dailyDays,
                                                              int64_t weeklyWeeks,
                                                              int64_t maxTotalBytes) const {
  if (!snapshotsDirectoryURL_) return {};
  const std::vector<VaultSnapshotInfo> snapshots = listSnapshots();
  // Both cutoffs slide with `now` rather than starting at midnight: 7 daily days reach back
  // exactly 604 800 seconds.
  const kf::Date dayCutoff = now.addingSeconds(static_cast<double>(dailyDays) * -86400);
  const kf::Date weekCutoff = now.addingSeconds(static_cast<double>(weeklyWeeks) * -7 * 86400);

  std::set<PruneDayKey> days;
  std::set<PruneWeekKey> weeks;
  std::vector<const VaultSnapshotInfo*> kept;
  for (size_t i = 0; i < snapshots.size(); ++i) {
    const VaultSnapshotInfo& snapshot = snapshots[i];
    const kf::Date created = snapshot.metadata.createdAt;
    const kf::DateComponents parts =
        pruneCalendar().components(created).value_or(kf::DateComponents{});
    const PruneDayKey day{parts.year, parts.month, parts.day};
    // The week goes with its own ISO year. 30 December 2024 lies in week 1 of 2025; paired with
    // 2024 it would collide with the first week of January 2024.
    const PruneWeekKey week{parts.yearForWeekOfYear, parts.weekOfYear};
    // Relies on the listing being newest first. These snapshots also claim their day and week, so
    // an older one from the same day is not kept as that day's snapshot.
    if (static_cast<int64_t>(i) < keepNewest) {
      days.insert(day);
      weeks.insert(week);
      kept.push_back(&snapshot);
    } else if (created >= dayCutoff) {
      // The first snapshot seen for a day wins, which is the day's newest. It does not claim its
      // week, so a week cut by the cutoff can keep a weekly snapshot as well.
      if (days.insert(day).second) kept.push_back(&snapshot);
    } else if (created >= weekCutoff) {
      if (weeks.insert(week).second) kept.push_back(&snapshot);
    }
  }

  // The size cap, newest first; the running total counts dropped snapshots too, so once it is
  // passed every older one goes. A sum beyond 64 bits is past any cap.
  std::set<std::string> keptPaths;
  int64_t total = 0;
  bool overflowed = false;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (!overflowed) {
      overflowed = __builtin_add_overflow(total, kept[i]->metadata.zipBytes, &total);
    }
    // The newest kept snapshot stays even when it alone exceeds the cap. With a cap of 100 and
    // sizes 60, 30, 20 and 5, the totals are 60, 90, 110 and 115, so only the first two stay.
    if (i == 0 || (!overflowed && total <= maxTotalBytes)) {
      keptPaths.insert(kept[i]->zipURL.string());
    }
  }

  // The safety snapshot of an unfinished restore is what its next attempt restores from.
  if (const auto episode = openEpisode(); episode && episode->safetySnapshotBaseName) {
    const std::string safety =
        (*snapshotsDirectoryURL_ / (*episode->safetySnapshotBaseName + ".zip")).string();
    for (const VaultSnapshotInfo& snapshot : snapshots) {
      // The path is added only if the archive is listed, so the kept count does not include a
      // missing file.
      if (snapshot.zipURL.string() == safety) keptPaths.insert(safety);
    }
  }

  int64_t removed = 0;
  for (const VaultSnapshotInfo& snapshot : snapshots) {
    if (keptPaths.contains(snapshot.zipURL.string())) continue;
    pruneRemove(snapshot.zipURL);
    std::filesystem::path metadataURL = snapshot.zipURL;
    pruneRemove(metadataURL.replace_extension("json"));
    ++removed;
  }
  removed += sweepOrphanArtifacts(*snapshotsDirectoryURL_, keptPaths);
  if (removed > 0) {
    logger().info("pruned {} snapshot artifact(s), kept {}", removed, keptPaths.size());
  }
  return PruneResult{.removed = removed, .kept = static_cast<int64_t>(keptPaths.size())};
}

int64_t VaultSnapshotService::sweepOrphanArtifacts(
    const std::filesystem::path& folder, const std::set<std::string>& keptArchivePaths) const {
  std::error_code error;
  std::filesystem::directory_iterator listing(folder, error);
  if (error) return 0;
  std::vector<std::filesystem::path> orphans;
  for (const auto& item : listing) {
    const std::filesystem::path& path = item.path();
    const std::string name = path.filename().string();
    std::error_code kindError;
    // Names with a leading dot and folders are left alone.
    if (name.starts_with('.') || item.is_directory(kindError)) continue;
    std::filesystem::path sibling = path;
    if (path.extension() == ".zip") {
      // An archive whose metadata is there but unreadable by this build (damaged, or of a later
      // version) is not ours to delete.
      if (!keptArchivePaths.contains(path.string()) &&
          !pruneExists(sibling.replace_extension("json"))) {
        orphans.push_back(path);
      }
    } else if (path.extension() == ".json" && name != restoreMarkerName) {
      sibling.replace_extension("zip");
      if (!keptArchivePaths.contains(sibling.string()) && !pruneExists(sibling)) {
        orphans.push_back(path);
      }
    }
  }
  // Deletion waits until the listing is finished, so the folder does not change under the
  // iterator.
  for (const auto& path : orphans) pruneRemove(path);
  return static_cast<int64_t>(orphans.size());
}

}  // namespace kestrow::snapshots
