#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "app/capture/CapturedContent.h"
#include "app/palette/PaletteActionRegistry.h"
#include "app/settings/SettingsTab.h"
#include "app/shortcuts/AppAction.h"
#include "app/window/ChangeHandler.h"
#include "app/window/MainWindowController.h"
#include "app/window/URLActionBridge.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Expected.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Observable.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}  // namespace kf
namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

namespace kestrow::window {

// ---- Small routines of the window, free of its state.

// A place notes are exported to, as the export settings name it.
struct ExportDestination {
  kf::Text presetId;
  kf::Text displayName;
  // The destination's identifier in the export settings' store.
  kf::Text id;
  bool operator==(const ExportDestination&) const = default;
};

// The destinations an export asked for by `name` goes to: all of them when the name is absent
// or empty; otherwise, in list order, those whose preset id or display name equals the name
// without regard to letter case (whole text, never a prefix).
[[nodiscard]] std::vector<ExportDestination> matchingExportDestinations(
    const std::vector<ExportDestination>& destinations, const std::optional<kf::Text>& name);

// The editor's text after a quick capture `capture` is appended: the capture alone into an
// empty text, else on a line of its own (a line feed first unless the text ends with one).
[[nodiscard]] kf::Text textWithCapture(kf::TextView text, kf::TextView capture);

// The notes to prewarm around `vaultPath` in `shown` (the list as shown): the previous, the
// next, the one before the previous and the one after the next, those that exist; empty when
// the path is not shown.
[[nodiscard]] std::vector<kf::Text> prewarmTargets(const std::vector<kf::Text>& shown,
                                                   const kf::Text& vaultPath);

// The window registers its commands into the palette's registry with the palette's entries.
using palette::PaletteEntry;

// The palette entry of a jump to a pinned note: `action` is one of jumpToPinnedNote1...9 (any
// other action counts as the first slot). Enabled while the slot holds a note; titled "Jump to
// Pinned: " and the note's title then, else by the action's own title.
[[nodiscard]] PaletteEntry pinnedNotePaletteEntry(
    shortcuts::AppAction action, std::function<void(int64_t slot)> selectPinnedNote,
    std::function<std::optional<kf::Text>(int64_t slot)> pinnedNoteTitle);

// The settings panel's tabs.
using SettingsTab = settings::SettingsTab;

// ---- What the window needs of application-wide services.

// Text the quick-capture service leaves for the note it was taken for.
using PendingInsertion = capture::CapturedContent;

// A note link whose target has no note yet: a note is to be made for it.
struct CreateRequest {
  kf::Text target;
  bool operator==(const CreateRequest&) const = default;
};

// The requests application-wide services leave for "the main window": each window observes
// them and the one that acts clears what it consumed. Main thread only.
class WindowRequests {
 public:
  kf::Property<std::optional<PendingInsertion>> pendingInsertion;
  kf::Property<std::optional<kf::Text>> pendingBrowseQuery;
  kf::Property<std::optional<CreateRequest>> pendingCreate;
  kf::Property<bool> pendingShowSettings;
  // How many export failures the shared export feedback lists.
  kf::Property<int64_t> exportErrorCount;
  // The vault store's generation counter.
  kf::Property<int64_t> vaultGeneration;
  // Automation asked for a note to be selected / the in-app navigator for a note to be opened
  // (the window takes the request from the automation hooks).
  sigc::signal<void()> selectVaultPathRequested;
  sigc::signal<void()> openRequested;
};

// The note an export or a print is made of: the one the active rendered instance shows.
struct ExportedNote {
  kf::Text title;
  std::optional<kf::Text> vaultPath;
  std::string markdown;
  std::string html;
  // The note as last parsed; none before its first parse.
  std::shared_ptr<const document::DocumentNode> document;
  // The note's own metadata.
  markup::MetadataValues metadata;
  // Renders the note anew for one export or copy; empty when the window has no rendered note.
  ExportRenderer render;
};

// The export engine as the window uses it.
class NoteExporting {
 public:
  virtual ~NoteExporting() = default;
  // The configured destinations; empty when none is stored or the stored value is unreadable.
  [[nodiscard]] virtual std::vector<ExportDestination> destinations() const = 0;
  virtual kf::Task<void> exportToDestinations(ExportedNote note,
                                              std::vector<ExportDestination> destinations) = 0;
  virtual void copyNoteToClipboard(const ExportedNote& note) = 0;
};

// Printing and PDF output of a rendered note. Implementations load no remote resource in their
// web view; remote pictures come only through the checked remote-media path.
class NotePrinting {
 public:
  virtual ~NotePrinting() = default;
  virtual void print(const ExportedNote& note) = 0;
  // Asks where to save and writes the PDF; the failure's message on error.
  virtual kf::Task<kf::Expected<void, std::string>> savePDF(ExportedNote note) = 0;
};

// Where the pointer is over a window, in window coordinates with the origin at the bottom
// left, with the content view's frame and the window's height.
struct TitleBarPointer {
  bool isKeyWindow = false;
  bool hasContentView = false;
  double x = 0;
  double y = 0;
  double contentX = 0;
  double contentY = 0;
  double contentWidth = 0;
  double contentHeight = 0;
  double windowHeight = 0;
};

// Whether the pointer rests in the top-left corner that reveals the title-bar controls: a key
// window with a content view, the pointer inside the content frame, above the window's height
// less `zoneHeight` and left of `zoneWidth`. A coordinate that is not a number is outside.
[[nodiscard]] bool isInTitleBarHoverZone(const TitleBarPointer& pointer, double zoneWidth,
                                         double zoneHeight);

// One step of the hover that reveals a window's title-bar controls. In the zone, `hovering`
// turns true once the pointer has rested there `delay` seconds; the pending show stays in
// `showTask` until the pointer leaves, so a second one never starts meanwhile. Outside, a pending
// show is cancelled and `hovering` turns false. The show holds `owner` weakly; `hovering` and
// `showTask` belong to the owner. Main thread.
void followTitleBarHover(std::weak_ptr<const void> owner, bool inZone, double delay,
                         kf::Property<bool>& hovering, kf::TaskHandle& showTask);

// This window's own chrome (never the application's key window, which may be another one).
class WindowChrome {
 public:
  virtual ~WindowChrome() = default;
  virtual void setTitle(const kf::Text& title) = 0;
  // The pointer over this window; none when the window is not on screen.
  [[nodiscard]] virtual std::optional<TitleBarPointer> titleBarPointer() const = 0;
  // Brings the application to the front with this window, unless the run is a background run.
  virtual void activateUnlessBackground() = 0;
};

// Line edits sent to the editor page, and the page's text as the editor's mirror of it holds
// it. Lines are counted from 1.
class EditorLineCommands {
 public:
  virtual ~EditorLineCommands() = default;
  [[nodiscard]] virtual kf::Text mirrorText() const = 0;
  virtual void deleteLine(int64_t line) = 0;
  virtual void insertLineBelow(int64_t line, const kf::Text& text) = 0;
  virtual void replaceLine(int64_t line, const kf::Text& text) = 0;
};

// What the window's file chooser is asked for.
struct FilePickerRequest {
  kf::Text prompt;
  kf::Text message;
  // Lower-case extensions offered.
  std::vector<std::string> extensions;
  // Where it opens; none: where it last was.
  std::optional<std::filesystem::path> startFolder;
};

// A modal chooser of one file (not a folder) attached to the window.
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // The chosen file; none when cancelled.
  virtual kf::Task<std::optional<std::filesystem::path>> chooseFile(FilePickerRequest request) = 0;
};

// The line, counted from 0, on which the item `nodeID` of `document` stands now: its line in
// the document when the mirrored text still has the synced text there (`syncedText` is the
// text the document was built from); none when the item is gone or its line has changed since.
[[nodiscard]] std::optional<int64_t> currentItemLine(kf::TextView mirror, kf::TextView syncedText,
                                                     const document::DocumentNode* document,
                                                     uint64_t nodeID);

// The clipboard's plain text as the window's copy and paste actions use it.
class PlainTextClipboard {
 public:
  virtual ~PlainTextClipboard() = default;
  // Replaces whatever the clipboard held by `text`.
  virtual void setText(const kf::Text& text) = 0;
  // The clipboard's text; none when it holds none.
  virtual kf::Task<std::optional<kf::Text>> readText() = 0;
};

// Copying the rendered note in the user's chosen copy format (the export engine's copy).
class RenderedNoteCopying {
 public:
  virtual ~RenderedNoteCopying() = default;
  virtual void copyNote(const ExportedNote& note) = 0;
  // The note in the notes application's own clipboard form.
  virtual void exportToAppleNotes(const ExportedNote& /*note*/) {}
};

// Importing a note from a file the user chooses (the application's import service).
class NoteImporting {
 public:
  virtual ~NoteImporting() = default;
  // The imported note's vault path (or the existing note's of the file's name); none when
  // cancelled. A failure is a sentence for the user.
  virtual kf::Task<kf::Expected<std::optional<kf::Text>, std::string>> importNote() = 0;
};

// The media browser's scan of the vault's media.
class MediaBrowserScanning {
 public:
  virtual ~MediaBrowserScanning() = default;
  virtual kf::Task<void> scan(shell::Dependencies deps, markup::PrefixMapping mapping) = 0;
};

// Today's daily note, found or created by the application's note automation and opened
// through its in-app navigator.
class DailyNoteOpening {
 public:
  virtual ~DailyNoteOpening() = default;
  // The failure's description on error.
  virtual kf::Expected<void, std::string> openDailyNote() = 0;
};

// The notes whose reference window is being opened, shared by every window of the process; a
// reference window takes its note out once it shows. Main thread only.
[[nodiscard]] std::set<kf::Text>& openingReferenceWindows();

// What the actions are built over. Everything may be left empty: an action whose service is
// missing does nothing.
struct WindowActionCollaborators {
  std::shared_ptr<WindowRequests> requests;
  std::shared_ptr<NoteExporting> exporter;
  std::shared_ptr<NotePrinting> printer;
  std::shared_ptr<WindowChrome> chrome;
  std::shared_ptr<EditorLineCommands> lineCommands;
  std::shared_ptr<FilePicker> filePicker;
  // Where the rendered views post their requests (the application's centre by default).
  kf::NotificationCenter* notifications = nullptr;
  std::shared_ptr<CaptureEditorTracking> quickCapture;
  // The application's settings store by default.
  kf::Defaults* settings = nullptr;
  // Monotonic nanoseconds for the prewarm throttle (the main loop's clock by default).
  std::function<int64_t()> uptime;
  // Loads one note into the parsed-note cache (the bound vault's cache by default); a failure
  // is ignored.
  std::function<kf::Task<void>(kf::Text vaultPath)> prewarmNote;
  std::shared_ptr<PlainTextClipboard> clipboard;
  std::shared_ptr<RenderedNoteCopying> renderedCopier;
  std::shared_ptr<NoteImporting> importer;
  std::shared_ptr<MediaBrowserScanning> mediaScanner;
  std::shared_ptr<DailyNoteOpening> dailyNotes;
};

// The main window's actions on notes, on what it shows and on which note is current, its
// reactions to application-wide requests, the note browser's transitions with render
// prewarming, and the handlers it installs for automation. Built over the window's controller
// (which it keeps) and owned by the window's widgets beside it. Made with `create`; tasks hold
// it weakly. Main thread only.
class MainWindowActions : public std::enable_shared_from_this<MainWindowActions> {
 public:
  static constexpr double prewarmThrottleSeconds = 0.08;

  // Attaches the transitions to the window's change handlers and the observers to the
  // requests, and fills the automation handlers of the window's URL action bridge.
  [[nodiscard]] static std::shared_ptr<MainWindowActions> create(
      std::shared_ptr<MainWindowController> window, WindowActionCollaborators collaborators);
  ~MainWindowActions();
  MainWindowActions(const MainWindowActions&) = delete;
  MainWindowActions& operator=(const MainWindowActions&) = delete;

  [[nodiscard]] MainWindowController& window() const { return *window_; }

  // ---- Note actions.
  // In the note browser: a new note at once, opened as if picked there (the browser closes);
  // elsewhere: the create-note request, whose task makes the note, which opens in the editor.
  void newNote();
  // In the note browser: starts the inline rename of the highlighted (else selected) note;
  // elsewhere: puts the focus on the editor's title field.
  void renameNote();
  void duplicateNote();
  // In the note browser: asks the browser to delete the highlighted note (it arms it first);
  // elsewhere: trashes the selected note and opens the first one left (a new note when none is).
  void deleteNote();
  // The create-note request: one note however often it is asked for before its task runs.
  void requestNewNote();
  void createPendingNewNote();
  [[nodiscard]] kf::Task<void> duplicateNoteTask(kf::Text vaultPath);

  // Opens the selected note in a reference window ("reference" scene, the vault path as its
  // token), once while that window is being opened.
  void openReferenceWindow();
  // Opens today's daily note; a failure is only logged.
  void openTodaysNote();
  // Puts the tutorial note back into the vault when it is not there (listed at once) and opens
  // it; nothing when it cannot be written.
  void restoreTutorialNote();
  // Rewrites the open note with its directives resolved (a task, not awaited).
  void squashNote();
  // The editor's text onto the clipboard as plain text.
  void copySource();
  // The active rendered note onto the clipboard in the user's copy format.
  void copyRendered();
  // The rendered pane's copy button: the notes application's form when "copyFormat" names it,
  // else copyRendered.
  void copyRenderedFromToolbar();
  // The note's text is shown and takes edits: an editor page, the text pane shown, a note open
  // and no browser in the text's place. The editor commands and the paste commands act only
  // then: an edit the user cannot see would change the note behind the browser or the hidden
  // pane unseen.
  [[nodiscard]] bool isEditorShown() const;
  // The clipboard's text pasted into the editor as a table: its own delimited format when one
  // is detected, else the user's default table format. Nothing for text without rows, nor
  // while the editor is not shown.
  void pasteAsTable();
  [[nodiscard]] kf::Task<void> pasteAsTableTask();
  // Nothing while the editor is not shown.
  void pasteAndMatchStyle();
  // The palette's new-note entry: the create-note request, always enabled.
  [[nodiscard]] PaletteEntry makeNewNoteEntry();
  // The palette entry of one editor command: runs it in the page while a note is shown in the
  // text pane (not while a browser is shown).
  [[nodiscard]] PaletteEntry makeEditorCommandEntry(shortcuts::AppAction action);

  // ---- Pins.
  // Pins the selected note, or unpins it.
  void pinNote();
  // Puts the selected note at the 1-based `slot` of the pin order, pinning it when needed.
  void pinNoteToSlot(int64_t slot);
  // Selects the pinned note at the 0-based `index` of the numbered slots.
  void selectPinnedNote(int64_t index);
  // The title of the pinned note at the 0-based `index` of the slots ("Untitled" for an empty
  // one); none outside the slots.
  [[nodiscard]] std::optional<kf::Text> pinnedNoteTitle(int64_t index) const;

  // ---- View and navigation actions.
  void toggleRenderedPane();
  void toggleTextPane();
  void selectPreviousNote();
  void selectNextNote();
  void exportNote();
  // The same as a task that ends with the export (the rendered pane's export button).
  [[nodiscard]] kf::Task<void> exportNoteTask();
  // The stored export destinations' display names, in order.
  [[nodiscard]] std::vector<std::string> exportDestinationNames() const;
  void printNote();
  void savePDF();
  void showCheatSheet();
  void collapseAllSections();
  void expandAllSections();
  void restartTimers();
  // Flips "windowPinnedOnTop".
  void pinWindowOnTop();
  // The user chose another vault folder: binds it and wires the window to it (a task).
  void vaultChanged();
  [[nodiscard]] kf::Task<void> vaultChangedTask();
  // The media storage settings changed: the media folder access is renewed and the active
  // note re-reads its file.
  void mediaStorageChanged();
  // The media browser's scan of the bound vault.
  [[nodiscard]] kf::Task<void> scanMediaForBrowser();
  // Imports a note (a task) and selects it in the note list; the note browser, when shown, and
  // its search stay (the menu's and the palette's import).
  void importNote();
  // Imports a note and opens it as a note chosen in the browser is: the search ends and the
  // browser closes (the browser toolbar's Open File).
  void importAndOpenNote();
  enum class AfterImport { select, open };
  [[nodiscard]] kf::Task<void> importNoteTask(AfterImport then = AfterImport::select);
  void toggleAppearanceControls();
  void openSettings(SettingsTab tab);
  // Showing the settings (the split pane's button, the palette, requests).
  void showSettings();
  // The settings binding written false.
  void closeSettings();
  // The menus' browse binding written.
  void setBrowsingFromMenus(bool browsing);
  // The palette's browse toggle.
  void toggleBrowse();
  // Runs on every change of `isShowingSettings`.
  void settingsVisibilityChanged(bool shown);

  // ---- Application-wide requests.
  void applyPendingCaptureInsertion();
  void handlePendingBrowseQuery();
  void handlePendingCreateRequest();
  void handlePendingShowSettings();
  void exportErrorsChanged(int64_t oldCount, int64_t newCount);
  void vaultGenerationChanged();
  void noteTitleChanged(const kf::Text& title);
  // The title-bar poll: reveals the title-bar controls once the pointer has rested in the
  // corner for `titleBarHoverDelay`, hides them as soon as it leaves.
  void updateTitleBarHover();
  // A rendered view asked for a task of this window's note to be completed or un-completed
  // ("kestrowToggleTaskCompletion"): the completion line is added below the task or removed,
  // found by the items' ids so that lines moved by typing since are never mistaken.
  void toggleTaskCompletion(const kf::PlistDictionary& userInfo);
  // A rendered view asked for a file to replace a broken media line of this window's note
  // ("kestrowImportBrokenMedia"): the chosen image or video is copied into the vault's media
  // folder and the line, found again by its item id, is rewritten to name it.
  void importBrokenMedia(const kf::PlistDictionary& userInfo);
  [[nodiscard]] kf::Task<void> importBrokenMediaTask(kf::PlistDictionary userInfo);

  // ---- Note browser transitions and prewarm.
  void browseModeChanged(bool wasBrowsing, bool browsing);
  void mediaBrowsingChanged(bool wasBrowsing, bool browsing);
  void highlightedNoteChanged(const std::optional<kf::Text>& vaultPath);
  void cheatSheetChanged(bool shown);
  void startPrewarm();
  void stopPrewarm();
  void signalPrewarm(const kf::Text& vaultPath);
  [[nodiscard]] std::vector<kf::Text> prewarmTargetsFor(const kf::Text& vaultPath) const;
  // Signals sent to the prewarm loop so far (each wakes it once).
  [[nodiscard]] int64_t prewarmSignalsSent() const { return prewarmSignalsSent_; }

  // ---- Automation.
  // Exports the active note to the destinations named `name` (every one when absent or
  // empty); fails at once only when a non-empty name matches no destination.
  kf::Expected<void, NoMatchingExportDestination> exportCurrentNote(
      const std::optional<kf::Text>& name);

  // The note the active rendered instance shows, with its rendered texts; none while none is
  // active.
  [[nodiscard]] std::optional<ExportedNote> activeNote() const;

 private:
  MainWindowActions(std::shared_ptr<MainWindowController> window,
                    WindowActionCollaborators collaborators);
  void attach();
  [[nodiscard]] kf::Defaults& settings() const;
  [[nodiscard]] std::optional<shell::Dependencies> currentDeps() const;
  [[nodiscard]] kf::Task<void> exportTask(std::vector<ExportDestination> destinations);
  [[nodiscard]] kf::Task<void> prewarmLoop(kf::Stream<bool> signals);
  void callPaneDriver(PaneSide side, bool visible);

  std::shared_ptr<MainWindowController> window_;
  WindowActionCollaborators collaborators_;
  std::optional<kf::StreamSender<bool>> prewarmSignal_;
  int64_t prewarmSignalsSent_ = 0;
  kf::TaskHandle titleBarShowTask_;
  std::vector<kf::ObserverToken> observerTokens_;
  std::vector<std::unique_ptr<ChangeHandler<bool>>> flagHandlers_;
  std::unique_ptr<ChangeHandler<std::optional<kf::Text>>> highlightHandler_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::window
