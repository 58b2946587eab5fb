#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/Note.h"
#include "app/editor/pane/EditorFocusCoordinator.h"
#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/settings/SettingsTab.h"
#include "app/shell/AppServices.h"
#include "app/window/ChangeHandler.h"
#include "app/window/PaneVisibility.h"
#include "app/window/URLActionBridge.h"
#include "app/window/WindowServices.h"
#include "core/autocomplete/AutocompleteModel.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/Observable.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}  // namespace kf
namespace kestrow::editor {
class EditorViewModel;
class LocaleSettingsSource;
class NoteModel;
class RenderSettingsSource;
class NoteSessionState;
}  // namespace kestrow::editor
namespace kestrow::rendered {
class LocaleSettings;
class RenderSettings;
}  // namespace kestrow::rendered
namespace kestrow::resolution {
class ResolveHandoff;
}  // namespace kestrow::resolution
namespace kestrow::shell {
class EditorSession;
class VaultLifecycleCoordinator;
class BoundEditor;
}  // namespace kestrow::shell

namespace kestrow::window {

// A heading to scroll both panes to once the note at `vaultPath` has opened.
struct FragmentNavigation {
  kf::Text vaultPath;
  kf::Text fragment;
  bool operator==(const FragmentNavigation&) const = default;
};

// Render prewarming while the note browser is shown: the notes to warm next and when the last
// wake-up was sent (monotonic nanoseconds).
struct PrewarmState {
  std::vector<kf::Text> target;
  // The notes the browser lists, in order, taken from its rows (none while they are behind the
  // list): the neighbours of each highlight are found there without a search of their own.
  // Unset, or when it gives none, the list is asked.
  std::function<std::optional<std::vector<kf::Text>>()> shownVaultPaths;
  std::optional<int64_t> lastSignalAt;
  kf::TaskHandle task;
};

// The environment inputs the editor host follows. Equal when the mappings' JSON texts and the
// kind sets are equal.
struct ContentEnvSnapshot {
  markup::PrefixMapping prefixMapping;
  std::set<autocomplete::TriggerKind> kinds;
  bool operator==(const ContentEnvSnapshot& other) const {
    return prefixMapping.rawValue() == other.prefixMapping.rawValue() && kinds == other.kinds;
  }
};

// In points.
struct WindowMinimumSize {
  double width = 0;
  double height = 0;
  bool operator==(const WindowMinimumSize&) const = default;
};

// The window's smallest size: 480 wide while the settings are shown, else 600 with both panes
// and 300 with one; always 400 high.
[[nodiscard]] WindowMinimumSize minimumWindowSize(bool isShowingSettings, bool showRenderedPane,
                                                  bool showTextPane);

// The media line for `fileName`: the media prefix of `mapping` (empty when the type has none),
// a space, the name.
[[nodiscard]] kf::Text mediaLine(const markup::PrefixMapping& mapping, kf::TextView fileName);

// `text` with `line` inserted before 0-based line `index`; an index at or past the end appends
// it, after an empty line when the text is not empty and does not end with a line feed.
[[nodiscard]] kf::Text textWithInsertedLine(kf::TextView text, kf::TextView line, int64_t index);

// The settings key of the cached cap-top offset of the editor's title for a font:
// "editorTitleCapTop." + family + "@" + the size rounded half away from zero.
[[nodiscard]] std::string editorTitleCapTopKey(std::string_view family, double size);

// The window's environment values: what the application hands every main window.
struct WindowEnvironment {
  markup::PrefixMapping prefixMapping = markup::PrefixMapping::defaultMapping();
  std::set<autocomplete::TriggerKind> autocompleteEnabledKinds;
  // Null: the process's own.
  rendered::RenderSettings* renderSettings = nullptr;
  rendered::LocaleSettings* localeSettings = nullptr;
  // Opens a window scene ("main", "preview") with an optional token.
  std::function<void(const std::string& scene, const std::optional<std::string>& token)> openWindow;
};

// The services a window is built over. Everything but `makeRenderHost` may be left empty.
struct WindowCollaborators {
  // Makes the window's render host with the given capacity (required).
  std::function<std::shared_ptr<WindowRenderHost>(int64_t capacity)> makeRenderHost;
  // Makes the window's vault binding; by default over the application's container. A window
  // without one (the internal default vault could not be made) never binds a vault.
  std::function<std::shared_ptr<shell::VaultLifecycleCoordinator>()> makeVaultLifecycle;
  // Builds the editor page host at the first wiring; none: the window has no page host.
  EditorHostFactory makeEditorHost;
  // The process's session state by default.
  std::shared_ptr<editor::NoteSessionState> noteSessionState;
  std::shared_ptr<CaptureEditorTracking> quickCapture;
  std::shared_ptr<AutomationWindowHooks> automation;
  std::shared_ptr<NoteSwitching> noteSwitcher;
  // Scans the vault's media into the media browser (started, not awaited).
  std::function<void()> scanMediaForBrowser;
  // The application's settings store by default.
  kf::Defaults* settings = nullptr;
  // The system clock by default; must outlive the window.
  const kf::Clock* clock = nullptr;
  // The editor's resolve hand-off (the standard one by default); must outlive the window.
  resolution::ResolveHandoff* handoff = nullptr;
  // Stores web media of media lines in the vault; none: they stay as written.
  std::shared_ptr<editor::RemoteMediaDownloader> remoteMediaDownloader;
};

// The state and models of one main window, with the operations that bind it to the vault,
// open notes into its editor and rendered pane and switch between its modes. The window's
// widgets hold it, draw from it and forward intents to it. Made with `create` (owned by a
// shared pointer: tasks and providers hold it weakly). Main thread only.
class MainWindowController : public std::enable_shared_from_this<MainWindowController> {
 public:
  static constexpr int64_t renderHostCapacity = 4;
  // Showing and hiding the settings fade what comes on screen in over this long (seconds).
  static constexpr double settingsFadeSeconds = 0.2;
  static constexpr double titleBarHoverDelay = 0.3;
  static constexpr double titleBarHoverZoneHeight = 38;
  static constexpr double titleBarHoverZoneWidth = 100;
  static constexpr double swipeThreshold = 50;
  static constexpr double swipeCooldown = 0.5;

  // Creates the per-window models in this order: note list, editor view model, render host,
  // note model, session state, vault binding, prewarm record, pane visibility, URL action
  // bridge. None is handed to another here: wiring links them.
  [[nodiscard]] static std::shared_ptr<MainWindowController> create(
      WindowEnvironment environment, WindowCollaborators collaborators);
  ~MainWindowController();
  MainWindowController(const MainWindowController&) = delete;
  MainWindowController& operator=(const MainWindowController&) = delete;

  // ---- Models.
  [[nodiscard]] notelist::NoteListViewModel& noteListVM() const { return *noteListVM_; }
  [[nodiscard]] std::weak_ptr<notelist::NoteListViewModel> noteListVMHandle() const {
    return noteListVM_;
  }
  [[nodiscard]] const std::shared_ptr<editor::EditorViewModel>& editorVM() const {
    return editorVM_;
  }
  [[nodiscard]] const std::shared_ptr<WindowRenderHost>& renderHost() const { return renderHost_; }
  [[nodiscard]] const std::shared_ptr<editor::NoteModel>& noteModel() const { return noteModel_; }
  [[nodiscard]] const std::shared_ptr<editor::NoteSessionState>& noteSessionState() const {
    return noteSessionState_;
  }
  [[nodiscard]] const std::shared_ptr<WindowEditorHost>& bridgeEditorHost() const {
    return bridgeEditorHost_;
  }
  [[nodiscard]] const std::shared_ptr<shell::VaultLifecycleCoordinator>& vaultLifecycle() const {
    return vaultLifecycle_;
  }
  // The window's media browser state, kept for the window's life.
  [[nodiscard]] const std::shared_ptr<mediabrowser::MediaBrowserViewModel>& mediaBrowserVM() const {
    return mediaBrowserVM_;
  }
  [[nodiscard]] const std::shared_ptr<URLActionBridge>& urlActionBridge() const {
    return urlActionBridge_;
  }
  [[nodiscard]] const WindowEnvironment& environment() const { return environment_; }
  // Where keyboard focus goes in this window: made by the window's view with its focus port (the
  // controller has no widgets) and read by the editor pane, the overlays and the activation hook.
  std::shared_ptr<editor::EditorFocusCoordinator> focusCoordinator;

  // ---- Window state.
  kf::Property<bool> isBrowsing;
  kf::Property<bool> isShowingSettings;
  kf::Property<bool> isShowingCheatSheet;
  kf::Property<bool> isMediaBrowsing;
  kf::Property<bool> isShowingAppearanceControls;
  kf::Property<bool> isTitleBarHovering;
  kf::Property<std::optional<kf::Text>> highlightedVaultPath;
  kf::Property<std::optional<kf::Text>> pendingDeleteVaultPath;
  kf::Property<std::optional<kf::Text>> pendingRenameVaultPath;
  kf::Property<std::optional<kf::Text>> saveErrorMessage;
  // Emitted each time the window has bound its vault and published its models to the
  // container (the program reopens the reference windows of the last run then).
  sigc::signal<void()> vaultBound;
  std::optional<settings::SettingsTab> pendingSettingsTab;
  bool wasBrowsingBeforeSettings = false;
  bool settingsToolbarVisible = false;
  bool renderedPaneWasHidden = false;
  bool textPaneWasHidden = false;
  bool mediaPaneWasHidden = false;
  bool cheatSheetPaneWasHidden = false;
  // Editor line remembered when the media browser opened: where chosen media is inserted.
  int64_t mediaBrowseCursorLine = 0;
  std::optional<FragmentNavigation> pendingFragmentNavigation;
  // The note shown in the window, without its text (the editor's); kept when the selection
  // becomes empty.
  std::optional<editor::Note> currentNote;
  PrewarmState prewarmState;
  PaneVisibilityController paneVisibility;

  // The three settings shared by every main window ("showRenderedPane", "showTextPane": true
  // when absent; "windowOpacity": 1.0 when absent).
  [[nodiscard]] bool showRenderedPane() const;
  [[nodiscard]] bool showTextPane() const;
  [[nodiscard]] double windowOpacity() const;
  [[nodiscard]] WindowMinimumSize minimumSize() const;

  // ---- Appearance.
  // The content was shown: starts the setup task (binding the vault once per window).
  void contentDidAppear();
  // The content went away: the capture service no longer counts on the editor's note.
  void contentDidDisappear();
  // The window is closing: what the editor holds is written now.
  void windowWillClose();
  // The setup task itself.
  [[nodiscard]] kf::Task<void> runSetup();
  // Saves the open note's editor state, rendered position and pending text, title and session
  // state; nothing while the editor has no note.
  void flushOpenNoteState();
  // flushOpenNoteState when the editor shows the note at `vaultPath`, whose file is about to be
  // changed or moved away.
  void flushNoteAboutToChange(const kf::Text& vaultPath);
  // The toolkit window showing this controller's models, as the window system names it; 0 until
  // the window tells it.
  [[nodiscard]] shell::WindowId windowId() const { return windowId_; }
  void setWindowId(shell::WindowId id) { windowId_ = id; }

  // ---- Mode operations.
  void createNote();
  // A new note could not be made (`error`; none while the vault folder is away): the notice
  // says so, and that the open note stays the one typed into; with no note of the vault open,
  // the editor takes no typing until one opens.
  void noteCouldNotBeCreated(const std::optional<kf::FsError>& error);
  // Tells the user that the note stays: its file could not be trashed (no error: the vault
  // folder is away).
  void noteCouldNotBeDeleted(const kf::Text& vaultPath, const std::optional<kf::FsError>& error);
  void selectNote(const kf::Text& vaultPath);
  void cancelBrowse();
  void browseNotes();
  void swapToMedia();
  void cancelMediaBrowse();
  void swapToNotes();
  void insertMedia(const kf::Text& fileName);
  void splitPaneDidAppear();
  void settingsDidAppear();

  // ---- Editor host wiring.
  [[nodiscard]] EditorHostProviders makeEditorHostProviders();
  // The environment's prefix mapping and enabled kinds changed (through a change handler).
  void setEnvironmentInputs(markup::PrefixMapping mapping,
                            std::set<autocomplete::TriggerKind> kinds);
  void environmentSnapshotChanged(const ContentEnvSnapshot& snapshot);
  // The settings store's prefix mapping ("prefixMapping", written by the Markup settings)
  // changed: it joins the enabled kinds the window has in the environment snapshot, so the
  // editor, its host and the capture service follow it without a restart.
  void storedPrefixMappingChanged();
  void titleMetricsChanged(double capTopPx);

  // ---- Vault binding and note opening.
  [[nodiscard]] kf::Task<void> bindVaultOnAppear();
  void registerWindow();
  void wireVault();
  void wireAutomation();
  void selectionDidChange(const std::optional<kf::Text>& oldPath,
                          const std::optional<kf::Text>& newPath);
  // The note of `vaultPath` as the vault store lists it with its file's text; none when the
  // store does not list it or its file cannot be read as text.
  [[nodiscard]] std::optional<editor::Note> loadNoteFromVault(const kf::Text& vaultPath) const;
  void openNote(const kf::Text& vaultPath);
  void handlePendingAutomationSelection();
  // Automation deleted the note at `vaultPath`: when the window shows it, the window goes on
  // with the first note left (or a new one), as after deleting the note from the menu.
  void leaveDeletedNote(const kf::Text& vaultPath);
  void handlePendingOpenRequest();
  void revealFragment(const kf::Text& fragment);

  // ---- In-app links.
  // Carries out the in-app navigator's requests from now on (and any waiting one): opens go
  // through `handlePendingOpenRequest`, creates through `handlePendingCreateRequest`; and
  // resolves the shown note's links again whenever the vault's note list changes.
  void observeInAppNavigator();
  // Takes the navigator's create request: leaves the note browser and makes and opens a note
  // for the target, or opens the note that already has that name. A file is never replaced.
  void handlePendingCreateRequest();
  // The note a link names: the note listed under that vault path, else the one note whose
  // title it is (compared as the note list compares titles); none when no note matches.
  [[nodiscard]] std::optional<kf::Text> linkedVaultPath(const kf::Text& name) const;
  // Returns to the note shown before the last link was followed (notes gone since are
  // skipped). `canGoBack` says whether there is one.
  void goBack();
  kf::Property<bool> canGoBack;
  // How many notes the window remembers for going back.
  static constexpr size_t backHistoryLimit = 50;

  // The window's change handlers, run on the turn after the change.
  [[nodiscard]] ChangeHandlerGroup& changeHandlers() { return changeHandlers_; }
  // The logger of the window's failures ("ContentView").
  [[nodiscard]] static const kf::Logger& logger();

 private:
  MainWindowController(WindowEnvironment environment, WindowCollaborators collaborators);
  void installChangeHandlers();
  [[nodiscard]] kf::Defaults& settings() const;
  [[nodiscard]] std::optional<shell::Dependencies> currentDeps() const;
  void buildEditorHost();
  // The editor view model's settings and providers from the window's environment.
  void configureEditorInputs();
  void chooseFirstSelection();
  // Loads the selected note from the bound vault into the editor and the rendered pane, whatever
  // they show: after a vault change the old vault's note of the same path is still there.
  void reopenSelectedNote();
  // Selects the first listed note other than `path` whose file reads as text, or a new note.
  void selectReadableNoteOtherThan(const kf::Text& path);
  // Logs a failed open and tells the user when the vault lists the note (its file is there
  // but does not read as text).
  void noteCouldNotBeOpened(const kf::Text& path);
  void showNoteInPanes(editor::Note note, const kf::Text& path);
  [[nodiscard]] std::optional<ScrollRestore> revealHeadingNow(const kf::Text& path,
                                                              const kf::Text& fragment);
  [[nodiscard]] kf::Task<void> deferredReveal(kf::Text vaultPath, kf::Text fragment);
  void scrollBothPanesTo(int64_t line);
  // Remembers `shown`, the note a link left for `nextPath`, for going back.
  void rememberForGoingBack(const std::optional<kf::Text>& shown, const kf::Text& nextPath);

  WindowEnvironment environment_;
  WindowCollaborators collaborators_;
  shell::WindowId windowId_ = 0;
  std::shared_ptr<notelist::NoteListViewModel> noteListVM_;
  std::shared_ptr<editor::EditorViewModel> editorVM_;
  std::shared_ptr<WindowRenderHost> renderHost_;
  std::shared_ptr<editor::NoteModel> noteModel_;
  std::shared_ptr<editor::NoteSessionState> noteSessionState_;
  // Held here: the view model keeps the render settings weakly.
  std::shared_ptr<editor::RenderSettingsSource> renderSettingsSource_;
  std::shared_ptr<shell::VaultLifecycleCoordinator> vaultLifecycle_;
  std::shared_ptr<URLActionBridge> urlActionBridge_;
  std::shared_ptr<mediabrowser::MediaBrowserViewModel> mediaBrowserVM_;
  std::shared_ptr<WindowEditorHost> bridgeEditorHost_;
  // The window's editor as the coordinator and the application's quit flush see it.
  std::shared_ptr<shell::BoundEditor> boundEditor_;
  std::shared_ptr<shell::EditorSession> editorSession_;
  kf::Property<ContentEnvSnapshot> environmentSnapshot_;
  ChangeHandlerGroup changeHandlers_;
  std::unique_ptr<ChangeHandler<std::optional<kf::Text>>> selectionHandler_;
  std::unique_ptr<ChangeHandler<ContentEnvSnapshot>> snapshotHandler_;
  kf::TaskHandle setupTask_;
  std::vector<kf::Text> backHistory_;
  // Disconnected when the window goes: the navigator outlives it.
  std::vector<sigc::connection> navigatorConnections_;
  // The settings store's changes, for the prefix mapping the Markup settings write.
  sigc::connection settingsConnection_;
  // Set once the window has bound a vault: a selection automation asks for before that waits.
  bool hasWiredVault_ = false;
};

}  // namespace kestrow::window
