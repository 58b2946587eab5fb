#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "app/shell/VaultLifecycleServices.h"
#include "app/snapshots/VaultSnapshotMetadata.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::snapshots {

// What the snapshot settings need of the application: the open vault's snapshots and its
// vault binding, which runs restores (flushing the editor first and refreshing the vault
// afterwards). Main thread.
class SnapshotRestorePort {
 public:
  virtual ~SnapshotRestorePort() = default;
  // The open vault's snapshots, newest first; none when no vault is open.
  [[nodiscard]] virtual std::optional<std::vector<VaultSnapshotInfo>> listSnapshots() const = 0;
  // Whether a vault binding is there to run a restore now.
  [[nodiscard]] virtual bool canRestore() const = 0;
  [[nodiscard]] virtual kf::Task<kf::Expected<shell::InPlaceRestoreResult, shell::RestoreFailure>>
  restoreInPlace(std::filesystem::path zipURL) = 0;
  [[nodiscard]] virtual kf::Task<
      kf::Expected<shell::SingleNoteRestoreOutcome, shell::RestoreFailure>>
  restoreNote(std::filesystem::path zipURL, std::string logicalPath) = 0;
};

// The port over the application's container (the delegate's environment): its vault manager's
// folder and the vault binding of the window registered last. Whatever is missing makes the
// operation that needs it do nothing.
[[nodiscard]] std::shared_ptr<SnapshotRestorePort> applicationSnapshotRestore();

// The state of the snapshot settings: the vault's snapshots, the restore in progress and the
// message of the last one, the full restore awaiting confirmation and the snapshot whose note
// picker is open. It writes nothing itself: restores run through the port. A restore started
// here finishes (and the vault is refreshed) even when the model goes first; only its message
// is then dropped. Main thread.
class SnapshotRestoreSectionModel {
 public:
  explicit SnapshotRestoreSectionModel(std::shared_ptr<SnapshotRestorePort> port);
  SnapshotRestoreSectionModel(const SnapshotRestoreSectionModel&) = delete;
  SnapshotRestoreSectionModel& operator=(const SnapshotRestoreSectionModel&) = delete;

  [[nodiscard]] const std::vector<VaultSnapshotInfo>& snapshots() const { return snapshots_; }
  [[nodiscard]] bool isRestoring() const { return isRestoring_; }
  [[nodiscard]] const std::optional<kf::Text>& restoreResult() const { return restoreResult_; }
  [[nodiscard]] const std::optional<VaultSnapshotInfo>& pendingFullRestore() const {
    return pendingFullRestore_;
  }
  [[nodiscard]] const std::optional<VaultSnapshotInfo>& notePickerSnapshot() const {
    return notePickerSnapshot_;
  }
  // "Restoring…" while a restore runs, else the last message; none before the first restore.
  [[nodiscard]] std::optional<kf::Text> statusLine() const;

  // Reads the list again (each time the section comes on screen, and after a full restore).
  void loadSnapshots();
  // "Restore…": the confirmation for `snapshot`; cleared however the alert closes.
  void requestFullRestore(const VaultSnapshotInfo& snapshot);
  void dismissFullRestore();
  // "Restore Note…": the picker for `snapshot`; cleared when it closes.
  void openNotePicker(const VaultSnapshotInfo& snapshot);
  void closeNotePicker();

  // The alert's "Restore": the whole vault back to `snapshot`.
  void startFullRestore(const VaultSnapshotInfo& snapshot);
  // The picker's choice: one note back from `snapshot`.
  void restoreSingleNote(const VaultSnapshotService::SnapshotNoteEntry& entry,
                         const VaultSnapshotInfo& snapshot);

  // Emitted after every change of the state above.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  void beginRestore();
  void finishRestore(kf::Text message);

  std::shared_ptr<SnapshotRestorePort> port_;
  std::vector<VaultSnapshotInfo> snapshots_;
  bool isRestoring_ = false;
  std::optional<kf::Text> restoreResult_;
  std::optional<VaultSnapshotInfo> pendingFullRestore_;
  std::optional<VaultSnapshotInfo> notePickerSnapshot_;
  sigc::signal<void()> changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::snapshots
