/*
 * Supplies the view model's property setters, its lazily built collaborators and the scheduling of
 * its delayed work. A setter stores into its observed property first and then decides, from
 * whether the value differed and whether a note is loading, if anything must follow. What follows
 * is mostly not done on the spot: text changes go to the throttle as a resync, while titles,
 * selections and scrolling go to debouncers that hold the model weakly. The sync engine and
 * autocomplete controller are built from the current prefix mapping and read the vault through
 * callbacks, so they see whichever dependencies are bound when they ask.
 */
#include "app/editor/EditorViewModel.h"

#include "app/editor/OpenNoteRegistry.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/L10n.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

// Both the getter and the setter of the setting use this key; under another name a stored choice
// would no longer be found and the default of true would apply.
constexpr std::string_view allowRemoteMediaKey = "allowRemoteMedia";

// Stands in until the application installs its factory: takes its settings, suggests nothing.
class InertAutocompleteController final : public AutocompleteController {
 public:
  void setEnabledKinds(const std::set<autocomplete::TriggerKind>&) override {}
  void clearMediaCache() override {}
};

// A function-local static is built on first call, so a recorder can be installed from any point of
// start-up. One recorder serves all view models.
NoteOpenBreadcrumbRecorder& installedBreadcrumbRecorder() {
  static NoteOpenBreadcrumbRecorder recorder;
  return recorder;
}

AutocompleteControllerFactory& installedAutocompleteFactory() {
  static AutocompleteControllerFactory factory;
  return factory;
}

std::set<autocomplete::TriggerKind> everyTriggerKind() {
  const auto& kinds = autocomplete::allTriggerKinds();
  return {kinds.begin(), kinds.end()};
}

}  // namespace

// Each kind must return inside the switch: one that fell out of it would reach `std::get` for the
// other alternative, which throws `std::bad_variant_access`.
std::string describeNoteRenameFailure(const NoteRenameFailure& failure) {
  if (const auto* error = std::get_if<NoteRenameError>(&failure)) {
    switch (error->kind) {
      case NoteRenameError::Kind::titleCollision:
        return "titleCollision";
    }
  }
  return std::get<kf::FsError>(failure).message;
}

std::shared_ptr<EditorViewModel> EditorViewModel::create(const kf::Clock& clock,
                                                         resolution::ResolveHandoff* handoff) {
  // The constructor is private, which `std::make_shared` could not call. The shared pointer must
  // own the model before anything uses `weak_from_this` or `shared_from_this`.
  return std::shared_ptr<EditorViewModel>(new EditorViewModel(clock, handoff));
}

// Builds neither engine nor autocomplete controller: `weak_from_this` is still empty here, so
// their callbacks would never find the model. A null `handoff` is replaced at once because
// `makeSyncEngine` dereferences `handoff_` unchecked.
EditorViewModel::EditorViewModel(const kf::Clock& clock, resolution::ResolveHandoff* handoff)
    : noteTitle(kf::tr("Untitled", "Fallback title and filename for a note without a title")),
      prefixMapping(markup::PrefixMapping::defaultMapping()),
      autocompleteEnabledKinds(everyTriggerKind()),
      clock_(&clock),
      handoff_(handoff != nullptr ? handoff : &resolution::ResolveHandoff::standard()) {}

// Pending debounced actions and the stream tasks hold the model weakly and end on their own.
EditorViewModel::~EditorViewModel() = default;

void EditorViewModel::setNoteOpenBreadcrumbRecorder(NoteOpenBreadcrumbRecorder recorder) {
  installedBreadcrumbRecorder() = std::move(recorder);
}

void EditorViewModel::recordNoteOpenBreadcrumb(int64_t size) {
  if (const NoteOpenBreadcrumbRecorder& recorder = installedBreadcrumbRecorder()) {
    recorder("noteOpen", "loadNote", size);
  }
}

void EditorViewModel::setAutocompleteControllerFactory(AutocompleteControllerFactory factory) {
  installedAutocompleteFactory() = std::move(factory);
}

// ---- Assignments

void EditorViewModel::setText(kf::SharedText value, CommonEnds known) {
  kf::assertMain();
  // The work left by the last result was made for the text it was synced from.
  runWorkAfterRows();
  // A canonically equivalent text is still stored and raises the version, but reports no
  // difference, so it counts as no edit and asks for no resync.
  const bool differs = text.set(std::move(value), known);
  if (isLoadingNote.get() || !differs) return;
  lastEditAt_ = kf::mainLoopNow();
  submitResync();
}

void EditorViewModel::setCursorLine(int64_t value) { cursorLine.set(value); }

void EditorViewModel::setSelectedRanges(Selection value) {
  kf::assertMain();
  const bool differs = selectedRanges.set(std::move(value));
  if (isLoadingNote.get() || !differs) return;
  scheduleSessionRecording();
}

void EditorViewModel::setScrollOffsetY(double value) {
  kf::assertMain();
  const bool differs = scrollOffsetY.set(value);
  if (isLoadingNote.get() || !differs) return;
  scheduleSessionRecording();
}

void EditorViewModel::setSessionState(std::weak_ptr<NoteSessionState> value) {
  sessionState.set(std::move(value));
}

void EditorViewModel::setExternallyModified(bool value) { externallyModified.set(value); }

void EditorViewModel::showNotice(kf::Text message) { notice.set(std::move(message)); }

void EditorViewModel::closeNotice() { notice.set(std::nullopt); }

void EditorViewModel::setEditable(bool value) { isEditable.set(value); }

void EditorViewModel::setNoteTitle(kf::Text value) {
  kf::assertMain();
  const bool differs = noteTitle.set(std::move(value));
  if (isLoadingNote.get() || !differs) return;
  // No title is captured: the save works from the model's state when the delay ends, so several
  // quick changes lead to one save of the last title.
  titleDebouncer_.schedule([weak = weak_from_this()] {
    if (const auto model = weak.lock()) model->runTitleSave();
  });
}

void EditorViewModel::setNoteVaultPath(std::optional<kf::Text> value) {
  kf::assertMain();
  // Copied before the set overwrites it, since the old path is the key to unregister. Going from A
  // to B removes A and then adds B; going from A to none only removes A; an equivalent path
  // returns early and leaves the entry alone.
  std::optional<kf::Text> old = noteVaultPath.get();
  if (!noteVaultPath.set(std::move(value))) return;
  OpenNoteRegistry& registry = OpenNoteRegistry::shared();
  if (old) registry.unregisterViewModel(*old, this);
  if (const auto& path = noteVaultPath.get()) registry.registerViewModel(*path, shared_from_this());
}

void EditorViewModel::setNoteCreatedAt(std::optional<kf::Date> value) { noteCreatedAt.set(value); }

void EditorViewModel::setEditorTitleCapTopPx(std::optional<double> value) {
  editorTitleCapTopPx.set(value);
}

void EditorViewModel::setDeps(std::optional<Dependencies> value) { deps.set(std::move(value)); }

void EditorViewModel::setPrefixMapping(markup::PrefixMapping value) {
  kf::assertMain();
  if (!prefixMapping.set(std::move(value))) return;
  // The engine's caches and pending edits belong to the old mapping; none is carried over.
  syncEngine_ = makeSyncEngine();
  autocomplete_ = makeAutocomplete();
  submitResync();
}

void EditorViewModel::setAutocompleteEnabledKinds(std::set<autocomplete::TriggerKind> value) {
  if (!autocompleteEnabledKinds.set(std::move(value))) return;
  // The set is stored first, so a controller built by this very call already starts with the new
  // kinds.
  autocomplete().setEnabledKinds(autocompleteEnabledKinds.get());
}

void EditorViewModel::setPendingFirstSync(bool value) { pendingFirstSync.set(value); }
void EditorViewModel::setIsLoadingNote(bool value) { isLoadingNote.set(value); }
void EditorViewModel::setLoadedTitle(kf::Text value) { loadedTitle.set(std::move(value)); }
void EditorViewModel::setLoadedText(kf::SharedText value) {
  // Must come before the move below, which empties `value`. Only a text sharing the editor's
  // buffer can be followed from here; for any other the ends are dropped, as they would describe a
  // different baseline.
  loadedTextEnds_ = value.sharesWith(text.shared()) ? text.follow() : nullptr;
  loadedText.set(std::move(value));
}

bool EditorViewModel::allowRemoteMedia() const {
  return shortcuts::appUserDefaults().storedBool(allowRemoteMediaKey).value_or(true);
}

void EditorViewModel::setAllowRemoteMedia(bool allowed) {
  shortcuts::appUserDefaults().set(std::string(allowRemoteMediaKey), kf::PlistValue(allowed));
}

// ---- Lazily built collaborators

sync::SyncEngine& EditorViewModel::syncEngine() { return *sharedSyncEngine(); }

std::shared_ptr<sync::SyncEngine> EditorViewModel::sharedSyncEngine() {
  if (!syncEngine_) syncEngine_ = makeSyncEngine();
  return syncEngine_;
}

AutocompleteController& EditorViewModel::autocomplete() {
  if (!autocomplete_) autocomplete_ = makeAutocomplete();
  return *autocomplete_;
}

std::unique_ptr<sync::SyncEngine> EditorViewModel::makeSyncEngine() {
  // The engine outlives no model in practice, but its providers may be called late: they hold
  // the model weakly and answer nothing once it is gone or no vault is bound.
  auto weak = weak_from_this();
  return std::make_unique<sync::SyncEngine>(
      prefixMapping.get(),
      [weak]() -> sync::ParsedNoteSource* {
        const auto model = weak.lock();
        if (!model || !model->deps.get()) return nullptr;
        // Dependencies are looked up on each call, so binding a vault later reaches an engine that
        // already exists without rebuilding it.
        return model->deps.get()->parsedNoteCache.get();
      },
      [weak]() -> resolution::NoteLinkResolving* {
        const auto model = weak.lock();
        if (!model || !model->deps.get()) return nullptr;
        return model->deps.get()->noteLinkIndex.get();
      },
      *handoff_);
}

std::unique_ptr<AutocompleteController> EditorViewModel::makeAutocomplete() {
  AutocompleteEngine engine{.prefixMapping = prefixMapping.get(),
                            .parser = markup::MarkupParser::create(prefixMapping.get())};
  VaultFolderProvider vaultFolder =
      [weak = weak_from_this()]() -> std::optional<std::filesystem::path> {
    const auto model = weak.lock();
    if (!model || !model->deps.get() || !model->deps.get()->vaultManager) return std::nullopt;
    return model->deps.get()->vaultManager->vaultURL();
  };
  // Read at each build, so a factory installed later affects only controllers built after it.
  const AutocompleteControllerFactory& factory = installedAutocompleteFactory();
  std::unique_ptr<AutocompleteController> controller =
      factory ? factory(std::move(engine), std::move(vaultFolder)) : nullptr;
  // Covers both no factory and a factory that returned null, so `autocomplete` can dereference the
  // result without a check.
  if (!controller) controller = std::make_unique<InertAutocompleteController>();
  controller->setEnabledKinds(autocompleteEnabledKinds.get());
  return controller;
}

void EditorViewModel::submitResync() {
  // The generation is taken when the resync is requested and compared when it starts. The locked
  // `model` stays in the coroutine's frame and keeps the view model alive until the resync ends.
  throttler_.submit([weak = weak_from_this(), generation = resyncGeneration_]() -> kf::Task<void> {
    const auto model = weak.lock();
    if (!model || model->resyncGeneration_ != generation) co_return;
    co_await model->runThrottledResync();
  });
}

// A resync submitted at generation 4 finds 5 after this call and returns without syncing. One
// already past that comparison is unaffected, and later submissions capture 5 and run normally.
void EditorViewModel::cancelThrottledResync() { ++resyncGeneration_; }

kf::Task<void> EditorViewModel::runThrottledResync() {
  // Emitted before the sync, so it announces that a run began, not that its result was applied.
  resyncRan.emit();
  co_await resync();
}

// ---- Session state

void EditorViewModel::scheduleSessionRecording() {
  sessionStateDebouncer_.schedule([weak = weak_from_this()] {
    if (const auto model = weak.lock()) model->recordSessionState();
  });
}

void EditorViewModel::recordSessionState() {
  // Path, selections and offset are all read now, not when the recording was scheduled, so they
  // belong to the note open at this moment. Without a path or a living session state nothing is
  // stored.
  const auto& path = noteVaultPath.get();
  if (!path) return;
  const auto state = sessionState.get().lock();
  if (!state) return;
  const std::string key = kf::toUtf8(*path);
  state->setEditorSelection(selectedRanges.get(), key);
  state->setEditorScrollOffset(scrollOffsetY.get(), key);
}

void EditorViewModel::collapseSelection() {
  // Also covers an empty selection, for which `front` would be undefined. With three ranges the
  // first survives, and going through the setter schedules its recording unless a note is loading.
  if (selectedRanges.get().size() < 2) return;
  setSelectedRanges(Selection{selectedRanges.get().front()});
}

}  // namespace kestrow::editor
