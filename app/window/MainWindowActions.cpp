#include "app/window/MainWindowActions.h"

#include <algorithm>
#include <utility>

#include "app/editor/EditorViewModel.h"
#include "app/editor/NoteModel.h"
#include "app/media/MediaFiles.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/window/PaneVisibility.h"
#include "core/document/DocumentNode.h"
#include "core/markup/ItemType.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"
#include "platform/base/Lines.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::window {

std::shared_ptr<MainWindowActions> MainWindowActions::create(
    std::shared_ptr<MainWindowController> window, WindowActionCollaborators collaborators) {
  std::shared_ptr<MainWindowActions> actions(
      new MainWindowActions(std::move(window), std::move(collaborators)));
  actions->attach();
  return actions;
}

MainWindowActions::MainWindowActions(std::shared_ptr<MainWindowController> window,
                                     WindowActionCollaborators collaborators)
    : window_(std::move(window)), collaborators_(std::move(collaborators)) {
  kf::assertMain();
}

MainWindowActions::~MainWindowActions() {
  for (auto& connection : connections_) connection.disconnect();
  // A loop still running stops at its next step: its owner is gone.
  prewarmSignal_.reset();
}

void MainWindowActions::attach() {
  std::weak_ptr<MainWindowActions> weak = weak_from_this();
  MainWindowController& window = *window_;
  auto flag = [&](kf::Property<bool>& property,
                  std::function<void(MainWindowActions&, bool, bool)> handler) {
    flagHandlers_.push_back(std::make_unique<ChangeHandler<bool>>(
        window.changeHandlers(), property.changed(), [&property] { return property.get(); },
        [weak, handler](const bool& oldValue, const bool& newValue) {
          if (const auto self = weak.lock()) handler(*self, oldValue, newValue);
        }));
  };
  flag(window.isBrowsing, &MainWindowActions::browseModeChanged);
  flag(window.isMediaBrowsing, &MainWindowActions::mediaBrowsingChanged);
  highlightHandler_ = std::make_unique<ChangeHandler<std::optional<kf::Text>>>(
      window.changeHandlers(), window.highlightedVaultPath.changed(),
      [&window] { return window.highlightedVaultPath.get(); },
      [weak](const std::optional<kf::Text>&, const std::optional<kf::Text>& path) {
        if (const auto self = weak.lock()) self->highlightedNoteChanged(path);
      });
  flag(window.isShowingCheatSheet,
       [](MainWindowActions& self, bool, bool shown) { self.cheatSheetChanged(shown); });
  flag(window.isShowingSettings,
       [](MainWindowActions& self, bool, bool shown) { self.settingsVisibilityChanged(shown); });

  connections_.push_back(window.editorVM()->noteTitle.changed().connect([weak] {
    if (const auto self = weak.lock())
      self->noteTitleChanged(self->window_->editorVM()->noteTitle.get());
  }));

  if (const auto& requests = collaborators_.requests) {
    // The request observers run inside the change itself; a handler clearing its request
    // runs once more and finds nothing.
    auto observe = [&](sigc::signal<void()>& changed, void (MainWindowActions::*handler)()) {
      connections_.push_back(changed.connect([weak, handler] {
        if (const auto self = weak.lock()) ((*self).*handler)();
      }));
    };
    observe(requests->pendingInsertion.changed(), &MainWindowActions::applyPendingCaptureInsertion);
    connections_.push_back(requests->selectVaultPathRequested.connect([weak] {
      if (const auto self = weak.lock()) self->window_->handlePendingAutomationSelection();
    }));
    observe(requests->pendingBrowseQuery.changed(), &MainWindowActions::handlePendingBrowseQuery);
    connections_.push_back(requests->openRequested.connect([weak] {
      if (const auto self = weak.lock()) self->window_->handlePendingOpenRequest();
    }));
    observe(requests->pendingCreate.changed(), &MainWindowActions::handlePendingCreateRequest);
    observe(requests->pendingShowSettings.changed(), &MainWindowActions::handlePendingShowSettings);
    // A request made while no main window existed was set before this window observed it: the
    // window's setup takes it once its vault is bound, which also clears it for later requests.
    connections_.push_back(window.vaultBound.connect([weak] {
      if (const auto self = weak.lock()) self->handlePendingShowSettings();
    }));
    auto lastCount = std::make_shared<int64_t>(requests->exportErrorCount.get());
    connections_.push_back(requests->exportErrorCount.changed().connect([weak, lastCount] {
      const auto self = weak.lock();
      if (!self) return;
      const int64_t now = self->collaborators_.requests->exportErrorCount.get();
      self->exportErrorsChanged(std::exchange(*lastCount, now), now);
    }));
    observe(requests->vaultGeneration.changed(), &MainWindowActions::vaultGenerationChanged);
  }

  kf::NotificationCenter& center = collaborators_.notifications ? *collaborators_.notifications
                                                                : kf::NotificationCenter::shared();
  observerTokens_.push_back(center.addObserver(
      "kestrowToggleTaskCompletion", [weak](const kf::Notification& notification) {
        if (const auto self = weak.lock()) self->toggleTaskCompletion(notification.userInfo);
      }));

  observerTokens_.push_back(
      center.addObserver("kestrowImportBrokenMedia", [weak](const kf::Notification& notification) {
        if (const auto self = weak.lock()) self->importBrokenMedia(notification.userInfo);
      }));

  // The other handlers of the bridge are filled when the window binds its vault.
  window.urlActionBridge()->exportCurrentNoteHandler =
      [weak](std::optional<kf::Text> name) -> kf::Expected<void, NoMatchingExportDestination> {
    const auto self = weak.lock();
    if (!self) return {};
    return self->exportCurrentNote(name);
  };
}

kf::Defaults& MainWindowActions::settings() const {
  return collaborators_.settings ? *collaborators_.settings : shortcuts::appUserDefaults();
}

std::optional<shell::Dependencies> MainWindowActions::currentDeps() const {
  if (!window_->vaultLifecycle()) return std::nullopt;
  return window_->vaultLifecycle()->deps();
}

std::optional<ExportedNote> MainWindowActions::activeNote() const {
  const auto& host = window_->renderHost();
  const auto path = host->activeVaultPath();
  if (!path) return std::nullopt;
  // The title of the note the instance renders: while browsing it differs from the editor's.
  kf::Text title;
  if (const auto deps = currentDeps(); deps && deps->vaultStore != nullptr) {
    const auto& byPath = deps->vaultStore->byPath();
    if (const auto found = byPath.find(kf::nfc(*path)); found != byPath.end()) {
      title = found->second.title;
    }
  }
  if (title.empty()) {
    const size_t slash = path->rfind(u'/');
    title = slash == kf::Text::npos ? *path : path->substr(slash + 1);
  }
  return ExportedNote{.title = std::move(title),
                      .vaultPath = path,
                      .markdown = host->renderedMarkdown().value_or(std::string()),
                      .html = host->renderedHTML().value_or(std::string()),
                      .document = host->activeDocument(),
                      .metadata = host->activeUserMetadata(),
                      .render = host->activeExportRenderer()};
}

// ---- Note actions.

void MainWindowActions::newNote() {
  MainWindowController& window = *window_;
  if (!window.isBrowsing.get()) {
    // A request, so that a key repeated before its task has run makes one note.
    requestNewNote();
    return;
  }
  // From the browser the note opens as if picked there: the search ends, the browser closes.
  notelist::NoteListViewModel& list = window.noteListVM();
  (void)list.createNote(std::nullopt);
  if (const auto selected = list.selectedVaultPath()) window.selectNote(*selected);
}

void MainWindowActions::renameNote() {
  MainWindowController& window = *window_;
  if (!window.isBrowsing.get()) {
    if (const auto& host = window.bridgeEditorHost()) host->focusTitle();
    return;
  }
  auto target = window.highlightedVaultPath.get();
  if (!target) target = window.noteListVM().selectedVaultPath();
  if (target) window.pendingRenameVaultPath.set(std::move(target));
}

void MainWindowActions::duplicateNote() {
  MainWindowController& window = *window_;
  const auto target = window.isBrowsing.get() ? window.highlightedVaultPath.get()
                                              : window.noteListVM().selectedVaultPath();
  if (!target) return;
  kf::spawnMain(weak_from_this(),
                [this, path = *target]() -> kf::Task<void> { co_await duplicateNoteTask(path); });
}

kf::Task<void> MainWindowActions::duplicateNoteTask(kf::Text vaultPath) {
  MainWindowController& window = *window_;
  // The copy is made of the latest text.
  window.editorVM()->flushPendingChanges();
  window.editorVM()->recordSessionState();
  const auto copy = window.noteListVM().duplicateNote(vaultPath);
  if (!copy) co_return;
  if (!window.isBrowsing.get()) {
    window.isBrowsing.set(true);
    // Entering the browser highlights the selection: run it now so the copy's highlight
    // comes after it.
    window.changeHandlers().runPending();
  }
  window.highlightedVaultPath.set(*copy);
  window.pendingRenameVaultPath.set(*copy);
}

void MainWindowActions::deleteNote() {
  MainWindowController& window = *window_;
  notelist::NoteListViewModel& list = window.noteListVM();
  // The browser confirms a delete: the first request arms the highlighted note, a second one
  // within its few seconds deletes it.
  if (window.isBrowsing.get()) {
    if (const auto highlighted = window.highlightedVaultPath.get()) {
      window.pendingDeleteVaultPath.set(*highlighted);
    }
    return;
  }
  const auto target = list.selectedVaultPath();
  if (!target) return;
  // A note that could not be trashed stays listed and selected.
  if (!list.deleteNote(*target)) return;
  list.selectFirstNoteOrCreate();
}

void MainWindowActions::requestNewNote() {
  notelist::NoteListViewModel& list = window_->noteListVM();
  if (list.pendingNewNote.get()) return;
  list.pendingNewNote.set(true);
  kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> {
    createPendingNewNote();
    co_return;
  });
}

void MainWindowActions::createPendingNewNote() {
  notelist::NoteListViewModel& list = window_->noteListVM();
  if (!list.pendingNewNote.get()) return;
  list.pendingNewNote.set(false);
  list.createNote(std::nullopt);
}

// ---- View and navigation actions.

void MainWindowActions::toggleRenderedPane() {
  PaneVisibilityRule(settings()).toggleRenderedPane();
}

void MainWindowActions::toggleTextPane() { PaneVisibilityRule(settings()).toggleTextPane(); }

namespace {

// The index of the selected note in `notes`, or none.
std::optional<size_t> selectedIndex(const notelist::NoteListViewModel& list,
                                    const std::vector<editor::Note>& notes) {
  const auto selected = list.selectedVaultPath();
  if (!selected) return std::nullopt;
  const auto found = std::find_if(notes.begin(), notes.end(), [&](const editor::Note& note) {
    return kf::textEqual(note.vaultPath, *selected);
  });
  if (found == notes.end()) return std::nullopt;
  return static_cast<size_t>(found - notes.begin());
}

}  // namespace

void MainWindowActions::selectPreviousNote() {
  notelist::NoteListViewModel& list = window_->noteListVM();
  const auto notes = list.notes();
  const auto index = selectedIndex(list, notes);
  if (index && *index + 1 < notes.size()) list.setSelectedVaultPath(notes[*index + 1].vaultPath);
}

void MainWindowActions::selectNextNote() {
  notelist::NoteListViewModel& list = window_->noteListVM();
  const auto notes = list.notes();
  const auto index = selectedIndex(list, notes);
  if (index && *index > 0) list.setSelectedVaultPath(notes[*index - 1].vaultPath);
}

void MainWindowActions::exportNote() {
  if (!window_->renderHost()->activeRenderInstance() || !collaborators_.exporter) return;
  kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> {
    co_await exportTask(collaborators_.exporter->destinations());
  });
}

kf::Task<void> MainWindowActions::exportNoteTask() {
  if (!window_->renderHost()->activeRenderInstance() || !collaborators_.exporter) co_return;
  auto exporting = exportTask(collaborators_.exporter->destinations());
  co_await std::move(exporting);
}

std::vector<std::string> MainWindowActions::exportDestinationNames() const {
  std::vector<std::string> names;
  if (!collaborators_.exporter) return names;
  for (const ExportDestination& destination : collaborators_.exporter->destinations()) {
    names.push_back(kf::toUtf8(destination.displayName));
  }
  return names;
}

void MainWindowActions::printNote() {
  const auto note = activeNote();
  if (!note || !collaborators_.printer) return;
  collaborators_.printer->print(*note);
}

void MainWindowActions::savePDF() {
  if (!activeNote() || !collaborators_.printer) return;
  kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> {
    const auto note = activeNote();
    if (!note) co_return;
    auto saved = co_await collaborators_.printer->savePDF(*note);
    if (!saved) window_->saveErrorMessage.set(kf::toUtf16(saved.error()));
  });
}

void MainWindowActions::showCheatSheet() {
  window_->isShowingCheatSheet.set(!window_->isShowingCheatSheet.get());
}

void MainWindowActions::toggleAppearanceControls() {
  MainWindowController& window = *window_;
  if (window.isShowingSettings.get() || window.isMediaBrowsing.get()) return;
  if (!window.showRenderedPane()) settings().set("showRenderedPane", kf::PlistValue(true));
  window.isShowingAppearanceControls.set(!window.isShowingAppearanceControls.get());
}

void MainWindowActions::openSettings(SettingsTab tab) {
  window_->pendingSettingsTab = tab;
  if (!window_->isShowingSettings.get()) showSettings();
}

void MainWindowActions::showSettings() {
  MainWindowController& window = *window_;
  window.wasBrowsingBeforeSettings = window.isBrowsing.get();
  if (window.isBrowsing.get()) window.cancelBrowse();
  if (window.isMediaBrowsing.get()) window.cancelMediaBrowse();
  window.isShowingCheatSheet.set(false);
  window.settingsToolbarVisible = true;
  window.isShowingSettings.set(true);
}

void MainWindowActions::closeSettings() { window_->isShowingSettings.set(false); }

void MainWindowActions::setBrowsingFromMenus(bool browsing) {
  MainWindowController& window = *window_;
  if (!browsing) {
    window.cancelBrowse();
    return;
  }
  if (window.isMediaBrowsing.get()) window.cancelMediaBrowse();
  if (!window.isBrowsing.get()) window.isBrowsing.set(true);
}

void MainWindowActions::toggleBrowse() {
  MainWindowController& window = *window_;
  if (window.isBrowsing.get()) {
    window.cancelBrowse();
    return;
  }
  if (window.isMediaBrowsing.get()) window.cancelMediaBrowse();
  window.isBrowsing.set(true);
}

void MainWindowActions::settingsVisibilityChanged(bool shown) {
  MainWindowController& window = *window_;
  if (shown) {
    window.flushOpenNoteState();
    return;
  }
  window.pendingSettingsTab.reset();
  // Settings may have changed how the note renders.
  if (window.renderHost()->activeRenderInstance()) window.renderHost()->reloadActiveFromVault();
  if (window.wasBrowsingBeforeSettings) {
    window.wasBrowsingBeforeSettings = false;
    window.isBrowsing.set(true);
  }
  // ... and how the editor's text syncs (prefixes, formula conventions).
  window.editorVM()->submitResync();
}

// ---- Application-wide requests.

void MainWindowActions::applyPendingCaptureInsertion() {
  const auto& requests = collaborators_.requests;
  if (!requests) return;
  const auto pending = requests->pendingInsertion.get();
  if (!pending) return;
  const auto& editor = window_->editorVM();
  // Only the window whose editor shows the capture's note takes it; the others leave it.
  const auto shown = editor->noteVaultPath.get();
  if (pending->targetVaultPath) {
    if (!shown || !kf::textEqual(*shown, *pending->targetVaultPath)) return;
  } else if (!shown) {
    return;
  }
  requests->pendingInsertion.set(std::nullopt);
  editor->setText(textWithCapture(editor->text.get(), pending->text));
}

void MainWindowActions::handlePendingBrowseQuery() {
  const auto& requests = collaborators_.requests;
  if (!requests) return;
  auto query = requests->pendingBrowseQuery.get();
  if (!query) return;
  requests->pendingBrowseQuery.set(std::nullopt);
  notelist::NoteListViewModel& list = window_->noteListVM();
  list.searchQuery.set(*query);
  list.isSearching.set(!query->empty());
  window_->isBrowsing.set(true);
}

void MainWindowActions::handlePendingCreateRequest() {
  const auto& requests = collaborators_.requests;
  if (!requests) return;
  auto request = requests->pendingCreate.get();
  if (!request) return;
  requests->pendingCreate.set(std::nullopt);
  if (window_->isBrowsing.get()) window_->cancelBrowse();
  // A link names a note as links resolve: a note of that title in any folder, in any case.
  if (const auto existing = window_->linkedVaultPath(request->target)) {
    window_->noteListVM().setSelectedVaultPath(*existing);
    return;
  }
  window_->noteListVM().createNoteFromLinkTarget(request->target);
}

void MainWindowActions::handlePendingShowSettings() {
  const auto& requests = collaborators_.requests;
  if (!requests || !requests->pendingShowSettings.get()) return;
  requests->pendingShowSettings.set(false);
  showSettings();
}

void MainWindowActions::exportErrorsChanged(int64_t oldCount, int64_t newCount) {
  // Only errors appearing where there were none open the settings; more errors do not.
  if (oldCount != 0 || newCount == 0) return;
  if (window_->isShowingSettings.get()) return;
  // The export may have been started from outside (a link, a capture) with another
  // application in front: the settings that list the error come to the front with the window.
  if (collaborators_.chrome) collaborators_.chrome->activateUnlessBackground();
  showSettings();
}

void MainWindowActions::vaultGenerationChanged() {
  // Links of the active note may now point at notes that appeared or went away.
  if (window_->renderHost()->activeRenderInstance()) {
    window_->renderHost()->reresolveActiveNoteLinks();
  }
}

void MainWindowActions::noteTitleChanged(const kf::Text& title) {
  if (collaborators_.quickCapture) collaborators_.quickCapture->setCurrentNoteTitle(title);
  if (collaborators_.chrome) {
    collaborators_.chrome->setTitle(title.empty() ? kf::Text(u"Kestrow") : title);
  }
}

namespace {

template <class T>
std::optional<T> value(const kf::PlistDictionary& info, std::string_view key) {
  const auto found = info.find(key);
  if (found == info.end()) return std::nullopt;
  if (const T* typed = found->second.getIf<T>()) return *typed;
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> currentItemLine(kf::TextView mirror, kf::TextView syncedText,
                                       const document::DocumentNode* document, uint64_t nodeID) {
  if (document == nullptr) return std::nullopt;
  const document::ItemNode* item = document->item(document::NodeID{nodeID});
  if (item == nullptr) return std::nullopt;
  const int64_t line = item->lineNumber();
  const auto mirrored = kf::splitLinesLf(mirror);
  const auto synced = kf::splitLinesLf(syncedText);
  if (line < 0 || line >= static_cast<int64_t>(mirrored.size()) ||
      line >= static_cast<int64_t>(synced.size())) {
    return std::nullopt;
  }
  // Typing since the sync may have moved or rewritten the line: then it is not the item.
  if (mirrored[static_cast<size_t>(line)] != synced[static_cast<size_t>(line)]) {
    return std::nullopt;
  }
  return line;
}

void MainWindowActions::toggleTaskCompletion(const kf::PlistDictionary& userInfo) {
  const auto vaultPath = value<std::string>(userInfo, "vaultPath");
  const auto taskLine = value<int64_t>(userInfo, "taskLine");
  const auto taskText = value<std::string>(userInfo, "taskText");
  const auto isCompleted = value<bool>(userInfo, "isCompleted");
  if (!vaultPath || !taskLine || !taskText || !isCompleted) return;
  // Only the window showing the task's note acts.
  const auto& current = window_->currentNote;
  if (!current || !kf::textEqual(current->vaultPath, kf::toUtf16(*vaultPath))) return;
  const auto& lines = collaborators_.lineCommands;
  if (!lines) return;
  const auto& model = *window_->noteModel();
  if (!model.vaultPath.get() || !kf::textEqual(*model.vaultPath.get(), current->vaultPath)) return;
  const kf::Text mirror = lines->mirrorText();
  const document::DocumentNode* document = model.document.get();

  if (*isCompleted) {
    const auto completionID = value<int64_t>(userInfo, "completionNodeID");
    if (!completionID || !value<int64_t>(userInfo, "completedByLine")) return;
    const auto line = currentItemLine(mirror, model.rawText.get(), document,
                                      static_cast<uint64_t>(*completionID));
    if (line) lines->deleteLine(*line + 1);
    return;
  }
  const kf::Text trimmed = kf::trimmed(kf::toUtf16(*taskText));
  if (trimmed.empty()) return;
  const auto taskID = value<int64_t>(userInfo, "taskNodeID");
  if (!taskID) return;
  const auto line =
      currentItemLine(mirror, model.rawText.get(), document, static_cast<uint64_t>(*taskID));
  if (!line) return;
  kf::Text completion =
      window_->environment().prefixMapping.prefixForType(markup::ItemType::completion);
  completion += u' ';
  completion += trimmed;
  lines->insertLineBelow(*line + 1, completion);
}

void MainWindowActions::importBrokenMedia(const kf::PlistDictionary& userInfo) {
  const auto vaultPath = value<std::string>(userInfo, "vaultPath");
  const auto& current = window_->currentNote;
  // Only the window whose note holds the broken line answers.
  if (!vaultPath || !current || !kf::textEqual(current->vaultPath, kf::toUtf16(*vaultPath))) {
    return;
  }
  if (!value<int64_t>(userInfo, "line") || !value<int64_t>(userInfo, "nodeID")) return;
  if (!collaborators_.lineCommands || !collaborators_.filePicker) return;
  kf::spawnMain(weak_from_this(), [this, info = userInfo]() -> kf::Task<void> {
    co_await importBrokenMediaTask(info);
  });
}

kf::Task<void> MainWindowActions::importBrokenMediaTask(kf::PlistDictionary userInfo) {
  const int64_t indentLevel = value<int64_t>(userInfo, "indentLevel").value_or(0);
  const std::string sourcePath = value<std::string>(userInfo, "sourcePath").value_or("");
  const auto nodeID = static_cast<uint64_t>(*value<int64_t>(userInfo, "nodeID"));
  const kf::Text notePath = kf::toUtf16(*value<std::string>(userInfo, "vaultPath"));

  std::vector<std::string> extensions;
  for (const auto& extension : media::imageMediaExtensions()) extensions.push_back(extension);
  for (const auto& extension : media::videoMediaExtensions()) extensions.push_back(extension);
  FilePickerRequest request{
      .prompt = kf::tr("Import", "Open-panel confirm button for media import"),
      .message = kf::tr("Choose the media file to import into your vault.",
                        "Open-panel message for media import"),
      .extensions = extensions,
      .startFolder = std::nullopt};
  if (const auto folder = std::filesystem::path(sourcePath).parent_path(); !folder.empty()) {
    request.startFolder = folder;
  }
  const auto chosen = co_await collaborators_.filePicker->chooseFile(std::move(request));
  if (!chosen) co_return;
  const std::string extension = kf::toUtf8(kf::lowerPosix(
      kf::toUtf16(chosen->extension().string().substr(chosen->extension().empty() ? 0 : 1))));
  if (!media::imageMediaExtensions().contains(extension) &&
      !media::videoMediaExtensions().contains(extension)) {
    co_return;
  }
  const auto& lifecycle = window_->vaultLifecycle();
  if (!lifecycle || !lifecycle->vaultManager()) co_return;
  auto imported = media::importMediaFile(*chosen, lifecycle->vaultManager()->vaultURL(),
                                         std::nullopt, media::originalMediaNamesSetting());
  if (!imported) co_return;

  // The panel was modal but the note may have changed meanwhile: the line is found again.
  const auto& current = window_->currentNote;
  if (!current || !kf::textEqual(current->vaultPath, notePath)) co_return;
  const auto& model = *window_->noteModel();
  const auto line = currentItemLine(collaborators_.lineCommands->mirrorText(), model.rawText.get(),
                                    model.document.get(), nodeID);
  if (!line) co_return;
  kf::Text text;
  for (int64_t level = 0; level < indentLevel; ++level) text += u"  ";
  text += mediaLine(window_->environment().prefixMapping, kf::toUtf16(*imported));
  collaborators_.lineCommands->replaceLine(*line + 1, text);
}

// ---- Automation.

kf::Expected<void, NoMatchingExportDestination> MainWindowActions::exportCurrentNote(
    const std::optional<kf::Text>& name) {
  const auto stored = collaborators_.exporter ? collaborators_.exporter->destinations()
                                              : std::vector<ExportDestination>();
  auto chosen = matchingExportDestinations(stored, name);
  if (name && !name->empty() && chosen.empty()) {
    return kf::unexpected(NoMatchingExportDestination{.name = *name});
  }
  kf::spawnMain(weak_from_this(), [this, chosen = std::move(chosen)]() mutable -> kf::Task<void> {
    co_await exportTask(std::move(chosen));
  });
  return {};
}

kf::Task<void> MainWindowActions::exportTask(std::vector<ExportDestination> destinations) {
  auto note = activeNote();
  if (!note || !collaborators_.exporter) co_return;
  if (destinations.empty()) {
    // Destinations may have been configured since the request was made.
    destinations = collaborators_.exporter->destinations();
    if (destinations.empty()) {
      collaborators_.exporter->copyNoteToClipboard(*note);
      co_return;
    }
  }
  co_await collaborators_.exporter->exportToDestinations(std::move(*note), std::move(destinations));
}

}  // namespace kestrow::window
