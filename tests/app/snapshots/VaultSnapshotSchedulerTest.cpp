/*
 * Checks when launch and housekeeping write snapshots and prune them, with time moved by hand. The
 * main-loop clock drives the launch delay, while the wall clock gives snapshots their names and
 * ages. Work ends up on the snapshot queue, so tests advance the time, drain the queue and only
 * then read the folder. An orphaned archive planted by the fixture reveals whether pruning ran.
 */
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/snapshots/VaultSnapshotScheduler.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"
#include "tests/app/snapshots/SnapshotTesting.h"

namespace kestrow::snapshots {
namespace {

using testing::drainSnapshotQueue;
using testing::march5;
using testing::SnapshotFolders;
using testing::utc;

constexpr int64_t hour = 3600;

// A vault with one note, an orphaned archive that any pruning sweeps, a fake wall clock and
// fake main-loop time.
class SnapshotScheduleTest : public ::testing::Test {
 protected:
  SnapshotScheduleTest() {
    folders_.write("Plan.kestrow", "# Plan\n");
    SnapshotFolders::writeAt(folders_.snapshots() / "orphan.zip", "");
  }

  // Each call gives a new scheduler, which most tests drop at the end of the statement, so
  // scheduled work has to go on without it.
  VaultSnapshotScheduler scheduler(bool hasVaultOverride = false) {
    return VaultSnapshotScheduler({.hasVaultOverride = hasVaultOverride,
                                   .clock = &clock_,
                                   .freeSpace = SnapshotFolders::plentyOfSpace});
  }
  [[nodiscard]] std::set<std::string> files() const { return folders_.snapshotFiles(); }
  [[nodiscard]] bool pruned() const { return !files().contains("orphan.zip"); }
  [[nodiscard]] size_t archives() const {
    size_t count = 0;
    // The orphan is left out so that the count does not depend on whether pruning has run.
    for (const auto& name : files()) count += name.ends_with(".zip") && name != "orphan.zip";
    return count;
  }

  SnapshotFolders folders_;
  kf::FakeClock clock_{utc(march5)};
  kf::FakeMainLoopClock loop_;
};

TEST_F(SnapshotScheduleTest, theLaunchSnapshotRunsFiveSecondsAfterBinding) {
  auto launch = scheduler().scheduleLaunchSnapshot(folders_.vault());
  ASSERT_NE(launch, nullptr);
  loop_.advance(4.9);
  // Draining before the check matters: a snapshot submitted too early might otherwise still be
  // waiting and go unnoticed.
  drainSnapshotQueue();
  EXPECT_EQ(archives(), 0u);
  loop_.advance(0.1);
  drainSnapshotQueue();
  EXPECT_TRUE(files().contains("20240305-140709.zip"));
  EXPECT_TRUE(files().contains("20240305-140709.json"));
  EXPECT_TRUE(pruned());
  // The next launch finds the vault unchanged and writes nothing more.
  clock_.advance(hour);
  // An hour later a second archive would be named 20240305-150709, so the count would rise if one
  // were written.
  auto again = scheduler().scheduleLaunchSnapshot(folders_.vault());
  loop_.advance(5);
  drainSnapshotQueue();
  EXPECT_EQ(archives(), 1u);
}

TEST_F(SnapshotScheduleTest, aCancelledLaunchSnapshotNeverStarts) {
  // Cancelled while its timeout runs (a rebind to another vault within 5 s).
  auto launch = scheduler().scheduleLaunchSnapshot(folders_.vault());
  loop_.advance(2);
  launch->cancel();
  // This goes well past the 5-second mark, where the cancelled timeout would have fired.
  loop_.advance(10);
  drainSnapshotQueue();
  EXPECT_EQ(archives(), 0u);
  EXPECT_FALSE(pruned());

  // Cancelled while it waits on the queue behind other snapshot work.
  std::atomic<bool> release = false;
  // Holds the queue so that the launch work, submitted at 5 seconds, is still waiting when it is
  // cancelled. The flag is captured by reference, so the queue must be drained before the test
  // ends.
  VaultSnapshotService::snapshotQueue().submit([&release] {
    while (!release) std::this_thread::yield();
  });
  launch = scheduler().scheduleLaunchSnapshot(folders_.vault());
  loop_.advance(5);
  // The timeout has already fired here, so the cancellation must be noticed by the queued work
  // itself.
  launch->cancel();
  release = true;
  drainSnapshotQueue();
  EXPECT_EQ(archives(), 0u);
  EXPECT_FALSE(pruned());
}

TEST_F(SnapshotScheduleTest, aLaunchThatNamesItsVaultTakesNoSnapshots) {
  auto overridden = scheduler(/*hasVaultOverride=*/true);
  EXPECT_EQ(overridden.scheduleLaunchSnapshot(folders_.vault()), nullptr);
  overridden.scheduleHousekeeping(folders_.vault());
  EXPECT_EQ(scheduler().scheduleLaunchSnapshot(std::nullopt), nullptr);
  scheduler().scheduleHousekeeping(std::nullopt);
  loop_.advance(10);
  drainSnapshotQueue();
  EXPECT_EQ(archives(), 0u);
  EXPECT_FALSE(pruned());
}

TEST_F(SnapshotScheduleTest, housekeepingWritesOnceADayAndAlwaysPrunes) {
  // At 23 hours the newest snapshot is still under a day old, so nothing is written, yet pruning
  // runs.
  folders_.addSnapshot("20240304-150709", utc(march5 - 23 * hour));
  scheduler().scheduleHousekeeping(folders_.vault());
  drainSnapshotQueue();
  EXPECT_EQ(archives(), 1u);
  EXPECT_TRUE(pruned());

  // Exactly 24 hours already counts as due.
  clock_.advance(hour);  // 24 hours after the newest
  scheduler().scheduleHousekeeping(folders_.vault());
  drainSnapshotQueue();
  EXPECT_TRUE(files().contains("20240305-150709.zip"));
}

TEST_F(SnapshotScheduleTest, aFailedWriteIsLoggedAndPruningStillRuns) {
  // The temporary folder does not exist, which makes writing a snapshot fail for the whole test.
  const kf::ScopedFolderOverride noTemporary(kf::Folder::temporary, folders_.root() / "gone");
  {
    kf::LogCapture logs;
    auto launch = scheduler().scheduleLaunchSnapshot(folders_.vault());
    loop_.advance(5);
    drainSnapshotQueue();
    EXPECT_EQ(archives(), 0u);
    EXPECT_TRUE(pruned());
    // The failure is logged first, ahead of what pruning reports, and its detail is masked.
    EXPECT_EQ(logs.messages().front(), "Vault snapshot failed: <private>");
  }

  // A snapshot 100 hours old is past the daily limit, so housekeeping tries to write and meets the
  // same failure.
  folders_.addSnapshot("20240301-150709", utc(march5 - 100 * hour));
  kf::LogCapture housekeepingLogs;
  scheduler().scheduleHousekeeping(folders_.vault());
  drainSnapshotQueue();
  EXPECT_EQ(housekeepingLogs.messages().front(), "housekeeping snapshot failed: <private>");
}

}  // namespace
}  // namespace kestrow::snapshots
