#include "app/shell/AppEnvironment.h"

#include <algorithm>
#include <utility>

#include "app/automation/NoteAutomationService.h"
#include "app/capture/QuickCaptureService.h"
#include "app/editor/Note.h"
#include "app/editor/NoteSessionState.h"
#include "app/rename/NoteRenameService.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/ParsedNoteLoader.h"
#include "app/shell/VaultLifecycleServices.h"
#include "app/switcher/NoteAliasIndex.h"
#include "app/switcher/NoteMRUStore.h"
#include "app/sync/ColdLoadEngine.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/LinkPreviewStore.h"
#include "app/vault/NoteLinkIndex.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/ParseSettings.h"
#include "core/math/FormulaClock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::shell {

namespace {

// The rename service's pending link rewrite as the quit flush and the vault switch run it.
class RenamePropagationFlush final : public PendingRenameFlushing {
 public:
  explicit RenamePropagationFlush(std::weak_ptr<rename::NoteRenameService> service)
      : service_(std::move(service)) {}
  void flushPendingPropagation() override {
    if (const auto service = service_.lock()) service->flushPendingPropagation();
  }

 private:
  std::weak_ptr<rename::NoteRenameService> service_;
};

}  // namespace

std::shared_ptr<AppEnvironment> AppEnvironment::create(
    std::shared_ptr<vault::VaultManager> vaultManager, markup::PrefixMapping prefixMapping) {
  std::shared_ptr<AppEnvironment> environment(
      new AppEnvironment(std::move(vaultManager), std::move(prefixMapping)));
  // These need the finished object: the cache's loader and the handler hold it weakly.
  environment->parsedNoteCache_ = environment->makeParsedNoteCache();
  environment->renameService_ = rename::NoteRenameService::create(
      environment->vaultManager_, *environment->vaultStore_, environment->parsedNoteCache_,
      *environment->displayPreferenceStore_, environment->currentPrefixMapping_);
  environment->noteRenameService_ =
      std::make_shared<RenamePropagationFlush>(environment->renameService_);
  environment->noteAliasIndex_ = switcher::NoteAliasIndex::create(
      *environment->vaultStore_, environment->vaultManager_, environment->parsedNoteCache_,
      environment->metadataPrefix());
  environment->makeNoteMRUStore();
  environment->makeQuickCaptureService();
  environment->makeNoteAutomationService();
  environment->installParseSettingsHandler();
  environment->installPrefixMappingHandler();
  environment->reloadVaultStore();
  return environment;
}

void AppEnvironment::makeNoteMRUStore() {
  noteMRUStore_ = std::make_shared<switcher::NoteMRUStore>(vaultManager_->vaultURL());
  renameService_->addParticipant(noteMRUStore_);
}

void AppEnvironment::makeQuickCaptureService() {
  quickCaptureService_ = std::make_shared<capture::QuickCaptureService>(
      vaultManager_, currentPrefixMapping_,
      capture::QuickCaptureService::Options{.restorePersistedTarget = !isRunningUnderXCTest()});
  // A captured-into note is parsed as the cache's own loads parse it.
  quickCaptureService_->setNoteParser(
      [weak = weak_from_this()](const kf::Text& vaultPath, const kf::Text& text, kf::Date mtime,
                                const markup::PrefixMapping& mapping, markup::ParseFlags flags) {
        ParsedNoteTextContext context{.prefixMapping = mapping, .flags = flags};
        context.disabledPrefixes = loadDisabledPrefixes(appUserDefaults());
        if (const auto self = weak.lock()) context.noteLinkIndex = self->noteLinkIndex_;
        return parsedNoteFromText(context, vaultPath, text, mtime);
      });
  renameService_->addParticipant(quickCaptureService_);
  attachQuickCaptureService();
}

void AppEnvironment::attachQuickCaptureService() {
  quickCaptureService_->setVaultManager(vaultManager_);
  quickCaptureService_->attachVaultStore(vaultStore_.get());
  quickCaptureService_->attachParsedNoteCache(parsedNoteCache_);
  quickCaptureService_->attachParseSettings(parseSettings_.get());
}

void AppEnvironment::makeNoteAutomationService() {
  noteAutomationService_ = std::make_shared<automation::NoteAutomationService>(
      *vaultStore_, parsedNoteCache_, vaultManager_, quickCaptureService_);
  noteAutomationService_->setParseSettings(parseSettings_.get());
  noteAutomationService_->setNoteRenameService(renameService_);
  noteAutomationService_->setFormulaClock(formulaClock_.get());
}

std::optional<kf::Text> AppEnvironment::metadataPrefix() const {
  return currentPrefixMapping_.prefixCharacterForType(markup::ItemType::metadata);
}

AppEnvironment::AppEnvironment(std::shared_ptr<vault::VaultManager> vaultManager,
                               markup::PrefixMapping prefixMapping)
    : vaultManager_(std::move(vaultManager)),
      inAppNavigator_(std::make_unique<InAppNoteNavigator>()),
      // Empty providers: the current instant and the Gregorian calendar in the current zone,
      // read again on every call so a zone change is followed.
      formulaClock_(std::make_unique<math::FormulaClock>()),
      noteMetadataStore_(std::make_unique<vault::NoteMetadataStore>(
          vault::NoteMetadataStore::defaultSnapshotURL())),
      displayPreferenceStore_(std::make_unique<vault::DisplayPreferenceStore>(
          vault::DisplayPreferenceStore::defaultSnapshotURL())),
      linkPreviewStore_(
          std::make_unique<vault::LinkPreviewStore>(vault::LinkPreviewStore::defaultSnapshotURL())),
      vaultStore_(std::make_unique<vault::VaultStore>(*noteMetadataStore_)),
      noteLinkIndex_(std::make_shared<vault::NoteLinkIndex>(*vaultStore_)),
      coldLoadEngine_(
          std::make_shared<sync::ColdLoadEngine>(markup::MarkupParser::create(prefixMapping))),
      // The parser switches live in the application's store, where the markup settings and
      // every other reader of them look.
      parseSettings_(std::make_unique<markup::ParseSettings>(appUserDefaults())),
      currentPrefixMapping_(std::move(prefixMapping)) {
  kf::assertMain();
  addPersistentStore(std::string(vault::NoteMetadataStore::snapshotName),
                     [store = noteMetadataStore_.get()] { return store->flush(); });
  addPersistentStore(std::string(vault::DisplayPreferenceStore::snapshotName),
                     [store = displayPreferenceStore_.get()] { return store->flush(); });
  addPersistentStore(std::string(vault::LinkPreviewStore::snapshotName),
                     [store = linkPreviewStore_.get()] { return store->flush(); });
}

AppEnvironment::~AppEnvironment() {
  parseSettingsChange_.disconnect();
  prefixMappingChange_.disconnect();
}

void AppEnvironment::setUrlActionHandler(std::shared_ptr<UrlActionHandling> handler) {
  urlActionHandler_ = std::move(handler);
}

void AppEnvironment::setNoteRenameService(std::shared_ptr<PendingRenameFlushing> service) {
  noteRenameService_ = std::move(service);
}

void AppEnvironment::addPersistentStore(std::string name, kf::AsyncAction flushPendingWrite) {
  persistentStores_.push_back(
      PersistentStore{.name = std::move(name), .flushPendingWrite = std::move(flushPendingWrite)});
}

void AppEnvironment::registerWindow(const WindowModels& models) {
  kf::assertMain();
  std::erase_if(editorVMs_, [](const auto& editor) { return editor.expired(); });
  if (const auto editor = models.editor.lock()) {
    editorVM_ = editor;
    const bool known = std::any_of(editorVMs_.begin(), editorVMs_.end(),
                                   [&](const auto& entry) { return entry.lock() == editor; });
    if (!known) editorVMs_.push_back(editor);
  }
  if (!models.noteSessionState.expired()) noteSessionState_ = models.noteSessionState;
  if (!models.vaultLifecycle.expired()) vaultLifecycle_ = models.vaultLifecycle;
  if (!models.renderHost.expired()) renderHost_ = models.renderHost;
}

std::vector<std::shared_ptr<EditorSession>> AppEnvironment::editorVMs() const {
  std::vector<std::shared_ptr<EditorSession>> live;
  for (const auto& entry : editorVMs_) {
    if (auto editor = entry.lock()) live.push_back(std::move(editor));
  }
  return live;
}

void AppEnvironment::adoptVaultManager(std::shared_ptr<vault::VaultManager> vaultManager) {
  kf::assertMain();
  if (noteRenameService_) noteRenameService_->flushPendingPropagation();
  vaultManager_ = std::move(vaultManager);
  // The old cache goes with everything in it: its notes belong to the other vault.
  parsedNoteCache_ = makeParsedNoteCache();
  renameService_->setVault(vaultManager_, parsedNoteCache_);
  makeNoteMRUStore();
  // Only the vault and its caches change: the capture targets are read as paths of this vault.
  attachQuickCaptureService();
  noteAutomationService_->setVaultManager(vaultManager_);
  noteAutomationService_->setParsedNoteCache(parsedNoteCache_);
  noteAliasIndex_->rebind(vaultManager_, parsedNoteCache_, metadataPrefix());
  installParseSettingsHandler();
  // The pane's other live notes were rendered from the old vault; only the one it shows stays
  // until the window opens a note of the new vault.
  if (const auto host = renderHost_.lock()) host->dropInactiveInstances();
  reloadVaultStore();
}

kf::Task<void> AppEnvironment::flushAllPersistence() {
  kf::assertMain();
  // Held for the whole flush: the quit may drop its own reference while this runs.
  const std::shared_ptr<AppEnvironment> self = shared_from_this();
  if (noteRenameService_) noteRenameService_->flushPendingPropagation();
  std::vector<kf::Text> unsaved;
  for (const auto& editor : editorVMs()) {
    if (auto written = editor->flushPendingChanges(); !written) {
      const kf::Text path = editor->noteVaultPath().value_or(kf::Text());
      logger_.error("Failed to write note '{}' at quit: {}", kf::toUtf8(path), written.error());
      unsaved.push_back(editor::Note::splitRelativePath(path).name);
    }
    editor->recordSessionState();
  }
  notesLeftUnsaved_ = std::move(unsaved);
  if (const auto sessionState = noteSessionState_.lock()) {
    co_await sessionState->flushPendingWrite();
  }
  // A copy: a store added while an earlier one flushes does not disturb the walk.
  const std::vector<PersistentStore> stores = persistentStores_;
  for (const auto& store : stores) co_await store.flushPendingWrite();
}

void AppEnvironment::reparseAfterSettingsChange(bool invalidateParsedNotes) {
  kf::assertMain();
  if (invalidateParsedNotes) parsedNoteCache_->invalidateAll();
}

std::optional<kf::Date> AppEnvironment::noteModificationDate(const kf::Text& vaultPath) const {
  const auto& byPath = vaultStore_->byPath();
  const auto found = byPath.find(kf::nfc(vaultPath));
  if (found == byPath.end()) return std::nullopt;
  return found->second.updatedAt;
}

std::shared_ptr<vault::ParsedNoteCache> AppEnvironment::makeParsedNoteCache() {
  // The loader takes the parser (the prefix mapping's), its switches and the disabled prefixes
  // as each load starts, and the manager of the vault this cache was made for.
  auto loader = [weak = weak_from_this(), engine = coldLoadEngine_,
                 manager = vaultManager_](kf::Text path) -> kf::Task<ParsedNoteLoadResult> {
    ParsedNoteLoadContext context{.coldLoadEngine = engine, .vaultManager = manager};
    if (const auto self = weak.lock()) {
      context.coldLoadEngine = self->coldLoadEngine_;
      context.flags = self->parseSettings_->flags();
      context.disabledPrefixes = loadDisabledPrefixes(appUserDefaults());
      context.noteLinkIndex = self->noteLinkIndex_;
    }
    return loadParsedNote(std::move(context), std::move(path));
  };
  auto modificationDate = [weak = weak_from_this()](const kf::Text& path) {
    const auto self = weak.lock();
    return self ? self->noteModificationDate(path) : std::nullopt;
  };
  return vault::ParsedNoteCache::create(vault::ParsedNoteCache::applicationCapacity,
                                        std::move(loader), std::move(modificationDate));
}

std::optional<kf::Text> AppEnvironment::noteVaultPathForWindow(WindowId window) const {
  if (window == 0) return std::nullopt;
  for (const auto& editor : editorVMs()) {
    if (editor->window() == window) return editor->noteVaultPath();
  }
  return std::nullopt;
}

void AppEnvironment::installParseSettingsHandler() {
  parseSettingsChange_.disconnect();
  parseSettingsChange_ = parseSettings_->onChange.connect([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->reparseAfterSettingsChange(true);
  });
}

void AppEnvironment::installPrefixMappingHandler() {
  prefixMappingChange_.disconnect();
  prefixMappingChange_ =
      appUserDefaults().changed.connect([weak = weak_from_this()](const std::string& key) {
        if (key != markup::prefixMappingKey) return;
        if (const auto self = weak.lock()) self->followPrefixMapping();
      });
}

void AppEnvironment::followPrefixMapping() {
  kf::assertMain();
  markup::PrefixMapping mapping = markup::storedPrefixMapping(appUserDefaults());
  if (mapping.rawValue() == currentPrefixMapping_.rawValue()) return;
  // Every parse made so far, cached or in flight, read the lines with the old prefixes: a note
  // read from here on (the open one included, whose editor and rendered pane read it again) is
  // parsed with the new ones.
  coldLoadEngine_ = std::make_shared<sync::ColdLoadEngine>(markup::MarkupParser::create(mapping));
  renameService_->setPrefixMapping(mapping);
  currentPrefixMapping_ = std::move(mapping);
  // The aliases are read from metadata lines: another metadata prefix empties the index.
  noteAliasIndex_->rebind(vaultManager_, parsedNoteCache_, metadataPrefix());
  reparseAfterSettingsChange(true);
}

void AppEnvironment::reloadVaultStore() {
  // A vault that cannot be listed leaves the list empty; the note list shows nothing rather
  // than stale notes of another vault.
  (void)vaultStore_->load(*vaultManager_);
}

}  // namespace kestrow::shell
