#include "app/snapshots/VaultSnapshotScheduler.h"

#include <utility>

#include "app/shell/LaunchConfig.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Clock.h"
#include "platform/base/Exec.h"
#include "platform/base/MainLoop.h"

namespace kestrow::snapshots {

namespace {

// The launch run: a main-loop timeout, then a queued job; the token stops both.
class LaunchSnapshotWork final : public shell::ScheduledSnapshot {
 public:
  LaunchSnapshotWork(std::filesystem::path vaultURL, const kf::Clock& clock) {
    timer_ = kf::MainTimer(
        kf::mainLoopNow() + kf::mainLoopDuration(VaultSnapshotScheduler::launchDelay),
        [token = token_, vaultURL = std::move(vaultURL), &clock] {
          if (token.isCancelled()) return;
          VaultSnapshotService::snapshotQueue().submit([token, vaultURL, &clock] {
            if (token.isCancelled()) return;
            VaultSnapshotService::maintain(vaultURL, VaultSnapshotScheduler::launchFailureFormat,
                                           VaultSnapshotScheduler::launchMinimumInterval, clock);
          });
        });
  }

  void cancel() override {
    token_.cancel();
    timer_.cancel();
  }

 private:
  kf::CancellationToken token_;
  kf::MainTimer timer_;
};

}  // namespace

VaultSnapshotScheduler::VaultSnapshotScheduler()
    : VaultSnapshotScheduler(
          Options{.hasVaultOverride = shell::LaunchConfig::current().hasVaultOverride(),
                  .clock = &kf::systemClock()}) {}

VaultSnapshotScheduler::VaultSnapshotScheduler(Options options) : options_(options) {
  if (options_.clock == nullptr) options_.clock = &kf::systemClock();
}

void VaultSnapshotScheduler::install(shell::VaultLifecycleCoordinator::Services& services) {
  static const auto scheduler = std::make_shared<VaultSnapshotScheduler>();
  services.snapshots = scheduler;
  services.maintenanceActions.maintainSnapshots =
      [](const std::optional<std::filesystem::path>& vaultURL) {
        scheduler->scheduleHousekeeping(vaultURL);
      };
}

std::shared_ptr<shell::ScheduledSnapshot> VaultSnapshotScheduler::scheduleLaunchSnapshot(
    const std::optional<std::filesystem::path>& vaultURL) {
  if (options_.hasVaultOverride || !vaultURL) return nullptr;
  return std::make_shared<LaunchSnapshotWork>(*vaultURL, *options_.clock);
}

void VaultSnapshotScheduler::scheduleHousekeeping(
    const std::optional<std::filesystem::path>& vaultURL) const {
  if (options_.hasVaultOverride || !vaultURL) return;
  VaultSnapshotService::snapshotQueue().submit([vaultURL = *vaultURL, &clock = *options_.clock] {
    VaultSnapshotService::maintain(vaultURL, housekeepingFailureFormat, housekeepingMinimumInterval,
                                   clock);
  });
}

kf::Task<kf::Expected<shell::InPlaceRestoreResult, shell::RestoreFailure>>
VaultSnapshotScheduler::performInPlaceRestore(std::filesystem::path, std::filesystem::path,
                                              std::shared_ptr<vault::WriteEchoTracker>) {
  co_return kf::unexpected(shell::RestoreFailure{
      .code = "restoreUnavailable", .message = "Restoring a snapshot is not available yet"});
}

kf::Task<kf::Expected<shell::SingleNoteRestoreOutcome, shell::RestoreFailure>>
VaultSnapshotScheduler::performNoteRestore(std::filesystem::path, std::filesystem::path,
                                           std::string, std::shared_ptr<vault::WriteEchoTracker>) {
  co_return kf::unexpected(shell::RestoreFailure{
      .code = "restoreUnavailable", .message = "Restoring a snapshot is not available yet"});
}

}  // namespace kestrow::snapshots
