#include <utility>

#include "app/editor/EditorViewModel.h"
#include "app/editor/NoteModel.h"
#include "app/editor/NoteSessionState.h"
#include "app/rename/NoteRenameService.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/switcher/NoteAliasIndex.h"
#include "app/timers/notifications/TimerNotificationScheduler.h"
#include "app/vault/NoteLinkIndex.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultSettings.h"
#include "app/vault/VaultStore.h"
#include "app/window/MainWindowController.h"
#include "core/document/DocumentNode.h"
#include "core/document/NoteHeading.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/L10n.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::window {

namespace {

// The bound vault's services as the editor takes them. The container's stores live as long as
// the container, so the editor's shared pointers share the container's lifetime.
editor::Dependencies editorDependencies(const shell::Dependencies& deps,
                                        const std::shared_ptr<shell::AppEnvironment>& container) {
  return editor::Dependencies{
      .vaultManager = deps.vaultManager,
      .vaultStore = std::shared_ptr<vault::VaultStore>(container, deps.vaultStore),
      .parsedNoteCache = deps.parsedNoteCache,
      .noteMetadataStore =
          std::shared_ptr<vault::NoteMetadataStore>(container, deps.noteMetadataStore),
      .parseSettings = std::shared_ptr<const markup::ParseSettings>(container, deps.parseSettings),
      .noteLinkIndex = deps.noteLinkIndex,
      .noteRenameService = std::shared_ptr<editor::NoteRenameService>(
          container, container->noteRenameService().get())};
}

std::string sessionKey(const kf::Text& vaultPath) { return kf::toUtf8(kf::nfc(vaultPath)); }

}  // namespace

std::optional<shell::Dependencies> MainWindowController::currentDeps() const {
  if (!vaultLifecycle_) return std::nullopt;
  return vaultLifecycle_->deps();
}

kf::Task<void> MainWindowController::bindVaultOnAppear() {
  if (!vaultLifecycle_) co_return;
  co_await vaultLifecycle_->bind();
  registerWindow();
  wireVault();
  if (const auto delegate = shell::AppDelegate::shared()) delegate->drainPendingEvents();
  // The first note opens on a later turn (a change handler), so it finds the saved state.
  noteSessionState_->load();
  vaultBound.emit();
}

void MainWindowController::registerWindow() {
  if (const auto delegate = shell::AppDelegate::shared()) {
    delegate->setEnvironment(vaultLifecycle_->environment());
  }
}

void MainWindowController::wireVault() {
  kf::assertMain();
  if (!vaultLifecycle_) return;
  const auto& container = vaultLifecycle_->environment();
  // 1. The binding keeps the window's models (the session state strongly) and publishes the
  // vault's services.
  vaultLifecycle_->noteListVM = noteListVM_;
  vaultLifecycle_->editorVM = boundEditor_;
  vaultLifecycle_->renderHost = renderHost_;
  vaultLifecycle_->noteSessionState = noteSessionState_;
  const shell::Dependencies deps = vaultLifecycle_->attach();
  // 2. This window's binding becomes the application's current one.
  container->registerWindow({.vaultLifecycle = vaultLifecycle_});
  // 3.-5. The editor's services, settings and the window's other models.
  editorVM_->setDeps(editorDependencies(deps, container));
  editorVM_->setSessionState(noteSessionState_);
  editorVM_->setPrefixMapping(environment_.prefixMapping);
  editorVM_->setAutocompleteEnabledKinds(environment_.autocompleteEnabledKinds);
  editorVM_->noteModel = noteModel_;
  editorVM_->renderHost = renderHost_;
  // Renames reach the window's models that keep vault paths of their own (held weakly).
  if (const auto& renames = container->noteRenameService()) {
    renames->addParticipant(editorVM_);
    renames->addParticipant(noteSessionState_);
    renames->addParticipant(renderHost_);
    renames->addParticipant(noteListVM_);
  }
  // 6. The page host is built once per window; a vault change keeps it.
  if (!bridgeEditorHost_) buildEditorHost();
  // 7. The container's current editor, session state and rendered pane; every window's editor
  // stays in its set, so the quit flush reaches each open window.
  container->registerWindow({.editor = editorSession_,
                             .noteSessionState = noteSessionState_,
                             .vaultLifecycle = {},
                             .renderHost = renderHost_});
  if (collaborators_.automation) collaborators_.automation->setNoteSessionState(noteSessionState_);
  // 8. Timer starts, pauses and restarts of this window reach the timer notifications.
  if (const auto& timerNotifications = container->timerNotificationScheduler()) {
    timerNotifications->registerSessionState(noteSessionState_);
  }
  // 9. The note switcher opens notes through the window and follows renames; the vault's
  // aliases start loading now, so the first opening of the switcher finds them.
  if (collaborators_.noteSwitcher) {
    std::weak_ptr<MainWindowController> weak = weak_from_this();
    if (const auto& renames = container->noteRenameService()) {
      renames->addParticipant(collaborators_.noteSwitcher);
    }
    collaborators_.noteSwitcher->configure(
        container,
        [weak](const kf::Text& path) {
          if (const auto window = weak.lock()) window->openNote(path);
        },
        [list = std::weak_ptr<notelist::NoteListViewModel>(noteListVM_)] {
          const auto locked = list.lock();
          return locked ? locked->selectedVaultPath() : std::nullopt;
        });
    if (const auto& aliases = container->noteAliasIndex()) aliases->rebuild();
  }
  // 12. The capture service follows the window's prefix mapping.
  if (collaborators_.quickCapture) {
    collaborators_.quickCapture->setPrefixMapping(environment_.prefixMapping);
  }
  // 13.-15. The render host's session state, vault settings and note model.
  renderHost_->setSessionState(noteSessionState_);
  renderHost_->setVaultSettings(vaultLifecycle_->vaultManager()->loadSettings());
  renderHost_->setNoteModel(noteModel_);
  // 16. The note list lists the bound vault.
  noteListVM_->attachDependencies(deps);
  // 18.-19.
  wireAutomation();
  vaultLifecycle_->startFileWatcher();
  vaultLifecycle_->startMaintenance();
  // 20. A vault change opens the chosen note from the new vault at once, also when the
  // selection stays on the same path.
  const bool isRebind = hasWiredVault_;
  chooseFirstSelection();
  if (isRebind) reopenSelectedNote();
  // Links clicked in the panes, and a request that waited for a window.
  observeInAppNavigator();
  // So does a note automation asked this window to select (a file handed over at launch).
  hasWiredVault_ = true;
  handlePendingAutomationSelection();
}

void MainWindowController::buildEditorHost() {
  if (!collaborators_.makeEditorHost) return;
  bridgeEditorHost_ =
      collaborators_.makeEditorHost(environment_.prefixMapping, makeEditorHostProviders());
  if (!bridgeEditorHost_) return;
  if (auto pageHost = bridgeEditorHost_->pageHost()) editorVM_->attachBridgeHost(pageHost);
}

void MainWindowController::chooseFirstSelection() {
  if (collaborators_.automation) {
    if (auto path = collaborators_.automation->takePendingNewWindowVaultPath()) {
      noteListVM_->setSelectedVaultPath(std::move(*path));
      return;
    }
  }
  // The note updated last: the store keeps its notes most recently updated first (the list
  // puts its pinned notes before them).
  const auto& notes = vaultLifecycle_->environment()->vaultStore().notes().get();
  if (!notes.empty()) {
    noteListVM_->setSelectedVaultPath(notes.front().vaultPath);
    return;
  }
  noteListVM_->createNote(std::nullopt);
}

void MainWindowController::reopenSelectedNote() {
  const auto path = noteListVM_->selectedVaultPath();
  if (!path) return;
  auto note = loadNoteFromVault(*path);
  if (!note) {
    noteCouldNotBeOpened(*path);
    // The editor still holds the old vault's note of this path, and the file of the path here
    // is one it never read: it saves nothing there. The window goes on with a note it can show.
    selectReadableNoteOtherThan(*path);
    return;
  }
  // A selection change still to come finds this note in the editor and only refreshes its
  // record.
  showNoteInPanes(std::move(*note), *path);
}

void MainWindowController::wireAutomation() {
  std::weak_ptr<MainWindowController> weak = weak_from_this();
  if (collaborators_.automation) {
    auto& automation = *collaborators_.automation;
    automation.setRenderingDelegate(urlActionBridge_);
    auto openWindow = environment_.openWindow;
    automation.setOpenMainWindow([openWindow] {
      if (openWindow) openWindow("main", std::nullopt);
    });
    automation.setOpenPreviewWindow([openWindow](const std::string& token) {
      if (openWindow) openWindow("preview", token);
    });
  }
  auto& bridge = *urlActionBridge_;
  bridge.currentVaultPathHandler = [list = noteListVM_] { return list->selectedVaultPath(); };
  bridge.renderedMarkdownHandler = [host = renderHost_] {
    return host->renderedMarkdown().value_or(std::string());
  };
  bridge.renderedHTMLHandler = [host = renderHost_] {
    return host->renderedHTML().value_or(std::string());
  };
  bridge.flushNoteHandler = [weak](const kf::Text& vaultPath) {
    if (const auto window = weak.lock()) window->flushNoteAboutToChange(vaultPath);
  };
  bridge.shownNoteDeletedHandler = [weak](const kf::Text& vaultPath) {
    if (const auto window = weak.lock()) window->leaveDeletedNote(vaultPath);
  };
}

void MainWindowController::selectReadableNoteOtherThan(const kf::Text& path) {
  const kf::Text unreadable = kf::nfc(path);
  for (const editor::Note& listed : noteListVM_->notes()) {
    if (kf::nfc(listed.vaultPath) == unreadable || !loadNoteFromVault(listed.vaultPath)) continue;
    noteListVM_->setSelectedVaultPath(listed.vaultPath);
    return;
  }
  noteListVM_->createNote(std::nullopt);
}

// ---- Opening notes.

void MainWindowController::noteCouldNotBeOpened(const kf::Text& path) {
  logger().error("Failed to load note '{}' from vault", kf::toUtf8(path));
  if (!vaultLifecycle_) return;
  const auto& byPath = vaultLifecycle_->environment()->vaultStore().byPath();
  const auto found = byPath.find(kf::nfc(path));
  // A path the vault does not list has no file to speak of.
  if (found == byPath.end()) return;
  editorVM_->showNotice(
      kf::trf("The note “%@” could not be opened: its file could not be read "
              "as text.",
              "Notice when a note's file is not UTF-8 text or cannot be read; "
              "argument: the note's title",
              found->second.title));
}

void MainWindowController::noteCouldNotBeCreated(const std::optional<kf::FsError>& error) {
  const kf::Text reason = editor::writeFailureReason(error);
  const auto& shown = editorVM_->noteVaultPath.get();
  // No note of this vault is in the editor (none yet, the old vault's after a vault change, or
  // one deleted since): typing would reach no file, so the editor takes none until a note opens.
  if (editorVM_->isOpenNoteMissing(shown)) {
    editorVM_->setEditable(false);
    editorVM_->showNotice(
        kf::trf("A new note could not be made: %@. No note is open, so the editor takes no "
                "typing until one is.",
                "Notice when New Note could not write the note's file and no note is open; "
                "argument: the reason",
                reason));
    return;
  }
  editorVM_->showNotice(
      kf::trf("A new note could not be made: %@. “%@” stays open, and what you type goes into it.",
              "Notice when New Note could not write the note's file; arguments: the reason and the "
              "title of the note still open",
              reason, editor::Note::splitRelativePath(*shown).name));
}

void MainWindowController::noteCouldNotBeDeleted(const kf::Text& vaultPath,
                                                 const std::optional<kf::FsError>& error) {
  editorVM_->showNotice(
      kf::trf("The note “%@” could not be deleted: %@. It stays as it was.",
              "Notice when Delete Note could not move the note's file to the trash; arguments: the "
              "note's title and the reason",
              editor::Note::splitRelativePath(vaultPath).name, editor::writeFailureReason(error)));
}

std::optional<editor::Note> MainWindowController::loadNoteFromVault(
    const kf::Text& vaultPath) const {
  if (!vaultLifecycle_) return std::nullopt;
  const auto& byPath = vaultLifecycle_->environment()->vaultStore().byPath();
  const auto found = byPath.find(kf::nfc(vaultPath));
  if (found == byPath.end()) return std::nullopt;
  const vault::NoteRef& ref = found->second;
  const vault::SplitPath split = editor::Note::splitRelativePath(vaultPath);
  const auto file = vaultLifecycle_->vaultManager()->fileURL(split.name, split.folder);
  // A file that cannot be read as text yields no note: an empty text in its place would be
  // written back over the file's real content with the next save.
  auto text = kf::CoordinatedFileIO::readString(file);
  if (!text) return std::nullopt;
  return editor::Note{.title = ref.title,
                      .rawText = std::move(*text),
                      .createdAt = ref.createdAt,
                      .updatedAt = ref.updatedAt,
                      .relativePath = split.folder,
                      .vaultPath = vaultPath,
                      .firstSeenAt = ref.firstSeenAt,
                      .contentHash4kb = ref.contentHash4kb};
}

void MainWindowController::selectionDidChange(const std::optional<kf::Text>& oldPath,
                                              const std::optional<kf::Text>& newPath) {
  kf::assertMain();
  const auto& shownPath = editorVM_->noteVaultPath.get();
  // The note already in the editor (a rename re-asserted the selection): only the record of
  // the shown note follows the vault store; nothing is saved or reloaded.
  if (newPath && shownPath && kf::nfc(*newPath) == kf::nfc(*shownPath)) {
    if (!vaultLifecycle_) return;
    const auto& byPath = vaultLifecycle_->environment()->vaultStore().byPath();
    const auto found = byPath.find(kf::nfc(*newPath));
    if (found == byPath.end()) return;
    const vault::NoteRef& ref = found->second;
    currentNote = editor::Note{.title = ref.title,
                               .createdAt = ref.createdAt,
                               .updatedAt = ref.updatedAt,
                               .relativePath = editor::Note::splitRelativePath(*newPath).folder,
                               .vaultPath = *newPath,
                               .firstSeenAt = ref.firstSeenAt,
                               .contentHash4kb = ref.contentHash4kb};
    if (collaborators_.quickCapture) collaborators_.quickCapture->setCurrentNoteTitle(ref.title);
    return;
  }
  if (oldPath || editorVM_->hasUnsavedBody()) flushOpenNoteState();
  // Text that could not be written is not thrown away by opening another note: the editor stays
  // on its note, whose notice says why, and the selection goes back to it.
  if (newPath && editorVM_->hasUnsavedBody()) {
    logger().error("Kept the open note: its text could not be saved");
    editorVM_->showUnsavedBodyNotice();
    noteListVM_->setSelectedVaultPath(shownPath);
    return;
  }
  if (!newPath) {
    // The editor keeps showing the previous note.
    if (collaborators_.quickCapture) collaborators_.quickCapture->editorDidCloseNote(oldPath);
    return;
  }
  auto note = loadNoteFromVault(*newPath);
  if (!note) {
    noteCouldNotBeOpened(*newPath);
    // The editor and the rendered pane still show the previous note: the selection goes back
    // to it, so that the list and the panes never disagree.
    if (shownPath && !editorVM_->isOpenNoteMissing(shownPath)) {
      noteListVM_->setSelectedVaultPath(shownPath);
      return;
    }
    // No note of the vault is shown (none yet at a start, or the one shown was deleted): an
    // editor left over no file would take typing that reaches no file. The window opens the
    // next note it can show instead, or a new one; when none can be made, the editor takes no
    // typing (noteCouldNotBeCreated).
    selectReadableNoteOtherThan(*newPath);
    return;
  }
  showNoteInPanes(std::move(*note), *newPath);
}

void MainWindowController::showNoteInPanes(editor::Note note, const kf::Text& path) {
  // The editor holds the text.
  currentNote = note.withoutText();
  if (collaborators_.noteSwitcher) collaborators_.noteSwitcher->recordOpened(path);
  const std::string key = sessionKey(path);
  std::optional<editor::EditorViewModel::Selection> selections;
  if (const auto saved = noteSessionState_->editorSelections.get().find(key);
      saved != noteSessionState_->editorSelections.get().end()) {
    selections = saved->second;
  }
  double scrollOffset = 0;
  if (const auto saved = noteSessionState_->editorScrollOffsets.get().find(key);
      saved != noteSessionState_->editorScrollOffsets.get().end()) {
    scrollOffset = saved->second;
  }
  const kf::Text title = note.title;
  editorVM_->loadNote(std::move(note), selections, scrollOffset);

  ScrollRestore restore = ScrollTop{};
  if (const auto saved = noteSessionState_->renderedScrollPositions.get().find(key);
      saved != noteSessionState_->renderedScrollPositions.get().end()) {
    restore = ScrollAnchor{.lineNumber = saved->second.lineNumber,
                           .offsetWithinAnchor = saved->second.offsetWithinAnchor};
  }
  // A pending jump to a heading is used up by this selection change, whichever note it named.
  if (auto pending = std::exchange(pendingFragmentNavigation, std::nullopt);
      pending && kf::nfc(pending->vaultPath) == kf::nfc(path)) {
    if (auto atHeading = revealHeadingNow(path, pending->fragment)) {
      restore = *atHeading;
    } else {
      kf::spawnMain(weak_from_this(), deferredReveal(path, pending->fragment));
    }
  }
  if (const auto deps = currentDeps()) renderHost_->activateRenderInstance(path, *deps, restore);
  if (collaborators_.quickCapture) {
    collaborators_.quickCapture->editorDidOpenNote(path, title);
  }
}

std::optional<ScrollRestore> MainWindowController::revealHeadingNow(const kf::Text& path,
                                                                    const kf::Text& fragment) {
  const auto& cache = vaultLifecycle_->environment()->parsedNoteCache();
  const auto parsed = cache ? cache->freshNote(path) : nullptr;
  if (!parsed || !parsed->document) return std::nullopt;
  const auto line =
      document::NoteHeading::findMatch(fragment, parsed->document->sectionIndex().entries);
  if (!line) return std::nullopt;
  if (bridgeEditorHost_) bridgeEditorHost_->scrollEditorTo(*line + 1);
  return ScrollAnchor{.lineNumber = *line, .offsetWithinAnchor = 0};
}

kf::Task<void> MainWindowController::deferredReveal(kf::Text vaultPath, kf::Text fragment) {
  const auto cache = vaultLifecycle_->environment()->parsedNoteCache();
  if (!cache) co_return;
  auto load = cache->parsedNote(vaultPath);
  const auto loaded = co_await std::move(load);
  if (!loaded || !*loaded || !(*loaded)->document) co_return;
  // The user may have moved on while the note was parsed.
  const auto selected = noteListVM_->selectedVaultPath();
  if (!selected || kf::nfc(*selected) != kf::nfc(vaultPath)) co_return;
  const auto line =
      document::NoteHeading::findMatch(fragment, (*loaded)->document->sectionIndex().entries);
  if (!line) co_return;
  scrollBothPanesTo(*line);
}

void MainWindowController::scrollBothPanesTo(int64_t line) {
  if (renderHost_->activeRenderInstance()) {
    renderHost_->seedScrollRestore(ScrollAnchor{.lineNumber = line, .offsetWithinAnchor = 0});
  }
  if (bridgeEditorHost_) bridgeEditorHost_->scrollEditorTo(line + 1);
}

void MainWindowController::revealFragment(const kf::Text& fragment) {
  if (!renderHost_->activeRenderInstance()) return;
  const auto document = renderHost_->activeDocument();
  if (!document) return;
  const auto line = document::NoteHeading::findMatch(fragment, document->sectionIndex().entries);
  if (line) scrollBothPanesTo(*line);
}

void MainWindowController::openNote(const kf::Text& vaultPath) {
  if (isMediaBrowsing.get()) cancelMediaBrowse();
  if (isBrowsing.get()) cancelBrowse();
  if (noteListVM_->selectedVaultPath() != vaultPath) noteListVM_->setSelectedVaultPath(vaultPath);
}

void MainWindowController::handlePendingAutomationSelection() {
  if (!collaborators_.automation || !hasWiredVault_) return;
  const auto path = collaborators_.automation->takePendingSelectVaultPath();
  if (!path) return;
  if (isBrowsing.get()) cancelBrowse();
  if (noteListVM_->selectedVaultPath() != path) {
    noteListVM_->setSelectedVaultPath(path);
    return;
  }
  // Already selected: automation changed the file, so the note is read again, unless the
  // editor holds text that could not be written.
  editorVM_->flushPendingChanges();
  if (editorVM_->hasUnsavedBody()) return;
  auto note = loadNoteFromVault(*path);
  if (!note) return;
  editorVM_->loadNote(std::move(*note), std::nullopt, 0);
  if (renderHost_->activeRenderInstance()) renderHost_->seedScrollRestore(ScrollTop{});
  if (const auto deps = currentDeps()) {
    renderHost_->activateRenderInstance(*path, *deps, std::nullopt);
  }
}

void MainWindowController::leaveDeletedNote(const kf::Text& vaultPath) {
  const auto selected = noteListVM_->selectedVaultPath();
  if (!selected || kf::nfc(*selected) != kf::nfc(vaultPath)) return;
  noteListVM_->setSelectedVaultPath(std::nullopt);
  noteListVM_->selectFirstNoteOrCreate();
}

void MainWindowController::handlePendingOpenRequest() {
  if (!vaultLifecycle_) return;
  auto& navigator = vaultLifecycle_->environment()->inAppNavigator();
  const auto request = navigator.pendingOpen.get();
  if (!request) return;
  navigator.pendingOpen.set(std::nullopt);
  if (isBrowsing.get()) cancelBrowse();
  const kf::Text path = linkedVaultPath(request->vaultPath).value_or(request->vaultPath);
  if (noteListVM_->selectedVaultPath() != path) {
    if (request->fragment) {
      pendingFragmentNavigation =
          FragmentNavigation{.vaultPath = path, .fragment = *request->fragment};
    }
    rememberForGoingBack(noteListVM_->selectedVaultPath(), path);
    noteListVM_->setSelectedVaultPath(path);
    return;
  }
  if (request->fragment) revealFragment(*request->fragment);
}

}  // namespace kestrow::window
