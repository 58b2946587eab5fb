/*
 * Drives periodic housekeeping from a single main-loop task that counts ticks and, on each due
 * one, calls the supplied actions and then trims the shared caches. `task_` is the only handle to
 * that loop, and both a restart and destruction cancel through it.
 */
#include "app/shell/MaintenanceManager.h"

#include <utility>

#include "app/sync/MemoryCoordinator.h"
#include "app/vault/VaultManager.h"

namespace kestrow::shell {

std::shared_ptr<MaintenanceManager> MaintenanceManager::make(
    std::shared_ptr<const vault::VaultManager> vaultManager, Actions actions, double interval,
    int64_t ticksPerHousekeeping) {
  return std::make_shared<MaintenanceManager>(std::move(vaultManager), std::move(actions), interval,
                                              ticksPerHousekeeping);
}

// A zero or negative `ticksPerHousekeeping` becomes 1, because the loop divides by it; each tick
// then runs a pass.
MaintenanceManager::MaintenanceManager(std::shared_ptr<const vault::VaultManager> vaultManager,
                                       Actions actions, double interval,
                                       int64_t ticksPerHousekeeping)
    : vaultManager_(std::move(vaultManager)),
      interval_(interval),
      ticksPerHousekeeping_(ticksPerHousekeeping > 0 ? ticksPerHousekeeping : 1),
      actions_(std::move(actions)) {}

MaintenanceManager::~MaintenanceManager() { task_.cancel(); }

void MaintenanceManager::start() {
  task_.cancel();
  // The task locks the manager each time it runs and stops for good once it is gone, so a
  // released manager's loop ends at its current sleep.
  task_ = kf::spawnMain(weak_from_this(), [this]() -> kf::Task<> {
    // The count belongs to the task, so a restart begins again at tick 1. With an interval of 10
    // seconds and 3 ticks per pass, passes come about 20 and 50 seconds after the start.
    int64_t tick = 0;
    while (!kf::isCurrentTaskCancelled()) {
      ++tick;
      if (tick % ticksPerHousekeeping_ == 0) runHousekeepingPass();
      co_await kf::sleepFor(interval_);
    }
  });
}

void MaintenanceManager::runHousekeepingPass() {
  // Read once per pass, so both folder actions get the same vault; without a manager they get
  // nullopt.
  const std::optional<std::filesystem::path> vaultURL =
      vaultManager_ ? std::optional(vaultManager_->vaultURL()) : std::nullopt;
  if (actions_.purgeLinkPreviews) actions_.purgeLinkPreviews();
  if (actions_.sweepStaging) actions_.sweepStaging(vaultURL);
  if (actions_.maintainSnapshots) actions_.maintainSnapshots(vaultURL);
  sync::MemoryCoordinator::shared()->trimAll(sync::CacheTrimLevel::light);
  ++housekeepingPasses_;
}

}  // namespace kestrow::shell
