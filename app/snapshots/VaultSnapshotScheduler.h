#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/shell/VaultLifecycleServices.h"
#include "app/snapshots/VaultSnapshotService.h"

namespace kf {
class Clock;
}

namespace kestrow::snapshots {

// When the vault is snapshotted: 5 s after a vault is bound at launch, and by the hourly
// housekeeping at most once in 24 hours; each run writes (unless nothing changed) and then
// prunes, on the snapshot queue. A launch that names its vault (or asks for an ephemeral one)
// takes no snapshots at all. The schedulers are called on the main thread and only enqueue.
class VaultSnapshotScheduler final : public shell::VaultSnapshots {
 public:
  struct Options {
    // The launch named its vault: nothing is scheduled.
    bool hasVaultOverride = false;
    // Where the runs read "now"; must outlive every run.
    const kf::Clock* clock = nullptr;
    // Where restores put what they replace (none: the user's Trash).
    VaultSnapshotService::TrashFunction trash;
    // What runs ask for the volume's free space (none: its statvfs reading).
    VaultSnapshotService::FreeSpaceProbe freeSpace;
  };

  static constexpr double launchDelay = 5.0;
  static constexpr double launchMinimumInterval = 0;
  static constexpr double housekeepingMinimumInterval = 86400;
  static constexpr const char* launchFailureFormat = "Vault snapshot failed: {}";
  static constexpr const char* housekeepingFailureFormat = "housekeeping snapshot failed: {}";

  // With the launch configuration of this process and the system clock.
  VaultSnapshotScheduler();
  explicit VaultSnapshotScheduler(Options options);

  // Hands the process's scheduler to a window's vault binding: its launch snapshot and the
  // maintenance loop's snapshot housekeeping.
  static void install(shell::VaultLifecycleCoordinator::Services& services);

  // A main-loop timeout of `launchDelay` seconds that then queues a run with no minimum
  // interval; cancelling it before the run starts (also while it waits on the queue) drops it.
  [[nodiscard]] std::shared_ptr<shell::ScheduledSnapshot> scheduleLaunchSnapshot(
      const std::optional<std::filesystem::path>& vaultURL) override;
  // Queues a run that writes only when the newest snapshot is 24 hours old.
  void scheduleHousekeeping(const std::optional<std::filesystem::path>& vaultURL) const;

  // The restores run on the snapshot queue, after snapshot work already queued; a refusal or
  // failure comes back with its case name as code and its description.
  [[nodiscard]] kf::Task<kf::Expected<shell::InPlaceRestoreResult, shell::RestoreFailure>>
  performInPlaceRestore(std::filesystem::path vaultURL, std::filesystem::path zipURL,
                        std::shared_ptr<vault::WriteEchoTracker> echoTracker) override;
  [[nodiscard]] kf::Task<kf::Expected<shell::SingleNoteRestoreOutcome, shell::RestoreFailure>>
  performNoteRestore(std::filesystem::path vaultURL, std::filesystem::path zipURL,
                     std::string logicalPath,
                     std::shared_ptr<vault::WriteEchoTracker> echoTracker) override;

 private:
  Options options_;
};

}  // namespace kestrow::snapshots
