#include "app/shell/VaultLifecycleCoordinator.h"

#include <algorithm>
#include <utility>

#include <unistd.h>

#include "app/editor/NoteSessionState.h"
#include "app/media/MediaFileIdentity.h"
#include "app/media/MediaFiles.h"
#include "app/rename/NoteRenameService.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/AppSettings.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/ExternalDeleteDebouncer.h"
#include "app/vault/FileEventSource.h"
#include "app/vault/FileWatcherV2.h"
#include "app/vault/MediaStorageConfiguration.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/TutorialNoteSeeder.h"
#include "app/vault/VaultConfiguration.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultReconciler.h"
#include "app/vault/VaultStateStore.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Sha256.h"
#include "platform/base/TextCompare.h"

namespace kestrow::shell {
namespace {

constexpr size_t contentHashPrefix = 4096;
constexpr std::string_view searchIdentifierPrefix = "note:";

// The 4-KB content hash: SHA-256 of at most the first 4096 bytes.
std::string contentHash4kb(std::string_view bytes) {
  return kf::sha256(bytes.substr(0, std::min(bytes.size(), contentHashPrefix)));
}

// A vault path split at its last "/" into folder (none without one) and title, both NFC.
struct SplitPath {
  std::optional<kf::Text> folder;
  kf::Text title;
};
SplitPath splitRelativePath(const kf::Text& vaultPath) {
  const kf::Text path = kf::nfc(vaultPath);
  const auto slash = path.rfind(u'/');
  if (slash == kf::Text::npos) return {.folder = std::nullopt, .title = path};
  return {.folder = path.substr(0, slash), .title = path.substr(slash + 1)};
}

// The debouncer and the session state key vault paths by their UTF-8 NFC spelling, so that
// composed and decomposed spellings of one path are the same key.
std::string pathKey(const kf::Text& vaultPath) { return kf::toUtf8(kf::nfc(vaultPath)); }

}  // namespace

FolderAccess checkFolderAccess(const std::filesystem::path& folder) {
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  if (status.type() == std::filesystem::file_type::not_found) return FolderAccess::missing;
  if (error || status.type() != std::filesystem::file_type::directory) return FolderAccess::refused;
  return ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0 ? FolderAccess::granted
                                                           : FolderAccess::refused;
}

std::shared_ptr<VaultLifecycleCoordinator> VaultLifecycleCoordinator::create(
    std::shared_ptr<AppEnvironment> environment, std::shared_ptr<vault::VaultManager> vaultManager,
    Services services) {
  if (!vaultManager) vaultManager = environment->vaultManager();
  return std::shared_ptr<VaultLifecycleCoordinator>(new VaultLifecycleCoordinator(
      std::move(environment), std::move(vaultManager), std::move(services)));
}

kf::Expected<std::shared_ptr<VaultLifecycleCoordinator>, kf::FsError>
VaultLifecycleCoordinator::createForWindow(Services services) {
  if (const auto delegate = AppDelegate::shared(); delegate && delegate->environment()) {
    return create(delegate->environment(), nullptr, std::move(services));
  }
  auto made = vault::VaultManager::makeDefault();
  if (!made) {
    kf::Logger("VaultLifecycle")
        .error("Failed to construct internal default vault: {}", made.error().message);
    return kf::unexpected(made.error());
  }
  std::shared_ptr<vault::VaultManager> manager = std::move(*made);
  auto environment =
      AppEnvironment::create(manager, markup::storedPrefixMapping(appUserDefaults()));
  return create(std::move(environment), std::move(manager), std::move(services));
}

VaultLifecycleCoordinator::VaultLifecycleCoordinator(
    std::shared_ptr<AppEnvironment> environment, std::shared_ptr<vault::VaultManager> vaultManager,
    Services services)
    : launchConfig(LaunchConfig::current()),
      environment_(std::move(environment)),
      vaultManager_(std::move(vaultManager)),
      services_(std::move(services)) {
  kf::assertMain();
  vaultConfigProvider = [this] { return vault::VaultConfiguration::load(settings()); };
  mediaConfigProvider = [this] { return vault::MediaStorageConfiguration::load(settings()); };
}

VaultLifecycleCoordinator::~VaultLifecycleCoordinator() {
  cancelPendingSnapshot();
  // Stop the watcher before the debouncer its events reach.
  fileWatcher_.reset();
  releaseSecurityScope(ScopeSlot::media);
  releaseSecurityScope(ScopeSlot::vault);
}

std::optional<std::filesystem::path> VaultLifecycleCoordinator::externalMediaFolderURL() {
  return media::externalMediaRoot();
}

kf::Defaults& VaultLifecycleCoordinator::settings() const {
  return defaults ? *defaults : appUserDefaults();
}

Dependencies VaultLifecycleCoordinator::deps() const {
  if (currentDeps_) return *currentDeps_;
  return Dependencies{
      .vaultManager = vaultManager_,
      .vaultStore = &environment_->vaultStore(),
      .parsedNoteCache = environment_->parsedNoteCache(),
      .displayPreferenceStore = &environment_->displayPreferenceStore(),
      .linkPreviewStore = &environment_->linkPreviewStore(),
      .noteMetadataStore = &environment_->noteMetadataStore(),
      .parseSettings = &environment_->parseSettings(),
      .noteLinkIndex = environment_->noteLinkIndex(),
      .searchIndex = services_.searchIndex,
  };
}

std::function<std::optional<std::filesystem::path>()> VaultLifecycleCoordinator::boundVaultFolder()
    const {
  return [weak = weak_from_this()]() -> std::optional<std::filesystem::path> {
    const auto coordinator = weak.lock();
    if (!coordinator || !coordinator->vaultManager_) return std::nullopt;
    return coordinator->vaultManager_->vaultURL();
  };
}

Dependencies VaultLifecycleCoordinator::attach() {
  currentDeps_.reset();
  currentDeps_ = deps();
  return *currentDeps_;
}

std::shared_ptr<vault::VaultManager> VaultLifecycleCoordinator::managerOver(
    const std::filesystem::path& folder) const {
  auto manager =
      std::make_shared<vault::VaultManager>(folder, std::make_shared<vault::WriteEchoTracker>());
  // A folder that cannot be completed still binds; its notes are what it holds.
  (void)manager->ensureFolders();
  return manager;
}

kf::Task<void> VaultLifecycleCoordinator::bind() {
  kf::assertMain();
  const auto self = shared_from_this();
  std::shared_ptr<vault::VaultManager> chosen = vaultManager_;
  if (!launchConfig.hasVaultOverride()) {
    if (const auto configuration = vaultConfigProvider()) {
      holdSecurityScope(configuration->resolvedURL, ScopeSlot::vault);
      switch (lastAccess_) {
        case FolderAccess::granted:
          chosen = managerOver(configuration->resolvedURL);
          break;
        case FolderAccess::missing:
          // An unplugged drive: the bookmark stays for the run that finds the folder again.
          logger_.notice(
              "Vault folder '{}' is not available; the internal default vault serves this run",
              configuration->resolvedURL.string());
          break;
        case FolderAccess::refused:
          logger_.error("Failed to access vault bookmark; falling back to internal default");
          settings().remove(std::string(vault::VaultConfiguration::defaultsKey));
          break;
      }
    }
  }
  adoptAndPrepare(std::move(chosen), /*logReconcile=*/true);
  reindexSearchIndexAfterFirstPaint();
  applyExternalMediaBookmark();
  clearMediaStaging();
  co_return;
}

kf::Task<void> VaultLifecycleCoordinator::rebind() {
  kf::assertMain();
  const auto self = shared_from_this();
  fileWatcher_.reset();
  cancelPendingSnapshot();
  std::shared_ptr<vault::VaultManager> chosen;
  const auto configuration = vaultConfigProvider();
  if (configuration && holdSecurityScope(configuration->resolvedURL, ScopeSlot::vault)) {
    chosen = managerOver(configuration->resolvedURL);
  } else {
    releaseSecurityScope(ScopeSlot::vault);
    if (auto made = vault::VaultManager::makeDefault()) {
      chosen = std::move(*made);
    } else {
      logger_.error(
          "Failed to construct internal default vault on reinit; reusing existing instance");
      chosen = vaultManager_;
    }
  }
  adoptAndPrepare(std::move(chosen), /*logReconcile=*/false);
  clearMediaStaging();
  co_return;
}

void VaultLifecycleCoordinator::adoptAndPrepare(std::shared_ptr<vault::VaultManager> manager,
                                                bool logReconcile) {
  vaultManager_ = std::move(manager);
  environment_->adoptVaultManager(vaultManager_);
  // Exports read local files only from inside the bound vault and the media folders.
  media::setActiveVaultFolder(vaultManager_->vaultURL());
  if (services_.ignoredSpelling) {
    services_.ignoredSpelling->adoptStore(&vaultManager_->spellingIgnoreStore());
  }
  if (services_.tutorialResources) {
    const vault::TutorialNoteSeeder::SeedConditions conditions{
        .seedTutorial = launchConfig.seedTutorial,
        .isBackground = launchConfig.isBackground,
        .hasVaultOverride = launchConfig.hasVaultOverride(),
    };
    (void)vault::TutorialNoteSeeder::seedIfNeeded(
        *vaultManager_, conditions, *services_.tutorialResources,
        vault::TutorialNoteSeeder::localizedVariant(
            vault::TutorialNoteSeeder::preferredLanguages()));
  }
  reconcile(logReconcile);
}

void VaultLifecycleCoordinator::reconcile(bool log) {
  vault::VaultReconcilerHooks hooks;
  if (const auto index = services_.searchIndex) {
    hooks.deindex = [index](const std::string& identifier) {
      std::string_view path = identifier;
      if (path.starts_with(searchIdentifierPrefix))
        path.remove_prefix(searchIdentifierPrefix.size());
      index->removeNote(kf::toUtf16(path));
    };
  }
  vault::VaultReconciler reconciler(*vaultManager_, environment_->vaultStore(),
                                    environment_->parsedNoteCache().get(), std::move(hooks));
  const auto counts = reconciler.reconcile();
  if (!counts) {
    // Not an empty vault: every note, pin and metadata entry stays until the folder is back.
    logger_.error("Vault folder cannot be listed; its notes are kept: {}", counts.error().message);
    vaultAvailable.set(false);
    return;
  }
  vaultAvailable.set(true);
  if (log) {
    logger_.info("Vault reconciled: +{} ~{} -{}", counts->added, counts->updated, counts->removed);
  }
}

std::optional<std::filesystem::path>& VaultLifecycleCoordinator::slot(ScopeSlot which) {
  return which == ScopeSlot::vault ? heldVaultScope_ : heldMediaScope_;
}

bool VaultLifecycleCoordinator::holdSecurityScope(const std::filesystem::path& url,
                                                  ScopeSlot which) {
  auto& held = slot(which);
  if (held && *held != url && scopeStop) scopeStop(*held);
  lastAccess_ = scopeStart ? scopeStart(url) : FolderAccess::granted;
  const bool granted = lastAccess_ == FolderAccess::granted;
  if (granted) {
    held = url;
  } else {
    held.reset();
  }
  return granted;
}

void VaultLifecycleCoordinator::releaseSecurityScope(ScopeSlot which) {
  auto& held = slot(which);
  if (!held) return;
  if (scopeStop) scopeStop(*held);
  held.reset();
}

void VaultLifecycleCoordinator::applyExternalMediaBookmark() {
  const auto configuration = mediaConfigProvider();
  if (!configuration) {
    releaseSecurityScope(ScopeSlot::media);
    media::setExternalMediaRoot(std::nullopt);
    return;
  }
  if (holdSecurityScope(configuration->resolvedURL, ScopeSlot::media)) {
    media::setExternalMediaRoot(configuration->resolvedURL);
    return;
  }
  media::setExternalMediaRoot(std::nullopt);
  if (lastAccess_ == FolderAccess::missing) {
    logger_.notice(
        "External media folder '{}' is not available; the vault's media folder serves "
        "this run",
        configuration->resolvedURL.string());
    return;
  }
  logger_.error("Failed to access external media bookmark");
  settings().remove(std::string(vault::MediaStorageConfiguration::defaultsKey));
}

void VaultLifecycleCoordinator::clearMediaStaging() const {
  if (services_.clearMediaStaging) {
    services_.clearMediaStaging();
  } else {
    // No vault folder: the media folder in force (the external one when set) is emptied.
    media::clearMediaStagingDirectory(std::nullopt);
  }
}

void VaultLifecycleCoordinator::cancelPendingSnapshot() {
  if (pendingSnapshotWork_) pendingSnapshotWork_->cancel();
  pendingSnapshotWork_.reset();
}

void VaultLifecycleCoordinator::startMaintenance() {
  maintenanceManager_ = MaintenanceManager::make(vaultManager_, services_.maintenanceActions);
  maintenanceManager_->start();
  // The loop's first pass comes an hour from now; previews that expired meanwhile go at once.
  if (services_.maintenanceActions.purgeLinkPreviews) {
    services_.maintenanceActions.purgeLinkPreviews();
  }
  cancelPendingSnapshot();
  if (services_.snapshots) {
    pendingSnapshotWork_ = services_.snapshots->scheduleLaunchSnapshot(vaultManager_->vaultURL());
  }
}

// --- The file watcher and its events ---

void VaultLifecycleCoordinator::startFileWatcher() {
  kf::assertMain();
  const auto list = noteListVM.lock();
  if (!list) {
    logger_.error("startFileWatcher called before bind(...) — watcher not started");
    return;
  }
  if (services_.themes) {
    services_.themes->setUserThemesDirectory(vaultManager_->vaultURL() / ".kestrow" / "themes");
    services_.themes->reload(/*force=*/true);
  }
  std::unique_ptr<vault::FileWatcherV2> watcher;
  if (services_.makeEventSource) {
    watcher = std::make_unique<vault::FileWatcherV2>(
        vaultManager_->vaultURL(), vaultManager_->echoTracker(),
        std::make_shared<vault::VaultStateStore>(vaultManager_->vaultURL()),
        services_.makeEventSource());
  }
  // None of the old watcher's pending deletions is ever committed.
  if (externalDeleteDebouncer_) externalDeleteDebouncer_->cancelAll();
  externalDeleteDebouncer_ = std::make_unique<vault::ExternalDeleteDebouncer>(
      [weak = weak_from_this(), list](const std::string& path) {
        if (const auto self = weak.lock()) self->commitExternalDelete(kf::toUtf16(path), list);
      });
  if (watcher) {
    watcher->onEvents = [weak = weak_from_this()](const auto& batch) {
      if (const auto self = weak.lock()) self->handleWatcherEvents(batch);
    };
    // Identities made from now on tell the changed file's caches apart from the old ones.
    watcher->bumpMediaGeneration = [](const std::string& path) {
      media::MediaExternalGenerationStore::shared().bump(path);
    };
    watcher->start();
  }
  // The previous watcher, if any, goes now and its event stream with it.
  fileWatcher_ = std::move(watcher);
}

void VaultLifecycleCoordinator::handleWatcherEvents(
    const std::vector<vault::FileWatcherV2Event>& batch) {
  kf::assertMain();
  const auto self = shared_from_this();
  const auto editor = editorVM.lock();
  const auto list = noteListVM.lock();
  if (!editor || !list) return;
  using Kind = vault::FileWatcherV2Event::Kind;
  bool themesChanged = false;
  const auto isOpenNote = [&](const kf::Text& vaultPath) {
    const auto selected = list->selectedVaultPath();
    return selected && kf::nfc(*selected) == vaultPath;
  };
  for (const auto& event : batch) {
    const kf::Text vaultPath = kf::nfc(kf::toUtf16(event.vaultPath));
    switch (event.kind) {
      case Kind::added:
        cancelPendingDeletion(vaultPath);
        // The open note's file deleted and made again (a checkout, a restore from a backup)
        // while the editor kept the note: a new version of it, as a write in place is.
        if (isOpenNote(vaultPath)) {
          openNoteChangedOutside(vaultPath, event.path, *editor);
        } else {
          resolveExternalFile(vaultPath, event.path);
        }
        restoreSessionStateOfAddedFile(vaultPath, event.path);
        break;
      case Kind::modified:
        if (isOpenNote(vaultPath)) {
          openNoteChangedOutside(vaultPath, event.path, *editor);
        } else if (event.onlyDatesMoved) {
          // A touch keeps the note's dates (and its place in the list); no pane shows it.
          (void)reconcileExternalFile(vaultPath, event.path,
                                      vault::VaultReconciler::ChangeEvidence::datesMoved);
        } else {
          resolveExternalFile(vaultPath, event.path);
        }
        break;
      case Kind::deleted:
        handleExternalDelete(vaultPath);
        break;
      case Kind::renamed: {
        const kf::Text oldVaultPath = kf::nfc(kf::toUtf16(event.oldVaultPath));
        // Another file moved onto the open note's deleted one: the note open stays, with the
        // moved file's text as its new version.
        if (isOpenNote(vaultPath) && !isOpenNote(oldVaultPath)) {
          moveOntoOpenNote(oldVaultPath, vaultPath, event.path, *editor);
        } else {
          applyExternalRename(oldVaultPath, vaultPath, event.path);
        }
        break;
      }
      case Kind::themesChanged:
        themesChanged = true;
        break;
      case Kind::mediaChanged:
        kf::NotificationCenter::shared().post(mediaChangedNotification,
                                              kf::PlistDictionary{{"path", event.path}});
        if (const auto host = renderHost.lock()) host->mediaChanged(event.path);
        break;
      case Kind::conflictDetected:
        if (event.group) {
          logger_.error("Vault conflict detected for '{}': {} copies", event.group->baseName,
                        event.group->conflicts.size());
        }
        break;
      case Kind::settingsChanged:
        if (const auto host = renderHost.lock()) {
          host->setVaultSettings(vaultManager_->loadSettings());
          host->reloadActiveFromParsedNote();
        }
        break;
      case Kind::pinsChanged:
        list->reloadPins();
        break;
      case Kind::spellingIgnoreChanged:
        if (services_.ignoredSpelling && services_.ignoredSpelling->hasStore()) {
          services_.ignoredSpelling->reloadFromStore();
        }
        break;
      case Kind::requiresFullRescan:
        reconcile(/*log=*/false);
        break;
      case Kind::vaultUnavailable:
        // Deletions seen just before the folder went are no deletions of notes.
        if (externalDeleteDebouncer_) externalDeleteDebouncer_->cancelAll();
        // No note is written into whatever stands at the vault's path until it is the vault
        // again (an empty folder made in its place stays no vault).
        vaultManager_->setVaultFolderHeldUnavailable(true);
        vaultAvailable.set(false);
        break;
      case Kind::vaultAvailable:
        vaultManager_->setVaultFolderHeldUnavailable(false);
        // A folder made again from its notes alone (a sync client's download) gets its state
        // and media folders back; a folder gone again meanwhile is not made here.
        if (vaultManager_->isVaultFolderPresent()) {
          if (auto ensured = vaultManager_->ensureFolders(); !ensured) {
            logger_.error("Vault folders could not be made again: {}", ensured.error().message);
          }
        }
        vaultAvailable.set(true);
        break;
    }
  }
  if (themesChanged && services_.themes) {
    services_.themes->reload(/*force=*/false);
    services_.themes->applyAppearance();
  }
}

void VaultLifecycleCoordinator::cancelPendingDeletion(const kf::Text& vaultPath) {
  if (externalDeleteDebouncer_) externalDeleteDebouncer_->cancel(pathKey(vaultPath));
}

void VaultLifecycleCoordinator::resolveExternalFile(const kf::Text& vaultPath,
                                                    const std::filesystem::path& path) {
  if (!reconcileExternalFile(vaultPath, path)) return;
  if (const auto host = renderHost.lock()) {
    const auto active = host->activeVaultPath();
    if (active && kf::nfc(*active) == kf::nfc(vaultPath)) {
      // The file is read on a later turn; a read that fails then (the file gone again, or
      // unreadable) is logged, and the pane keeps what it shows.
      kf::spawnMain([weak = renderHost]() -> kf::Task<void> {
        if (const auto alive = weak.lock()) co_await alive->reloadActiveFromVaultNow();
      });
    }
  }
}

bool VaultLifecycleCoordinator::reconcileExternalFile(
    const kf::Text& vaultPath, const std::filesystem::path& path,
    vault::VaultReconciler::ChangeEvidence evidence) {
  const auto split = splitRelativePath(vaultPath);
  vault::VaultReconcilerHooks hooks;
  vault::VaultReconciler reconciler(*vaultManager_, environment_->vaultStore(),
                                    environment_->parsedNoteCache().get(), std::move(hooks));
  // The watcher saw the file change: the change is applied and its cached parse dropped even
  // when it lies past the first 4 KB or within the echo window, so no stale parse survives.
  const auto resolved = reconciler.resolve(split.title, split.folder, path, evidence);
  if (!resolved) {
    logger_.error("External resolve error: {}", resolved.error().message);
    return false;
  }
  return true;
}

void VaultLifecycleCoordinator::openNoteChangedOutside(const kf::Text& vaultPath,
                                                       const std::filesystem::path& path,
                                                       BoundEditor& editor) {
  // The editor's own write, reported because its event came after the watcher's echo window (a
  // stalled main loop, a slow disk): nothing changed outside, and the echo it is changes nothing.
  // Taking it for an outside change would stop the saves behind the banner.
  if (auto onDisk = kf::CoordinatedFileIO::readString(path);
      onDisk && editor.isOwnFileVersion(kf::SharedText(std::move(*onDisk)))) {
    return;
  }
  if (editor.hasUnsavedChanges()) {
    // The user's typing and the other program's version both stay: the banner lets the user
    // choose, and dismissing it keeps the outside version as a conflict copy.
    editor.setExternallyModified(true);
    return;
  }
  // The editor's sync of the reloaded text rebuilds the rendered pane with the note resolved
  // whole (moves and write-tos placed). A rebuild of the pane from the file's parse besides it
  // would land after that sync and show the rows without them.
  (void)reconcileExternalFile(vaultPath, path);
  editor.reloadOpenNoteFromDisk();
}

void VaultLifecycleCoordinator::restoreSessionStateOfAddedFile(const kf::Text& vaultPath,
                                                               const std::filesystem::path& path) {
  const auto bytes = kf::readFile(path);
  if (!bytes || !noteSessionState) return;
  const std::string key = pathKey(vaultPath);
  if (const auto tombstone = noteSessionState->takeTombstone(contentHash4kb(*bytes))) {
    noteSessionState->restoreTombstone(*tombstone, key);
  }
  noteSessionState->touchRecency(key);
}

void VaultLifecycleCoordinator::handleExternalDelete(const kf::Text& vaultPath) {
  const auto& byPath = environment_->vaultStore().byPath();
  const auto found = byPath.find(kf::nfc(vaultPath));
  if (found == byPath.end()) return;
  std::optional<std::string> hash = found->second.contentHash4kb;
  if (!hash) {
    const auto split = splitRelativePath(vaultPath);
    if (const auto text =
            kf::CoordinatedFileIO::readString(vaultManager_->fileURL(split.title, split.folder))) {
      hash = contentHash4kb(kf::toUtf8(*text));
    }
  }
  if (hash && noteSessionState) noteSessionState->recordDeletion(pathKey(vaultPath), *hash);
  if (externalDeleteDebouncer_) externalDeleteDebouncer_->schedule(pathKey(vaultPath));
}

void VaultLifecycleCoordinator::applyExternalRename(const kf::Text& oldVaultPath,
                                                    const kf::Text& newVaultPath,
                                                    const std::filesystem::path& newPath) {
  cancelPendingDeletion(oldVaultPath);
  cancelPendingDeletion(newVaultPath);
  environment_->vaultStore().renameNote(kf::nfc(oldVaultPath), kf::nfc(newVaultPath));
  environment_->parsedNoteCache()->remove(kf::nfc(oldVaultPath));
  environment_->displayPreferenceStore().renameEntry(kf::nfc(oldVaultPath), kf::nfc(newVaultPath));
  // The windows' models (editor, session state, rendered pane) follow; links are not rewritten:
  // the other program renamed the file, not the user here.
  environment_->noteRenameService()->notifyParticipants(kf::nfc(oldVaultPath),
                                                        kf::nfc(newVaultPath));
  resolveExternalFile(newVaultPath, newPath);
}

void VaultLifecycleCoordinator::moveOntoOpenNote(const kf::Text& oldVaultPath,
                                                 const kf::Text& openVaultPath,
                                                 const std::filesystem::path& path,
                                                 BoundEditor& editor) {
  cancelPendingDeletion(oldVaultPath);
  cancelPendingDeletion(openVaultPath);
  // The moved file's own entry goes: its text is the open note's now.
  commitExternalDelete(oldVaultPath, nullptr);
  openNoteChangedOutside(openVaultPath, path, editor);
}

void VaultLifecycleCoordinator::commitExternalDelete(const kf::Text& vaultPath,
                                                     const std::shared_ptr<BoundNoteList>& list) {
  const kf::Text path = kf::nfc(vaultPath);
  if (const auto selected = list ? list->selectedVaultPath() : std::nullopt;
      selected && kf::nfc(*selected) == path) {
    list->setSelectedVaultPath(std::nullopt);
  }
  environment_->vaultStore().remove(path);
  environment_->parsedNoteCache()->remove(path);
  if (services_.searchIndex) services_.searchIndex->removeNote(path);
}

// --- Search index at bind ---

kf::Task<void> VaultLifecycleCoordinator::reindexSearchIndexIfNeeded() {
  const auto self = shared_from_this();
  if (settings().integerForKey(searchIndexSchemaVersionKey) >= currentSearchIndexSchemaVersion) {
    co_return;
  }
  // Without an index there is nothing to rebuild; the version stays so a later binding with an
  // index does it.
  const auto index = services_.searchIndex;
  if (!index) co_return;
  const std::vector<vault::NoteRef> notes = environment_->vaultStore().notes().get();
  const auto cache = environment_->parsedNoteCache();
  std::vector<NoteSearchIndex::Entry> entries;
  for (const auto& note : notes) {
    // The items only: the open note's entry then hands them on without building its tree.
    auto reading = cache->processedItems(note.vaultPath);
    const auto items = co_await std::move(reading);
    if (!items) {
      logger_.error("Desktop search reindex skipped '{}': {}", kf::toUtf8(note.vaultPath),
                    items.error().message);
      continue;
    }
    entries.push_back({.vaultPath = note.vaultPath, .processedItems = *items});
  }
  const auto count = entries.size();
  const auto written = co_await index->reindexAll(std::move(entries));
  if (!written) {
    logger_.error("Desktop search reindex failed: {}", written.error());
    co_return;
  }
  settings().set(searchIndexSchemaVersionKey, currentSearchIndexSchemaVersion);
  logger_.info("Desktop search reindex completed: {} note(s) at schema v{}", count,
               currentSearchIndexSchemaVersion);
}

void VaultLifecycleCoordinator::reindexSearchIndexAfterFirstPaint() {
  // Whether the index is current is asked when the rebuild runs.
  if (!services_.searchIndex) return;
  reindexAfterPaint_.emplace(0.0, searchReindexAtLatestSeconds, [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self || self->reindexTask_) return;
    self->reindexTask_ = kf::spawnMain(weak, [raw = self.get()]() -> kf::Task<void> {
      co_await raw->reindexSearchIndexIfNeeded();
    });
  });
}

// --- Snapshot restore ---

kf::Task<kf::Expected<InPlaceRestoreResult, RestoreFailure>>
VaultLifecycleCoordinator::restoreVaultInPlace(std::filesystem::path zipURL) {
  kf::assertMain();
  const auto self = shared_from_this();
  const std::string name = zipURL.filename().string();
  logger_.notice("in-place restore requested [{}]", kf::pub(name));
  if (const auto editor = editorVM.lock()) editor->flushPendingChanges();
  fileWatcher_.reset();
  if (externalDeleteDebouncer_) externalDeleteDebouncer_->cancelAll();
  cancelPendingSnapshot();
  kf::Expected<InPlaceRestoreResult, RestoreFailure> result = kf::unexpected(RestoreFailure{
      .code = "snapshotStorageUnavailable", .message = "No snapshot service is available"});
  if (services_.snapshots) {
    result = co_await services_.snapshots->performInPlaceRestore(
        vaultManager_->vaultURL(), std::move(zipURL), vaultManager_->echoTracker());
  }
  if (!result)
    logger_.error("in-place restore [{}] failed: {}", kf::pub(name), result.error().message);
  refreshAfterRestore(/*restartWatcher=*/true);
  co_return result;
}

kf::Task<kf::Expected<SingleNoteRestoreOutcome, RestoreFailure>>
VaultLifecycleCoordinator::restoreNoteFromSnapshot(std::filesystem::path zipURL,
                                                   std::string logicalPath) {
  kf::assertMain();
  const auto self = shared_from_this();
  const std::string name = zipURL.filename().string();
  if (const auto editor = editorVM.lock()) editor->flushPendingChanges();
  kf::Expected<SingleNoteRestoreOutcome, RestoreFailure> result = kf::unexpected(RestoreFailure{
      .code = "snapshotStorageUnavailable", .message = "No snapshot service is available"});
  if (services_.snapshots) {
    result = co_await services_.snapshots->performNoteRestore(
        vaultManager_->vaultURL(), std::move(zipURL), logicalPath, vaultManager_->echoTracker());
  }
  if (!result) {
    logger_.error("note restore [{} → '{}'] failed: {}", kf::pub(name), kf::pub(logicalPath),
                  result.error().message);
  }
  refreshAfterRestore(/*restartWatcher=*/false);
  co_return result;
}

void VaultLifecycleCoordinator::refreshAfterRestore(bool restartWatcher) {
  kf::assertMain();
  environment_->parsedNoteCache()->invalidateAll();
  reconcile(/*log=*/false);
  if (const auto list = noteListVM.lock()) {
    if (const auto selected = list->selectedVaultPath()) {
      const auto& byPath = environment_->vaultStore().byPath();
      if (!byPath.contains(kf::nfc(*selected))) {
        list->setSelectedVaultPath(std::nullopt);
        if (services_.searchIndex) services_.searchIndex->removeNote(*selected);
        // The restore trashed the open note: left in the editor, the next keystroke would
        // write it back. The window goes on as after deleting its note: the first note left,
        // or a new one.
        list->selectFirstNoteOrCreate();
      } else if (const auto editor = editorVM.lock()) {
        editor->reloadOpenNoteFromDisk();
      }
    }
  }
  if (restartWatcher) startFileWatcher();
}

}  // namespace kestrow::shell
