#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/bridge/AfterFirstPaint.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/MaintenanceManager.h"
#include "app/shell/VaultDependencies.h"
#include "app/shell/VaultLifecycleServices.h"
#include "app/vault/VaultReconciler.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/Observable.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::editor {
class NoteSessionState;
}  // namespace kestrow::editor

namespace kestrow::markup {
class ParseSettings;
}  // namespace kestrow::markup

namespace kestrow::vault {
class DisplayPreferenceStore;
class ExternalDeleteDebouncer;
class LinkPreviewStore;
class FileEventSource;
class FileWatcherV2;
class NoteLinkIndex;
class NoteMetadataStore;
class ParsedNoteCache;
class VaultManager;
class VaultStore;
struct FileWatcherV2Event;
struct VaultConfiguration;
struct MediaStorageConfiguration;
}  // namespace kestrow::vault

namespace kestrow::shell {

class AppEnvironment;

// What opening access to a remembered folder found.
enum class FolderAccess {
  granted,
  // The folder is not there (an unplugged drive): the bookmark stays for a later run.
  missing,
  // The folder is there but cannot be used.
  refused,
};

// Whether `folder` is there and usable as a folder we read and write.
[[nodiscard]] FolderAccess checkFolderAccess(const std::filesystem::path& folder);

// Ties one main window to one vault: decides which folder is the vault, hands it to the
// service container and prepares it (folders, ignored spelling, tutorial note, reconcile,
// search-index rebuild, external media folder, media staging); runs the vault's file watcher
// and turns its events into updates of the note list, caches, editor and session state; holds
// external deletions for a grace window; runs the maintenance loop; wraps snapshot restores.
// Main thread only; owned by its window through a shared_ptr (tasks and the watcher hold it
// weakly).
class VaultLifecycleCoordinator : public std::enable_shared_from_this<VaultLifecycleCoordinator> {
 public:
  static constexpr int64_t currentSearchIndexSchemaVersion = 1;
  static constexpr const char* searchIndexSchemaVersionKey = "spotlightIndexSchemaVersion";
  static constexpr const char* mediaChangedNotification = "com.norv.Kestrow.managedMediaDidChange";

  // Services from other areas; each may be null (its steps are then skipped).
  struct Services {
    std::shared_ptr<NoteSearchIndex> searchIndex;
    std::shared_ptr<VaultSnapshots> snapshots;
    std::shared_ptr<IgnoredSpellingModel> ignoredSpelling;
    std::shared_ptr<VaultThemes> themes;
    // Makes the file-event source of a new watcher (the system's in the program, a fake in
    // tests); without it no watcher is started.
    std::function<std::unique_ptr<vault::FileEventSource>()> makeEventSource;
    // The tutorial resources folder; without it no tutorial is seeded.
    std::optional<std::filesystem::path> tutorialResources;
    // The maintenance loop's pruning, staging and snapshot actions.
    MaintenanceManager::Actions maintenanceActions;
    // Empties the media staging folder of the media folder in force (by default the media
    // area's own clearing).
    std::function<void()> clearMediaStaging;
  };

  // Over `environment` with its vault manager (or `vaultManager` when given).
  [[nodiscard]] static std::shared_ptr<VaultLifecycleCoordinator> create(
      std::shared_ptr<AppEnvironment> environment,
      std::shared_ptr<vault::VaultManager> vaultManager = nullptr, Services services = {});
  // Without a container: the application delegate's when there is one, else a new one over the
  // internal default vault. When that vault cannot be made the error is logged and returned:
  // no stand-in folder is ever bound.
  [[nodiscard]] static kf::Expected<std::shared_ptr<VaultLifecycleCoordinator>, kf::FsError>
  createForWindow(Services services = {});
  ~VaultLifecycleCoordinator();
  VaultLifecycleCoordinator(const VaultLifecycleCoordinator&) = delete;
  VaultLifecycleCoordinator& operator=(const VaultLifecycleCoordinator&) = delete;

  [[nodiscard]] const std::shared_ptr<AppEnvironment>& environment() const { return environment_; }
  [[nodiscard]] const std::shared_ptr<vault::VaultManager>& vaultManager() const {
    return vaultManager_;
  }
  [[nodiscard]] const std::optional<Dependencies>& currentDeps() const { return currentDeps_; }
  // A function answering the folder of the vault bound at the time of the call; none once the
  // coordinator is gone (it is held weakly). Whatever outlives a rebind and stores into or
  // reads from the vault (the editor's media storage, built once per window) asks through it,
  // so a vault moved or switched while the program runs is followed at once.
  [[nodiscard]] std::function<std::optional<std::filesystem::path>()> boundVaultFolder() const;
  [[nodiscard]] vault::FileWatcherV2* fileWatcher() const { return fileWatcher_.get(); }
  [[nodiscard]] vault::ExternalDeleteDebouncer* externalDeleteDebouncer() const {
    return externalDeleteDebouncer_.get();
  }
  [[nodiscard]] MaintenanceManager* maintenanceManager() const { return maintenanceManager_.get(); }
  [[nodiscard]] const std::optional<std::filesystem::path>& heldVaultScope() const {
    return heldVaultScope_;
  }
  [[nodiscard]] const std::optional<std::filesystem::path>& heldMediaScope() const {
    return heldMediaScope_;
  }
  // The external media folder in force for the process (none: the vault's own).
  [[nodiscard]] static std::optional<std::filesystem::path> externalMediaFolderURL();

  // Set by the window before its first bind, so the first-appearance work runs once.
  bool hasLoaded = false;

  // False while the bound vault's folder cannot be listed (renamed away, deleted, its drive
  // unmounted): the note list, pins and metadata keep their state and the window says so.
  kf::Property<bool> vaultAvailable{true};

  // The window's models. The coordinator keeps the session state; the others only while the
  // window keeps them.
  std::weak_ptr<BoundNoteList> noteListVM;
  std::weak_ptr<BoundEditor> editorVM;
  std::weak_ptr<BoundRenderHost> renderHost;
  std::shared_ptr<editor::NoteSessionState> noteSessionState;

  // Reassignable actions (tests replace them).
  std::function<FolderAccess(const std::filesystem::path&)> scopeStart = checkFolderAccess;
  std::function<void(const std::filesystem::path&)> scopeStop = [](const auto&) {};
  std::function<std::optional<vault::VaultConfiguration>()> vaultConfigProvider;
  std::function<std::optional<vault::MediaStorageConfiguration>()> mediaConfigProvider;
  // The launch options and the settings store (the process's by default).
  LaunchConfig launchConfig;
  kf::Defaults* defaults = nullptr;

  // The bundle `attach` published, else one made now from the bound vault and the container.
  [[nodiscard]] Dependencies deps() const;
  Dependencies attach();

  // Binds the vault for the window's first appearance.
  [[nodiscard]] kf::Task<void> bind();
  // Binds again after the user chose another vault folder.
  [[nodiscard]] kf::Task<void> rebind();

  enum class ScopeSlot { vault, media };
  // Opens access to `url` in `slot`, closing a different folder held there first.
  bool holdSecurityScope(const std::filesystem::path& url, ScopeSlot slot);
  void releaseSecurityScope(ScopeSlot slot);
  void applyExternalMediaBookmark();

  void startMaintenance();

  // The file watcher and its events.
  void startFileWatcher();
  void handleWatcherEvents(const std::vector<vault::FileWatcherV2Event>& batch);
  // Applies a file's change to the store and drops its cached parse; the rendered pane, when it
  // shows the note, is rebuilt from the file.
  void resolveExternalFile(const kf::Text& vaultPath, const std::filesystem::path& path);
  // The same without the pane's rebuild; false when the change could not be applied.
  bool reconcileExternalFile(const kf::Text& vaultPath, const std::filesystem::path& path,
                             vault::VaultReconciler::ChangeEvidence evidence =
                                 vault::VaultReconciler::ChangeEvidence::established);
  // The open note's file changed outside: the editor and the rendered pane take it when the
  // editor holds no unsaved typing; otherwise the editor is flagged (the conflict banner).
  void openNoteChangedOutside(const kf::Text& vaultPath, const std::filesystem::path& path,
                              BoundEditor& editor);
  void handleExternalDelete(const kf::Text& vaultPath);
  void applyExternalRename(const kf::Text& oldVaultPath, const kf::Text& newVaultPath,
                           const std::filesystem::path& newPath);
  // Another note's file was moved onto the open note's path after its file went: that note's
  // entry goes, and the open note takes the file as changed outside.
  void moveOntoOpenNote(const kf::Text& oldVaultPath, const kf::Text& openVaultPath,
                        const std::filesystem::path& path, BoundEditor& editor);

  // Rebuilds the search index when it was written under an older schema.
  [[nodiscard]] kf::Task<void> reindexSearchIndexIfNeeded();
  // The same rebuild, started once after an editor page first paints a note (at the latest
  // `searchReindexAtLatestSeconds` on): it parses every note of the vault, which the first
  // frame must not wait for. Nothing when there is no index; the rebuild itself does nothing
  // when the index is current.
  void reindexSearchIndexAfterFirstPaint();
  static constexpr double searchReindexAtLatestSeconds = 10.0;

  // Snapshot restores. The refresh runs after success and failure alike, before the result or
  // the error reaches the caller.
  [[nodiscard]] kf::Task<kf::Expected<InPlaceRestoreResult, RestoreFailure>> restoreVaultInPlace(
      std::filesystem::path zipURL);
  [[nodiscard]] kf::Task<kf::Expected<SingleNoteRestoreOutcome, RestoreFailure>>
  restoreNoteFromSnapshot(std::filesystem::path zipURL, std::string logicalPath);
  void refreshAfterRestore(bool restartWatcher);

 private:
  VaultLifecycleCoordinator(std::shared_ptr<AppEnvironment> environment,
                            std::shared_ptr<vault::VaultManager> vaultManager, Services services);

  [[nodiscard]] kf::Defaults& settings() const;
  [[nodiscard]] std::shared_ptr<vault::VaultManager> managerOver(
      const std::filesystem::path& folder) const;
  // Steps shared by bind and rebind after the vault is chosen; returns the reconcile counts.
  void adoptAndPrepare(std::shared_ptr<vault::VaultManager> manager, bool logReconcile);
  void reconcile(bool log);
  void commitExternalDelete(const kf::Text& vaultPath, const std::shared_ptr<BoundNoteList>& list);
  void cancelPendingDeletion(const kf::Text& vaultPath);
  void restoreSessionStateOfAddedFile(const kf::Text& vaultPath, const std::filesystem::path& path);
  void cancelPendingSnapshot();
  void clearMediaStaging() const;
  std::optional<std::filesystem::path>& slot(ScopeSlot which);

  std::shared_ptr<AppEnvironment> environment_;
  std::shared_ptr<vault::VaultManager> vaultManager_;
  Services services_;
  std::optional<Dependencies> currentDeps_;
  std::unique_ptr<vault::FileWatcherV2> fileWatcher_;
  std::unique_ptr<vault::ExternalDeleteDebouncer> externalDeleteDebouncer_;
  std::shared_ptr<MaintenanceManager> maintenanceManager_;
  std::shared_ptr<ScheduledSnapshot> pendingSnapshotWork_;
  std::optional<std::filesystem::path> heldVaultScope_;
  std::optional<std::filesystem::path> heldMediaScope_;
  // What the last `holdSecurityScope` found.
  FolderAccess lastAccess_ = FolderAccess::granted;
  // The deferred search index rebuild: its wait for the first paint, and the rebuild.
  std::optional<editor::AfterFirstPaint> reindexAfterPaint_;
  kf::TaskHandle reindexTask_;
  kf::Logger logger_{"VaultLifecycle"};
};

}  // namespace kestrow::shell
