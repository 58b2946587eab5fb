/*
 * Builds one main window's models, connects them to each other, and carries out switches between
 * note browsing, media browsing and editing. Construction has two stages: the constructor makes
 * the models from the collaborators or their defaults, then create adds whatever needs a shared or
 * weak pointer to the finished window. Changes come back through handlers that hold the window
 * weakly, so a selection set on the note list reaches selectionDidChange without a direct call.
 * Closing the window, quitting and deleting the open note all meet in flushOpenNoteState. Mode
 * switches are kept in observable properties plus a few plain fields that remember what to restore
 * afterwards.
 */
#include "app/window/MainWindowController.h"

#include <cassert>
#include <cmath>
#include <string>
#include <utility>

#include "app/editor/EditorViewModel.h"
#include "app/editor/NoteModel.h"
#include "app/editor/NoteSessionState.h"
#include "app/editor/Squash.h"
#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "app/shell/AppServices.h"
#include "app/shell/DiagnosticsCoordinator.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/window/SharedIgnoredSpelling.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"

namespace kestrow::window {

namespace {

// The editor as the vault binding sees it: told about outside changes of the open note's file.
class WindowBoundEditor final : public shell::BoundEditor {
 public:
  // Held weakly, so whoever keeps this adapter does not keep the editor alive. Once the editor is
  // gone, the queries answer false and the commands do nothing.
  explicit WindowBoundEditor(std::weak_ptr<editor::EditorViewModel> editor)
      : editor_(std::move(editor)) {}
  void setExternallyModified(bool modified) override {
    if (const auto editor = editor_.lock()) editor->setExternallyModified(modified);
  }
  bool hasUnsavedChanges() const override {
    const auto editor = editor_.lock();
    if (!editor) return false;
    // A title edit still waiting in the debouncer counts as unsaved even when the text matches.
    // The text is compared with what was loaded by canonical equivalence, so a mere difference in
    // Unicode composition is not a change.
    return editor->titleDebouncer().hasPendingAction() ||
           !editor::CanonicallyEqual{}(editor->text.shared(), editor->loadedText.shared());
  }
  bool isOwnFileVersion(const kf::SharedText& fileText) const override {
    const auto editor = editor_.lock();
    return editor && editor->isOwnFileVersion(fileText);
  }
  void flushPendingChanges() override {
    if (const auto editor = editor_.lock()) editor->flushPendingChanges();
  }
  void reloadOpenNoteFromDisk() override {
    if (const auto editor = editor_.lock()) editor->reloadFromDisk();
  }

 private:
  std::weak_ptr<editor::EditorViewModel> editor_;
};

// The window's editor as the application's quit flush sees it: flushing it saves everything
// the window holds for its note, not only the editor's text.
class WindowEditorSession final : public shell::EditorSession {
 public:
  explicit WindowEditorSession(std::weak_ptr<MainWindowController> window)
      : window_(std::move(window)) {}
  // No value has two causes: the window is gone, or its editor has no note.
  std::optional<kf::Text> noteVaultPath() const override {
    const auto window = window_.lock();
    if (!window) return std::nullopt;
    return window->editorVM()->noteVaultPath.get();
  }
  shell::WindowId window() const override {
    const auto window = window_.lock();
    return window ? window->windowId() : 0;
  }
  kf::Expected<void, std::string> flushPendingChanges() override {
    const auto window = window_.lock();
    // A window that is already gone has nothing left to write, which counts as success, not as an
    // error.
    if (!window) return {};
    window->flushOpenNoteState();
    // flushOpenNoteState returns nothing, so failure is read from the editor afterwards: a body
    // still unsaved after the flush means that the write did not succeed.
    if (window->editorVM()->hasUnsavedBody()) {
      return kf::unexpected(std::string("its text could not be written"));
    }
    return {};
  }
  void recordSessionState() override {
    if (const auto window = window_.lock()) window->editorVM()->recordSessionState();
  }

 private:
  std::weak_ptr<MainWindowController> window_;
};

}  // namespace

WindowMinimumSize minimumWindowSize(bool isShowingSettings, bool showRenderedPane,
                                    bool showTextPane) {
  constexpr double height = 400;
  // The settings are tested first, so the panes have no influence while they are shown. With both
  // panes stored as hidden the width is 300, the same as for one pane.
  if (isShowingSettings) return {.width = 480, .height = height};
  return {.width = showRenderedPane && showTextPane ? 600.0 : 300.0, .height = height};
}

kf::Text mediaLine(const markup::PrefixMapping& mapping, kf::TextView fileName) {
  kf::Text line = mapping.prefixForType(markup::ItemType::media);
  line += u' ';
  line += fileName;
  return line;
}

// Works on views into both arguments and copies only while joining, so the result is independent
// of them. Splitting keeps a trailing empty line: "a\n" becomes "a" and "", and an empty text
// becomes one empty line. The list is therefore never empty, and joining without an insertion
// would give back the same text.
kf::Text textWithInsertedLine(kf::TextView text, kf::TextView line, int64_t index) {
  std::vector<kf::TextView> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(u'\n', start);
    if (end == kf::TextView::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The editor never reports a negative line; one counts as the first line.
  const auto at = static_cast<size_t>(std::max<int64_t>(index, 0));
  // With "a\nb" and index 5 there are two lines, so an empty one is added and the result is
  // "a\nb\n\nX". With "a\nb\n" and index 2 the empty last line still counts, so the other branch
  // runs and gives "a\nb\nX\n".
  if (at >= lines.size()) {
    if (!text.empty() && text.back() != u'\n') lines.push_back(kf::TextView());
    lines.push_back(line);
  } else {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  }
  kf::Text joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += u'\n';
    joined += lines[i];
  }
  return joined;
}

// Sizes that round alike share one cached value: "Serif" at 15.6 and at 16 both give
// "editorTitleCapTop.Serif@16".
std::string editorTitleCapTopKey(std::string_view family, double size) {
  // std::llround rounds halves away from zero: 15.5 gives 16, 15.49 gives 15.
  return "editorTitleCapTop." + std::string(family) + "@" + std::to_string(std::llround(size));
}

const kf::Logger& MainWindowController::logger() {
  static const kf::Logger contentView("ContentView");
  return contentView;
}

// The constructor is private, so make_shared cannot be used. The handlers are installed only after
// the shared pointer owns the window, because weak_from_this gives an empty pointer inside the
// constructor and each handler would then find no window.
std::shared_ptr<MainWindowController> MainWindowController::create(
    WindowEnvironment environment, WindowCollaborators collaborators) {
  std::shared_ptr<MainWindowController> window(
      new MainWindowController(std::move(environment), std::move(collaborators)));
  window->boundEditor_ = std::make_shared<WindowBoundEditor>(window->editorVM_);
  window->editorSession_ = std::make_shared<WindowEditorSession>(window);
  window->installChangeHandlers();
  window->settingsConnection_ =
      window->settings().changed.connect([raw = window.get()](const std::string& key) {
        if (key == markup::prefixMappingKey) raw->storedPrefixMappingChanged();
      });
  return window;
}

// The order matters where one step uses another's result: the editor view model must exist before
// configureEditorInputs fills it in. Nothing here may need a shared pointer to the window; such
// work belongs in create.
MainWindowController::MainWindowController(WindowEnvironment environment,
                                           WindowCollaborators collaborators)
    : environment_(std::move(environment)), collaborators_(std::move(collaborators)) {
  kf::assertMain();
  const kf::Clock& clock = collaborators_.clock ? *collaborators_.clock : kf::systemClock();
  assert(collaborators_.makeRenderHost && "a window needs a render host");
  noteListVM_ = std::make_shared<notelist::NoteListViewModel>(clock, collaborators_.settings);
  editorVM_ = editor::EditorViewModel::create(clock, collaborators_.handoff);
  editorVM_->remoteMediaDownloader = collaborators_.remoteMediaDownloader;
  configureEditorInputs();
  renderHost_ = collaborators_.makeRenderHost(renderHostCapacity);
  noteModel_ = std::make_shared<editor::NoteModel>();
  noteSessionState_ = collaborators_.noteSessionState ? collaborators_.noteSessionState
                                                      : editor::NoteSessionState::shared();
  // A supplied factory has the last word: the default is not tried when it returns null. If the
  // default cannot be made either, the pointer stays null and runSetup ends without binding a
  // vault.
  if (collaborators_.makeVaultLifecycle) {
    vaultLifecycle_ = collaborators_.makeVaultLifecycle();
  } else if (auto made = shell::VaultLifecycleCoordinator::createForWindow(
                 {.ignoredSpelling = std::make_shared<SharedIgnoredSpelling>(),
                  .tutorialResources = kf::resourcesFolder()})) {
    vaultLifecycle_ = std::move(*made);
  }
  urlActionBridge_ = std::make_shared<URLActionBridge>();
  mediaBrowserVM_ = std::make_shared<mediabrowser::MediaBrowserViewModel>();
  // Set before installChangeHandlers connects to the property, so the snapshot handler starts from
  // the window's initial environment.
  environmentSnapshot_.set(ContentEnvSnapshot{.prefixMapping = environment_.prefixMapping,
                                              .kinds = environment_.autocompleteEnabledKinds});
}

MainWindowController::~MainWindowController() {
  // The handlers made in installChangeHandlers need no such step for the window's sake, since they
  // lock a weak pointer and do nothing once it is gone.
  for (auto& connection : navigatorConnections_) connection.disconnect();
  settingsConnection_.disconnect();
}

namespace {

// The typography locale from the window's own locale settings (which outlive the window).
class WindowLocaleSettings final : public editor::LocaleSettingsSource {
 public:
  explicit WindowLocaleSettings(const rendered::LocaleSettings& settings) : settings_(settings) {}
  [[nodiscard]] formatting::TypographyLocale typographyLocale() const override {
    return settings_.makeTypographyLocale();
  }

 private:
  const rendered::LocaleSettings& settings_;
};

}  // namespace

// Must run after editorVM_ is created and environment_ is set. A null settings pointer in the
// environment selects the process-wide source instead.
void MainWindowController::configureEditorInputs() {
  const rendered::RenderSettings& renderSettings = environment_.renderSettings
                                                       ? *environment_.renderSettings
                                                       : rendered::RenderSettings::shared();
  renderSettingsSource_ = editor::makeRenderSettingsSource(renderSettings);
  editorVM_->renderSettings = renderSettingsSource_;
  editorVM_->localeSettings =
      environment_.localeSettings
          ? std::make_shared<WindowLocaleSettings>(*environment_.localeSettings)
          : editor::makeSharedLocaleSettingsSource();
  // Captures the store, not its present contents, so each call loads the disabled prefixes afresh.
  // The store must outlive the editor view model.
  editorVM_->disabledPrefixes = [store = &settings()] {
    return editor::assist::loadDisabledPrefixes(*store);
  };
  // Note openings become crash-report breadcrumbs (kept only while crash reporting runs).
  editor::EditorViewModel::setNoteOpenBreadcrumbRecorder(
      [](std::string_view category, std::string_view message, int64_t size) {
        shell::DiagnosticsCoordinator::shared().breadcrumb(
            std::string(category), std::string(message), shell::BreadcrumbLevel::info,
            kf::PlistDictionary{{"size", kf::PlistValue(size)}});
      });
}

void MainWindowController::installChangeHandlers() {
  // In the order the window's change handlers run: the selection first, the environment
  // snapshot last.
  std::weak_ptr<MainWindowController> weak = weak_from_this();
  selectionHandler_ = std::make_unique<ChangeHandler<std::optional<kf::Text>>>(
      changeHandlers_, noteListVM_->selectedVaultPathChanged(),
      [list = noteListVM_.get()] { return list->selectedVaultPath(); },
      [weak](const std::optional<kf::Text>& oldPath, const std::optional<kf::Text>& newPath) {
        if (const auto window = weak.lock()) window->selectionDidChange(oldPath, newPath);
      });
  noteListVM_->noteCreationFailed().connect([weak](const std::optional<kf::FsError>& error) {
    if (const auto window = weak.lock()) window->noteCouldNotBeCreated(error);
  });
  // Runs before the file goes, so that pending edits are written to the note while it is still in
  // place.
  noteListVM_->noteWillBeDeleted().connect([weak](const kf::Text& vaultPath) {
    if (const auto window = weak.lock()) window->flushNoteAboutToChange(vaultPath);
  });
  noteListVM_->noteDeleteFailed().connect(
      [weak](const kf::Text& vaultPath, const std::optional<kf::FsError>& error) {
        if (const auto window = weak.lock()) window->noteCouldNotBeDeleted(vaultPath, error);
      });
  snapshotHandler_ = std::make_unique<ChangeHandler<ContentEnvSnapshot>>(
      changeHandlers_, environmentSnapshot_.changed(),
      [this] { return environmentSnapshot_.get(); },
      [weak](const ContentEnvSnapshot&, const ContentEnvSnapshot& snapshot) {
        if (const auto window = weak.lock()) window->environmentSnapshotChanged(snapshot);
      });
}

kf::Defaults& MainWindowController::settings() const {
  return collaborators_.settings ? *collaborators_.settings : shortcuts::appUserDefaults();
}

bool MainWindowController::showRenderedPane() const {
  return settings().storedBool("showRenderedPane").value_or(true);
}

bool MainWindowController::showTextPane() const {
  return settings().storedBool("showTextPane").value_or(true);
}

double MainWindowController::windowOpacity() const {
  return rendered::readWindowOpacity(settings());
}

WindowMinimumSize MainWindowController::minimumSize() const {
  return minimumWindowSize(isShowingSettings.get(), showRenderedPane(), showTextPane());
}

// ---- Appearance.

void MainWindowController::contentDidAppear() {
  setupTask_ = kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> { co_await runSetup(); });
}

// The flag lives on the vault binding. Both a missing binding and one already loaded end the task
// at once.
kf::Task<void> MainWindowController::runSetup() {
  // A window whose content is shown again does not bind its vault twice.
  if (!vaultLifecycle_ || vaultLifecycle_->hasLoaded) co_return;
  // Set before the await: if the content appears again while binding is suspended, the second task
  // already sees the flag and returns.
  vaultLifecycle_->hasLoaded = true;
  co_await bindVaultOnAppear();
}

void MainWindowController::contentDidDisappear() {
  if (collaborators_.quickCapture) {
    collaborators_.quickCapture->editorDidCloseNote(editorVM_->noteVaultPath.get());
  }
}

void MainWindowController::windowWillClose() { flushOpenNoteState(); }

void MainWindowController::flushNoteAboutToChange(const kf::Text& vaultPath) {
  const auto& shown = editorVM_->noteVaultPath.get();
  // Paths are compared in NFC because the same name can be spelled in two ways: "é" as one code
  // point or as "e" with a combining accent. A plain comparison would miss the match and skip the
  // flush.
  if (shown && kf::nfc(*shown) == kf::nfc(vaultPath)) flushOpenNoteState();
}

// Shared by closing, the quit flush and flushNoteAboutToChange, so anything that must survive all
// three belongs here. The scroll position is captured only when a render instance is active, as
// there is none to read otherwise. Write failures are not reported from here.
void MainWindowController::flushOpenNoteState() {
  kf::assertMain();
  if (!editorVM_->noteVaultPath.get()) return;
  editorVM_->recordSessionState();
  if (renderHost_->activeRenderInstance()) renderHost_->captureScrollPositionNow();
  editorVM_->flushPendingChanges();
}

// ---- Mode operations.

void MainWindowController::createNote() { noteListVM_->createNote(std::nullopt); }

// Only sets the selection; the note is opened by the selection handler, which runs on a later
// turn. Code after this call must not expect the editor to show the new note yet.
void MainWindowController::selectNote(const kf::Text& vaultPath) {
  noteListVM_->clearSearch();
  noteListVM_->setSelectedVaultPath(vaultPath);
  isBrowsing.set(false);
}

void MainWindowController::cancelBrowse() {
  // Outside browsing this does nothing, so a search text is left alone.
  if (!isBrowsing.get()) return;
  noteListVM_->clearSearch();
  isBrowsing.set(false);
}

void MainWindowController::browseNotes() {
  if (!isBrowsing.get()) isBrowsing.set(true);
}

// Leaves the note browser and the cheat sheet first, so the modes do not overlap. The cursor line
// is stored now, as insertMedia later uses this line and not wherever the cursor is by then.
void MainWindowController::swapToMedia() {
  if (isMediaBrowsing.get()) return;
  if (isBrowsing.get()) cancelBrowse();
  isShowingCheatSheet.set(false);
  mediaBrowseCursorLine = editorVM_->cursorLine.get();
  if (collaborators_.scanMediaForBrowser) {
    // Posted to a later turn so that the switch does not wait for the scan to start. If the window
    // goes away before that turn, no scan is started.
    kf::postToMain([weak = weak_from_this()] {
      if (const auto window = weak.lock()) window->collaborators_.scanMediaForBrowser();
    });
  }
  isMediaBrowsing.set(true);
  // The flag records that the pane was opened only for the media browser. cancelMediaBrowse hides
  // the pane again only when it is set, so a pane the user already had open stays open.
  if (!showRenderedPane()) {
    mediaPaneWasHidden = true;
    if (paneVisibility.driver) paneVisibility.driver(PaneSide::rendered, true, true);
  }
}

void MainWindowController::cancelMediaBrowse() {
  if (!isMediaBrowsing.get()) return;
  isMediaBrowsing.set(false);
  if (mediaPaneWasHidden) {
    if (paneVisibility.driver) paneVisibility.driver(PaneSide::rendered, false, true);
    mediaPaneWasHidden = false;
  }
}

// Media browsing ends first, which also hides a pane that was opened just for it, and then the
// note browser is shown.
void MainWindowController::swapToNotes() {
  cancelMediaBrowse();
  if (!isBrowsing.get()) isBrowsing.set(true);
}

// With a remembered line of 0 the media line becomes the first line of the text, and with 2 it
// lands after the first two lines. Leaving the media browser comes last and restores the panes.
void MainWindowController::insertMedia(const kf::Text& fileName) {
  const kf::Text line = mediaLine(environment_.prefixMapping, fileName);
  editorVM_->setText(textWithInsertedLine(editorVM_->text.get(), line, mediaBrowseCursorLine));
  cancelMediaBrowse();
}

// A host without an active render instance has nothing to reload. The editor view model receives
// the render host here and not at construction, so until the split pane appears this class has not
// linked the two.
void MainWindowController::splitPaneDidAppear() {
  if (renderHost_->activeRenderInstance()) renderHost_->reloadActiveFromVault();
  editorVM_->renderHost = renderHost_;
}

void MainWindowController::settingsDidAppear() { settingsToolbarVisible = false; }

}  // namespace kestrow::window
