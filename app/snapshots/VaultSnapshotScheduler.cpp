/*
 * Feeds snapshot work into the one serial queue of VaultSnapshotService, so launch runs,
 * housekeeping and restores take turns instead of overlapping. A launch run first waits on a
 * main-loop timer and can be cancelled; housekeeping is queued at once. A restore is awaited by a
 * coroutine while a background worker blocks until the queue has run it. Each job carries copies
 * of the paths and functions it needs and a reference to the clock, so the clock has to outlive
 * every queued job.
 */
#include "app/snapshots/VaultSnapshotScheduler.h"

#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "app/shell/LaunchConfig.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Clock.h"
#include "platform/base/Exec.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::snapshots {

namespace {

// The launch run: a main-loop timeout, then a queued job; the token stops both.
class LaunchSnapshotWork final : public shell::ScheduledSnapshot {
 public:
  // Neither lambda captures `this`: they hold copies of the token, the path and the probe, so a
  // job already queued never reaches into this object.
  LaunchSnapshotWork(std::filesystem::path vaultURL, const kf::Clock& clock,
                     VaultSnapshotService::FreeSpaceProbe freeSpace) {
    timer_ = kf::MainTimer(
        kf::mainLoopNow() + kf::mainLoopDuration(VaultSnapshotScheduler::launchDelay),
        [token = token_, vaultURL = std::move(vaultURL), &clock, freeSpace = std::move(freeSpace)] {
          // Covers a cancel that came after the timeout was already due.
          if (token.isCancelled()) return;
          VaultSnapshotService::snapshotQueue().submit([token, vaultURL, &clock, freeSpace] {
            // Checked again because the job may wait behind a long restore, and a cancel in that
            // time must still drop it. Past this point the run goes through to its end.
            if (token.isCancelled()) return;
            VaultSnapshotService::maintain(vaultURL, VaultSnapshotScheduler::launchFailureFormat,
                                           VaultSnapshotScheduler::launchMinimumInterval, clock,
                                           freeSpace);
          });
        });
  }

  // Stopping the timer alone would not be enough: once it has fired, only the token can reach the
  // job on the queue.
  void cancel() override {
    token_.cancel();
    timer_.cancel();
  }

 private:
  kf::CancellationToken token_;
  kf::MainTimer timer_;
};

}  // namespace

// `trash` and `freeSpace` stay unset here; the delegated constructor fills in the first.
VaultSnapshotScheduler::VaultSnapshotScheduler()
    : VaultSnapshotScheduler(
          Options{.hasVaultOverride = shell::LaunchConfig::current().hasVaultOverride(),
                  .clock = &kf::systemClock()}) {}

// Fills the gaps once, so the methods below can dereference `clock` and pass on `trash` without
// testing them. An empty `freeSpace` is left as it is, because the service itself replaces an
// empty probe with its own reading.
VaultSnapshotScheduler::VaultSnapshotScheduler(Options options) : options_(options) {
  if (options_.clock == nullptr) options_.clock = &kf::systemClock();
  if (!options_.trash) options_.trash = VaultSnapshotService::trashItem;
}

void VaultSnapshotScheduler::install(shell::VaultLifecycleCoordinator::Services& services) {
  // Built on the first call and shared by every later one, so the launch configuration is read
  // once and all windows use the same options. Being static, it is reachable from the lambda below
  // without a capture.
  static const auto scheduler = std::make_shared<VaultSnapshotScheduler>();
  services.snapshots = scheduler;
  services.maintenanceActions.maintainSnapshots =
      [](const std::optional<std::filesystem::path>& vaultURL) {
        scheduler->scheduleHousekeeping(vaultURL);
      };
}

std::shared_ptr<shell::ScheduledSnapshot> VaultSnapshotScheduler::scheduleLaunchSnapshot(
    const std::optional<std::filesystem::path>& vaultURL) {
  // Null means there is nothing to wait for or cancel.
  if (options_.hasVaultOverride || !vaultURL) return nullptr;
  return std::make_shared<LaunchSnapshotWork>(*vaultURL, *options_.clock, options_.freeSpace);
}

void VaultSnapshotScheduler::scheduleHousekeeping(
    const std::optional<std::filesystem::path>& vaultURL) const {
  if (options_.hasVaultOverride || !vaultURL) return;
  // Carries no token, so a housekeeping run cannot be withdrawn once queued. With a newest
  // snapshot 20 hours old, 72000 s is below the 86400 s minimum and nothing is written, yet
  // `maintain` still prunes.
  VaultSnapshotService::snapshotQueue().submit(
      [vaultURL = *vaultURL, &clock = *options_.clock, freeSpace = options_.freeSpace] {
        VaultSnapshotService::maintain(vaultURL, housekeepingFailureFormat,
                                       housekeepingMinimumInterval, clock, freeSpace);
      });
}

namespace {

using InPlaceRestored =
    kf::Expected<shell::InPlaceRestoreResult, VaultSnapshotService::RestoreProblem>;
using NoteRestored =
    kf::Expected<shell::SingleNoteRestoreOutcome, VaultSnapshotService::RestoreProblem>;

// Runs `job` on the snapshot queue, behind the snapshot work already queued, and waits for it on
// a worker of the shared pool so that the main thread stays free.
template <class Result>
struct QueuedSnapshotJob {
  std::function<Result()> job;
  // Must not be called from the snapshot queue itself: it would wait there for a job that can only
  // start after it returns.
  Result operator()() const {
    // A promise can only be moved, so it is held by a shared pointer, which keeps the lambda
    // copyable and the promise alive until the job has set it.
    auto done = std::make_shared<std::promise<Result>>();
    auto result = done->get_future();
    VaultSnapshotService::snapshotQueue().submit([done, job = job] { done->set_value(job()); });
    return result.get();
  }
};

// Made outside the coroutines: g++ 12 mishandles lambdas in a co_await expression.
QueuedSnapshotJob<InPlaceRestored> inPlaceRestoreJob(
    std::filesystem::path vaultURL, std::filesystem::path zipURL,
    std::shared_ptr<vault::WriteEchoTracker> echoTracker, const kf::Clock& clock,
    VaultSnapshotService::TrashFunction trash, VaultSnapshotService::FreeSpaceProbe freeSpace) {
  return {[vaultURL = std::move(vaultURL), zipURL = std::move(zipURL),
           echoTracker = std::move(echoTracker), &clock, trash = std::move(trash),
           freeSpace = std::move(freeSpace)] {
    // The service is built inside the job, so the vault path is resolved and the clock read when
    // the restore's turn comes, not when it was requested.
    VaultSnapshotService service(vaultURL);
    service.setFreeSpaceProbe(freeSpace);
    return service.restoreInPlace(zipURL, clock.now(), trash, echoTracker);
  }};
}

QueuedSnapshotJob<NoteRestored> noteRestoreJob(std::filesystem::path vaultURL,
                                               std::filesystem::path zipURL,
                                               std::string logicalPath,
                                               std::shared_ptr<vault::WriteEchoTracker> echoTracker,
                                               VaultSnapshotService::TrashFunction trash,
                                               VaultSnapshotService::FreeSpaceProbe freeSpace) {
  return {[vaultURL = std::move(vaultURL), zipURL = std::move(zipURL),
           logicalPath = std::move(logicalPath), echoTracker = std::move(echoTracker),
           trash = std::move(trash), freeSpace = std::move(freeSpace)] {
    VaultSnapshotService service(vaultURL);
    // No test for an empty probe is needed, since the setter falls back to `availableCapacity`.
    service.setFreeSpaceProbe(freeSpace);
    return service.restoreNote(zipURL, logicalPath, trash, echoTracker);
  }};
}

}  // namespace

// The parameters are taken by value so that the coroutine's frame owns them, whatever the caller
// does with its own copies while the restore is pending.
kf::Task<kf::Expected<shell::InPlaceRestoreResult, shell::RestoreFailure>>
VaultSnapshotScheduler::performInPlaceRestore(
    std::filesystem::path vaultURL, std::filesystem::path zipURL,
    std::shared_ptr<vault::WriteEchoTracker> echoTracker) {
  InPlaceRestored restored = co_await kf::onBackground(
      kf::TaskPriority::utility,
      inPlaceRestoreJob(std::move(vaultURL), std::move(zipURL), std::move(echoTracker),
                        *options_.clock, options_.trash, options_.freeSpace));
  // Turns the service's variant of refusal or failed step into the code and text that the shell
  // reports.
  if (!restored) co_return kf::unexpected(VaultSnapshotService::restoreFailure(restored.error()));
  co_return *restored;
}

kf::Task<kf::Expected<shell::SingleNoteRestoreOutcome, shell::RestoreFailure>>
VaultSnapshotScheduler::performNoteRestore(std::filesystem::path vaultURL,
                                           std::filesystem::path zipURL, std::string logicalPath,
                                           std::shared_ptr<vault::WriteEchoTracker> echoTracker) {
  // Takes the same route as the in-place restore, but passes no clock, because `restoreNote` needs
  // no time.
  NoteRestored restored = co_await kf::onBackground(
      kf::TaskPriority::utility,
      noteRestoreJob(std::move(vaultURL), std::move(zipURL), std::move(logicalPath),
                     std::move(echoTracker), options_.trash, options_.freeSpace));
  if (!restored) co_return kf::unexpected(VaultSnapshotService::restoreFailure(restored.error()));
  co_return *restored;
}

}  // namespace kestrow::snapshots
