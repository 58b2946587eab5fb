#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Log.h"
#include "tests/app/snapshots/SnapshotTesting.h"

namespace kestrow::snapshots {
namespace {

using testing::SnapshotFolders;
using testing::utc;

constexpr int64_t day = 86400;
constexpr int64_t now = 1740830400;  // 2025-03-01 12:00:00 UTC, a Saturday

struct Made {
  std::string name;
  int64_t age;  // seconds before `now`
  int64_t zipBytes = 100;
};

// Makes the snapshots, prunes with the fixed retention and gives the archives left.
std::set<std::string> pruned(const std::vector<Made>& made,
                             VaultSnapshotService::PruneResult* result = nullptr) {
  SnapshotFolders folders;
  for (const Made& m : made) folders.addSnapshot(m.name, utc(now - m.age), m.zipBytes);
  const auto counts = folders.service().prune(utc(now), 3, 7, 8, 524288000);
  if (result) *result = counts;
  std::set<std::string> left;
  for (const auto& name : folders.snapshotFiles()) {
    if (name.ends_with(".zip")) left.insert(name.substr(0, name.size() - 4));
    // Every archive left keeps its metadata.
    if (name.ends_with(".zip")) {
      EXPECT_TRUE(folders.snapshotFiles().contains(name.substr(0, name.size() - 4) + ".json"));
    }
  }
  return left;
}

std::string stampAt(int64_t age) { return kf::formatCompactTimestamp(utc(now - age)); }

TEST(VaultSnapshotPruning, keepsTheNewestThenOnePerDayThenOnePerWeek) {
  constexpr int64_t hour = 3600;
  std::vector<Made> made;
  // Every 6 hours for 10 weeks, the newest at 12:00 on Saturday 2025-03-01.
  for (int64_t age = 0; age < 70 * day; age += 6 * hour) made.push_back({stampAt(age), age});
  VaultSnapshotService::PruneResult result;
  const auto left = pruned(made, &result);
  std::set<std::string> expected;
  // The three newest (all of today).
  for (int64_t age : {int64_t{0}, 6 * hour, 12 * hour}) expected.insert(stampAt(age));
  // The newest (18:00) of each of the 7 days before.
  for (int64_t back = 0; back < 7; ++back) expected.insert(stampAt(back * day + 18 * hour));
  // The newest of each ISO week back to 8 weeks beyond the daily window: Sunday 18:00, and in
  // the week the window ends in, the first snapshot past it (Saturday 06:00): the days the
  // daily rule took did not claim their week.
  expected.insert(stampAt(7 * day + 6 * hour));
  for (int64_t week = 1; week < 8; ++week)
    expected.insert(stampAt(week * 7 * day + 5 * day + 18 * hour));
  EXPECT_EQ(left, expected);
  EXPECT_EQ(result.kept, 18);
  EXPECT_EQ(result.removed, static_cast<int64_t>(made.size()) - 18);
}

TEST(VaultSnapshotPruning, bucketsByUtcDayAndIsoWeek) {
  // Beyond the three newest, two on one day within 7 days: the later stays.
  EXPECT_EQ(
      pruned(
          {{"n1", 0}, {"n2", 60}, {"n3", 120}, {"d1-late", 2 * day}, {"d1-early", 2 * day + 3600}}),
      (std::set<std::string>{"n1", "n2", "n3", "d1-late"}));
  // A day held by the three newest takes no further snapshot.
  EXPECT_EQ(pruned({{"n1", 0}, {"n2", 60}, {"n3", 120}, {"same-day", 3600}}),
            (std::set<std::string>{"n1", "n2", "n3"}));
  // Exactly at the day and week cut-offs: inside; a second older than 8 weeks: gone.
  EXPECT_EQ(pruned({{"n1", 0},
                    {"n2", 60},
                    {"n3", 120},
                    {"day-edge", 7 * day},
                    {"week-edge", 56 * day},
                    {"too-old", 56 * day + 1}}),
            (std::set<std::string>{"n1", "n2", "n3", "day-edge", "week-edge"}));
}

TEST(VaultSnapshotPruning, isoWeeksCrossTheNewYear) {
  SnapshotFolders folders;
  const int64_t monday = 1735560000;  // 2024-12-30 12:00 UTC, week 1 of 2025
  // Three newer snapshots hold other weeks; the rest lie beyond the daily window.
  const int64_t later = monday + 60 * day;
  for (int i = 0; i < 3; ++i) folders.addSnapshot("new" + std::to_string(i), utc(later - i));
  folders.addSnapshot("2025-01-02", utc(1735819200));  // Thursday, week 1
  folders.addSnapshot("2025-01-05", utc(1736078400));  // Sunday, week 1
  folders.addSnapshot("2024-12-30", utc(monday));      // Monday, week 1
  folders.addSnapshot("2025-01-06", utc(1736164800));  // Monday, week 2
  (void)folders.service().prune(utc(later), 3, 7, 8, 524288000);
  const auto left = folders.snapshotFiles();
  EXPECT_TRUE(left.contains("2025-01-05.zip"));
  EXPECT_FALSE(left.contains("2025-01-02.zip"));
  EXPECT_FALSE(left.contains("2024-12-30.zip"));
  EXPECT_TRUE(left.contains("2025-01-06.zip"));
}

TEST(VaultSnapshotPruning, capsTheKeptSizesNewestFirst) {
  EXPECT_EQ(pruned({{"a", 0, 300000000}, {"b", 60, 300000000}, {"c", 120, 1000}}),
            (std::set<std::string>{"a"}));
  EXPECT_EQ(pruned({{"a", 0, 600000000}, {"b", 60, 1}, {"c", 120, 1}}),
            (std::set<std::string>{"a"}));
  EXPECT_EQ(pruned({{"a", 0, 200000000}, {"b", 60, 200000000}, {"c", 120, 124288000}}),
            (std::set<std::string>{"a", "b", "c"}));
  // Sizes past the 64-bit range count as over the cap.
  EXPECT_EQ(pruned({{"a", 0, 1}, {"b", 60, INT64_MAX}, {"c", 120, INT64_MAX}}),
            (std::set<std::string>{"a"}));
}

TEST(VaultSnapshotPruning, equalTimesKeepTheHigherCollisionNumber) {
  SnapshotFolders folders;
  for (int i = 0; i < 3; ++i) folders.addSnapshot("new" + std::to_string(i), utc(now - i));
  const kf::Date created = utc(now - 2 * day);
  folders.addSnapshot("20250227-120000", created);
  folders.addSnapshot("20250227-120000-2", created);
  (void)folders.service().prune(utc(now), 3, 7, 8, 524288000);
  EXPECT_TRUE(folders.snapshotFiles().contains("20250227-120000-2.zip"));
  EXPECT_FALSE(folders.snapshotFiles().contains("20250227-120000.zip"));
}

TEST(VaultSnapshotPruning, sweepsOrphansButSparesWhatItCannotRead) {
  SnapshotFolders folders;
  folders.addSnapshot("kept", utc(now));
  const auto dir = folders.snapshots();
  SnapshotFolders::writeAt(dir / "lone.zip", "");
  SnapshotFolders::writeAt(dir / "lone-metadata.json", "{}");
  SnapshotFolders::writeAt(dir / "restore-in-progress.json", "{}");
  SnapshotFolders::writeAt(dir / "damaged.json", "{");
  SnapshotFolders::writeAt(dir / "damaged.zip", "");
  folders.addSnapshot("later-version", utc(now - 100 * day), 100, /*version=*/2);
  SnapshotFolders::writeAt(dir / "notes.txt", "");
  SnapshotFolders::writeAt(dir / ".hidden.zip", "");
  std::filesystem::create_directories(dir / "folder.zip");
  kf::LogCapture logs;
  const auto result = folders.service().prune(utc(now), 3, 7, 8, 524288000);
  EXPECT_EQ(result, (VaultSnapshotService::PruneResult{.removed = 2, .kept = 1}));
  EXPECT_EQ(folders.snapshotFiles(),
            (std::set<std::string>{"kept.json", "kept.zip", "restore-in-progress.json",
                                   "damaged.json", "damaged.zip", "later-version.json",
                                   "later-version.zip", "notes.txt", ".hidden.zip", "folder.zip"}));
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"pruned 2 snapshot artifact(s), kept 1"});
}

TEST(VaultSnapshotPruning, anEmptyOrMissingFolderRemovesNothing) {
  SnapshotFolders folders;
  kf::LogCapture logs;
  EXPECT_EQ(folders.service().prune(utc(now), 3, 7, 8, 524288000),
            (VaultSnapshotService::PruneResult{}));
  std::filesystem::create_directories(folders.snapshots());
  EXPECT_EQ(folders.service().prune(utc(now), 3, 7, 8, 524288000),
            (VaultSnapshotService::PruneResult{}));
  EXPECT_TRUE(logs.messages().empty());
}

}  // namespace
}  // namespace kestrow::snapshots
