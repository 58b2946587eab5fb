/*
 * Turns the settings' requests into restores run through a port, and holds the state the section
 * shows. A restore sets the running flag, awaits the port, then stores a message made from the
 * result or the failure; each step emits `changed()`. The application's port keeps no vault of its
 * own: it looks up the delegate, its environment and the vault binding at each call, so it follows
 * whatever is open at that moment.
 */
#include "app/snapshots/SnapshotRestoreSectionModel.h"

#include <utility>

#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/snapshots/SnapshotRestoreTexts.h"
#include "app/vault/VaultManager.h"
#include "platform/base/L10n.h"
#include "platform/base/MainThread.h"

namespace kestrow::snapshots {

namespace {

std::shared_ptr<shell::AppEnvironment> applicationEnvironment() {
  const auto delegate = shell::AppDelegate::shared();
  return delegate ? delegate->environment() : nullptr;
}

std::shared_ptr<shell::VaultLifecycleCoordinator> applicationVaultLifecycle() {
  const auto environment = applicationEnvironment();
  return environment ? environment->vaultLifecycle() : nullptr;
}

// The one failure both restores return when the binding is gone by the time the task runs, even if
// `canRestore` said yes before.
shell::RestoreFailure noVaultBinding() {
  return shell::RestoreFailure{.code = "snapshotStorageUnavailable", .message = "No vault is open"};
}

class ApplicationSnapshotRestore final : public SnapshotRestorePort {
 public:
  [[nodiscard]] std::optional<std::vector<VaultSnapshotInfo>> listSnapshots() const override {
    const auto environment = applicationEnvironment();
    // None means that no vault is open; an empty list means an open vault without snapshots.
    // `loadSnapshots` treats the two differently.
    if (!environment || !environment->vaultManager()) return std::nullopt;
    return VaultSnapshotService(environment->vaultManager()->vaultURL()).listSnapshots();
  }

  [[nodiscard]] bool canRestore() const override { return applicationVaultLifecycle() != nullptr; }

  // The path is taken by value because this is a coroutine: a reference could dangle once the task
  // is suspended.
  kf::Task<kf::Expected<shell::InPlaceRestoreResult, shell::RestoreFailure>> restoreInPlace(
      std::filesystem::path zipURL) override {
    // Held by the task: the binding stays until the restore and its refresh are done.
    const auto coordinator = applicationVaultLifecycle();
    if (!coordinator) co_return kf::unexpected(noVaultBinding());
    co_return co_await coordinator->restoreVaultInPlace(std::move(zipURL));
  }

  kf::Task<kf::Expected<shell::SingleNoteRestoreOutcome, shell::RestoreFailure>> restoreNote(
      std::filesystem::path zipURL, std::string logicalPath) override {
    const auto coordinator = applicationVaultLifecycle();
    if (!coordinator) co_return kf::unexpected(noVaultBinding());
    co_return co_await coordinator->restoreNoteFromSnapshot(std::move(zipURL),
                                                            std::move(logicalPath));
  }
};

}  // namespace

std::shared_ptr<SnapshotRestorePort> applicationSnapshotRestore() {
  return std::make_shared<ApplicationSnapshotRestore>();
}

SnapshotRestoreSectionModel::SnapshotRestoreSectionModel(std::shared_ptr<SnapshotRestorePort> port)
    : port_(std::move(port)) {}

std::optional<kf::Text> SnapshotRestoreSectionModel::statusLine() const {
  // While a restore runs, this hides any stored message.
  if (isRestoring_) return kf::tr("Restoring…", "Snapshot settings: a restore is running");
  return restoreResult_;
}

void SnapshotRestoreSectionModel::loadSnapshots() {
  kf::assertMain();
  auto listed = port_->listSnapshots();
  // Without a vault the list shown so far stays, and nothing is emitted.
  if (!listed) return;
  snapshots_ = std::move(*listed);
  changed_.emit();
}

void SnapshotRestoreSectionModel::requestFullRestore(const VaultSnapshotInfo& snapshot) {
  // Keeps a copy and starts nothing; the restore begins only with `startFullRestore`.
  pendingFullRestore_ = snapshot;
  changed_.emit();
}

void SnapshotRestoreSectionModel::dismissFullRestore() {
  // Closing twice is harmless to listeners: the second call finds nothing pending and emits
  // nothing.
  if (!pendingFullRestore_) return;
  pendingFullRestore_.reset();
  changed_.emit();
}

void SnapshotRestoreSectionModel::openNotePicker(const VaultSnapshotInfo& snapshot) {
  notePickerSnapshot_ = snapshot;
  changed_.emit();
}

void SnapshotRestoreSectionModel::closeNotePicker() {
  if (!notePickerSnapshot_) return;
  notePickerSnapshot_.reset();
  changed_.emit();
}

// Drops the previous message together with setting the flag, so one signal covers both changes and
// an old result cannot reappear as the new one.
void SnapshotRestoreSectionModel::beginRestore() {
  isRestoring_ = true;
  restoreResult_.reset();
  changed_.emit();
}

void SnapshotRestoreSectionModel::finishRestore(kf::Text message) {
  isRestoring_ = false;
  restoreResult_ = std::move(message);
  changed_.emit();
}

void SnapshotRestoreSectionModel::startFullRestore(const VaultSnapshotInfo& snapshot) {
  kf::assertMain();
  // Checked before `beginRestore`, so a missing binding leaves the last message standing and no
  // "Restoring…" behind.
  if (!port_->canRestore()) return;
  beginRestore();
  // Not bound to the model: the restore and the vault's refresh after it always run to the end.
  kf::spawnMain([this, port = port_, alive = std::weak_ptr<bool>(alive_),
                 zipURL = snapshot.zipURL]() -> kf::Task<void> {
    // The task owns its copies of the port and the path. The port must last even if the model
    // goes, and the caller's `snapshot` may be state that is cleared while the restore runs.
    auto result = co_await port->restoreInPlace(zipURL);
    // `this` may be gone after the wait, so no member is touched before this check. Another
    // `co_await` further down would need the check again.
    if (!alive.lock()) co_return;
    // The message is stored first and survives the reload, which replaces only the list.
    finishRestore(result ? fullRestoreMessage(*result) : restoreFailureMessage(result.error()));
    // The safety snapshot the restore took shows at the top.
    loadSnapshots();
  });
}

// Runs like the full restore, with the same check after the wait, but does not read the snapshot
// list again at the end.
void SnapshotRestoreSectionModel::restoreSingleNote(
    const VaultSnapshotService::SnapshotNoteEntry& entry, const VaultSnapshotInfo& snapshot) {
  kf::assertMain();
  if (!port_->canRestore()) return;
  beginRestore();
  kf::spawnMain([this, port = port_, alive = std::weak_ptr<bool>(alive_), zipURL = snapshot.zipURL,
                 logicalPath = entry.logicalPath]() -> kf::Task<void> {
    // The port takes the path by value, so `logicalPath` is still there to name the note in the
    // message.
    auto outcome = co_await port->restoreNote(zipURL, logicalPath);
    if (!alive.lock()) co_return;
    finishRestore(outcome ? singleNoteRestoreMessage(*outcome, logicalPath)
                          : restoreFailureMessage(outcome.error()));
  });
}

}  // namespace kestrow::snapshots
