#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "app/automation/AutomationTypes.h"
#include "app/automation/RenderingDelegate.h"
#include "app/editor/Note.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Clock.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/Observable.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::capture {
class QuickCaptureService;
}  // namespace kestrow::capture

namespace kestrow::math {
class FormulaClock;
}  // namespace kestrow::math

namespace kestrow::rename {
class NoteRenameService;
}  // namespace kestrow::rename

namespace kestrow::shell {
class InAppNoteNavigator;
class WindowSystem;
}  // namespace kestrow::shell

namespace kestrow::editor {
class NoteSessionState;
}  // namespace kestrow::editor

namespace kestrow::markup {
class ParseSettings;
class PrefixMapping;
}  // namespace kestrow::markup

namespace kestrow::vault {
class ParsedNoteCache;
class VaultManager;
}  // namespace kestrow::vault

namespace kestrow::automation {

class SearchableIndex;

// The desktop's clipboard as automation reads it: its plain text, none when it holds none. A
// read may have to bring a window forward first (a clipboard is read only by a focused
// window on some desktops), so it answers later, on the main loop.
class AutomationClipboard {
 public:
  virtual ~AutomationClipboard() = default;
  [[nodiscard]] virtual kf::Task<std::optional<kf::Text>> readPlainText() = 0;

 protected:
  AutomationClipboard() = default;
};

// Where a text to add meets its note.
enum class TextPosition { append, prepend };
// Where the text of a create or an add comes from.
enum class TextSource { given, clipboard };

// The one way requests from outside the editor (the desktop search, other programs, files
// handed to the application) act on the open vault's notes. It draws nothing: a request to show
// a note or the note browser leaves a pending value that a main window takes and clears. Every
// note it writes goes through `persistNote`, which keeps the note list, the caches and the
// search index in step with the file. Main thread only.
class NoteAutomationService {
 public:
  template <class T>
  using Result = kf::Expected<T, AutomationError>;

  // `vaultStore` must outlive the service; the manager and the cache are replaced on every
  // vault binding.
  NoteAutomationService(vault::VaultStore& vaultStore,
                        std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
                        std::shared_ptr<vault::VaultManager> vaultManager,
                        std::shared_ptr<capture::QuickCaptureService> captureService,
                        const kf::Clock& clock = kf::systemClock());
  ~NoteAutomationService();
  NoteAutomationService(const NoteAutomationService&) = delete;
  NoteAutomationService& operator=(const NoteAutomationService&) = delete;

  // ---- Pending requests for a main window (each notifies only on a real change).
  // The note the existing main window is to select.
  kf::Property<std::optional<kf::Text>> pendingSelectVaultPath;
  // The text a main window opens the note browser with.
  kf::Property<std::optional<kf::Text>> pendingBrowseQuery;
  // The note a new main window is to show.
  kf::Property<std::optional<kf::Text>> pendingNewWindowVaultPath;

  // ---- What the service works on.
  [[nodiscard]] vault::VaultStore& vaultStore() const { return vaultStore_; }
  [[nodiscard]] const std::shared_ptr<vault::ParsedNoteCache>& parsedNoteCache() const {
    return parsedNoteCache_;
  }
  [[nodiscard]] const std::shared_ptr<vault::VaultManager>& vaultManager() const {
    return vaultManager_;
  }
  void setParsedNoteCache(std::shared_ptr<vault::ParsedNoteCache> cache);
  void setVaultManager(std::shared_ptr<vault::VaultManager> manager);
  // Parser switches for re-parsing written notes; none: all off. Borrowed.
  void setParseSettings(const markup::ParseSettings* settings) { parseSettings_ = settings; }
  // Where written notes are indexed for the desktop search; none: not indexed.
  void setSearchableIndex(std::shared_ptr<SearchableIndex> index) {
    searchableIndex_ = std::move(index);
  }
  [[nodiscard]] const std::shared_ptr<SearchableIndex>& searchableIndex() const {
    return searchableIndex_;
  }
  // Brings the application to the front (does nothing in a background run).
  void setActivateApplication(std::function<void()> activate) {
    activateApplication_ = std::move(activate);
  }
  // The source of today's date; the service's clock in the current zone when none. Borrowed.
  void setFormulaClock(const math::FormulaClock* clock) { formulaClock_ = clock; }
  // Renames with participants and the debounced link rewriting; without one (a standalone
  // service) renames are done here and links rewritten at once.
  void setNoteRenameService(std::shared_ptr<rename::NoteRenameService> service) {
    noteRenameService_ = std::move(service);
  }
  // The application's main windows (to bring one forward or learn there is none). Borrowed;
  // none: there is no main window.
  void setWindowSystem(shell::WindowSystem* windows) { windowSystem_ = windows; }
  void setClipboard(std::shared_ptr<AutomationClipboard> clipboard) {
    clipboard_ = std::move(clipboard);
  }
  // Puts a note on the clipboard in the Apple Notes format (title, HTML, Markdown); false when
  // its rich text could not be built. Without one, copying for Apple Notes fails.
  using AppleNotesClipboardWriter = std::function<bool(
      const kf::Text& title, const std::string& html, const std::string& markdown)>;
  void setAppleNotesClipboardWriter(AppleNotesClipboardWriter writer) {
    appleNotesClipboardWriter_ = std::move(writer);
  }
  // Writes what the editors showing the note at the vault path still hold to its file, before
  // automation reads and replaces that file; by default every editor of the process's open-note
  // registry that shows it flushes.
  void setFlushOpenNote(std::function<void(const kf::Text& vaultPath)> flush) {
    flushOpenNote_ = std::move(flush);
  }
  // Builds the read-only preview of a file outside the vault and keeps it under a new token;
  // gives the token's encoded text, or why the file could not be previewed.
  using PreviewSessionMaker =
      std::function<kf::Expected<std::string, std::string>(const std::filesystem::path& file)>;
  void setPreviewSessionMaker(PreviewSessionMaker maker) {
    previewSessionMaker_ = std::move(maker);
  }

  // ---- The main window's attachments (the window hooks).
  void setRenderingDelegate(std::weak_ptr<RenderingDelegate> delegate) {
    renderingDelegate_ = std::move(delegate);
  }
  [[nodiscard]] std::shared_ptr<RenderingDelegate> renderingDelegate() const {
    return renderingDelegate_.lock();
  }
  void setOpenMainWindow(std::function<void()> open) { openMainWindow_ = std::move(open); }
  void setOpenPreviewWindow(std::function<void(const std::string& token)> open) {
    openPreviewWindow_ = std::move(open);
  }
  void setNoteSessionState(std::weak_ptr<editor::NoteSessionState> state) {
    noteSessionState_ = std::move(state);
  }
  [[nodiscard]] std::shared_ptr<editor::NoteSessionState> noteSessionState() const {
    return noteSessionState_.lock();
  }
  std::optional<kf::Text> takePendingSelectVaultPath() { return take(pendingSelectVaultPath); }
  std::optional<kf::Text> takePendingNewWindowVaultPath() {
    return take(pendingNewWindowVaultPath);
  }
  std::optional<kf::Text> takePendingBrowseQuery() { return take(pendingBrowseQuery); }

  // ---- Reading.
  // The note `ref` names, or the note path `format` asks for: the text as written (raw), as
  // Markdown, or as an HTML document. A file that exists but cannot be read fails.
  [[nodiscard]] Result<NoteContent> getNoteContent(const std::optional<kf::Text>& ref,
                                                   ContentFormat format) const;
  // One page of the notes, newest first, whose titles contain `query` (lower-cased in the
  // POSIX way; the folder is not searched). Limit: 100 when absent, clamped to 1…500; offset:
  // 0 when absent or negative.
  [[nodiscard]] NoteListPage listNotes(const std::optional<kf::Text>& query,
                                       std::optional<int64_t> limit,
                                       std::optional<int64_t> offset) const;

  // ---- Opening and creating.
  // Asks the main window to select the note at `vaultPath` (titles are not tried) and brings
  // the application to the front.
  Result<AutomationNoteRef> openNote(const kf::Text& vaultPath);
  // Today's note, titled by the formula clock's date ("yyyy-MM-dd"): the newest note of that
  // title anywhere in the vault, else a new empty one in the root (under the next free title
  // when a file of that name is already there). Shown through `navigator`'s pending open when
  // one is given, else through `openNote`.
  Result<AutomationNoteRef> openDailyNote(shell::InAppNoteNavigator* navigator);
  struct CreateRequest {
    std::optional<kf::Text> title;
    std::optional<kf::Text> text;
    std::optional<kf::Text> itemTypeName;
    TextSource source = TextSource::given;
    bool selectInWindow = false;
    bool bringToFront = false;
  };
  // A new note in the vault root: the cleaned title ("Untitled" when none or nothing is left),
  // made free when a note or a file has it; the text (or the clipboard's) shaped by
  // `prepareBody`, an empty note when there is none.
  kf::Task<Result<AutomationNoteRef>> createNote(CreateRequest request);
  // `text` as note markup: each non-empty line prefixed with the type's prefix and a space
  // (code, math and escape of several lines as a block between doubled prefixes), then timer
  // lines written in words given their instant. An unknown name or a type without a prefix
  // leaves the text as it is.
  [[nodiscard]] kf::Text prepareBody(const kf::Text& text,
                                     const std::optional<kf::Text>& itemTypeName) const;

  // ---- Changing notes.
  struct AddTextRequest {
    std::optional<kf::Text> note;
    std::optional<kf::Text> text;
    TextSource source = TextSource::given;
    TextPosition position = TextPosition::append;
    std::optional<kf::Text> itemTypeName;
  };
  // Adds the shaped text to the named note, else to the capture target, else to the note the
  // main window shows. Appending to a note open in an editor goes through that editor; a
  // prepend first writes what the editors hold. The note as it was found.
  kf::Task<Result<AutomationNoteRef>> addText(AddTextRequest request);
  // Renames the note (through the rename service when there is one) and/or replaces its text.
  Result<AutomationNoteRef> updateNote(const std::optional<kf::Text>& note,
                                       const std::optional<kf::Text>& title,
                                       const std::optional<kf::Text>& text);
  // Moves the note into `folder` (normalised; a rejected folder is the root). A file already at
  // the target fails the move before anything is re-keyed or rewritten.
  Result<AutomationNoteRef> moveNote(const std::optional<kf::Text>& note,
                                     const std::optional<kf::Text>& folder);
  // Moves the note's file to the Trash and forgets the note; a failed trash changes nothing.
  Result<AutomationNoteRef> deleteNote(const std::optional<kf::Text>& note);
  // Asks the main window to export its note (after selecting the named one); none when no
  // note was named and the window shows none of the vault's.
  Result<std::optional<AutomationNoteRef>> exportNote(
      const std::optional<kf::Text>& note, const std::optional<kf::Text>& destinationName);
  // Puts the note on the clipboard in the Apple Notes format, as the window renders it when it
  // shows the note, else rendered from its file.
  Result<AutomationNoteRef> copyNoteForAppleNotes(const std::optional<kf::Text>& note);

  // ---- Timers.
  // Starts, pauses or restarts the note's tracked timers: those of the 1-based `line`, or all
  // of them. Fails when no session state is attached or no tracked timer is addressed.
  Result<TimerControlResult> applyTimerAction(const std::optional<kf::Text>& note,
                                              std::optional<int64_t> line, TimerControl action,
                                              kf::Date now);

  // ---- Files handed to the application.
  using PreparedImport = automation::PreparedImport;
  // Opens each file in order (`openExternalFile`), brings the first main window forward and the
  // application to the front, then opens the previews asked for, in front of it.
  void handleOpenedFiles(const std::vector<std::filesystem::path>& files);
  // A note of the vault the list knows by the file's title is selected; another file inside the
  // vault becomes a note of its folder and is selected; a file outside opens in a preview.
  // Every failure is logged.
  void openExternalFile(const std::filesystem::path& file);
  // The whole file as UTF-8, Markdown ("md", "markdown", "mdown") converted with the default
  // prefixes; no creation date kept. A missing, unreadable or non-UTF-8 file fails.
  [[nodiscard]] static Result<PreparedImport> prepareImport(const std::filesystem::path& file);
  // A new note in the vault root from `prepared` under the cleaned, free `proposedTitle`
  // ("Untitled" when nothing is left); its vault path.
  Result<kf::Text> importExternalFile(const PreparedImport& prepared,
                                      const kf::Text& proposedTitle);
  // `title` when no note of the vault has it (canonical equivalence, case-sensitive), else the
  // first free "title (2)", "title (3)", ...
  [[nodiscard]] kf::Text uniqueTitle(const kf::Text& title) const;
  // Selects the note in the main window and brings it forward, or asks for a new main window
  // that shows it when there is none; then brings the application to the front.
  void openInMainWindow(const kf::Text& vaultPath);
  // Brings forward the first visible, unminimised main window, else the first one.
  void bringMainWindowToFront();

  // ---- The shared helpers.
  // The note a caller names: its vault path (taken in NFC) first, else the newest note of that
  // title; none names nothing.
  [[nodiscard]] Result<vault::NoteRef> resolveRef(const std::optional<kf::Text>& ref) const;
  // The note with its file's current text; a missing file reads as empty text, a file that
  // cannot be read (or is not UTF-8) fails, so no write-back can replace it.
  [[nodiscard]] Result<editor::Note> loadNote(const vault::NoteRef& ref) const;
  // The bound vault's folder, where the renderings look for the note's pictures first; none
  // without a vault.
  [[nodiscard]] std::optional<std::filesystem::path> vaultURL() const;
  // Appends `text` on a line of its own (directly into an empty note) and writes the note.
  Result<void> appendText(const kf::Text& text, const vault::NoteRef& ref);
  // Writes the note's file atomically, then records the echo, parses the text afresh and
  // updates the metadata, the note list, the parsed-note cache and the search index. A note
  // the list does not hold is written only where no file exists yet. A failed write changes
  // nothing.
  Result<void> persistNote(const editor::Note& note);

 private:
  // Writes `note` as a new note in its folder ("Untitled" when its title is empty): a title
  // `isTitleTaken` refuses, a path the list holds or a file already there moves it to the next
  // free "title (2)", "title (3)", ... The note as written.
  Result<editor::Note> persistNewNote(editor::Note note,
                                      const std::function<bool(const kf::Text&)>& isTitleTaken);
  // Writes the note's file, replacing a file there only with `existing` replace.
  Result<void> persistNoteAs(const editor::Note& note, kf::ExistingFile existing);
  [[nodiscard]] static bool isFileInTheWay(const AutomationError& error);
  [[nodiscard]] kf::Task<std::optional<kf::Text>> readClipboardText() const;
  [[nodiscard]] bool isShownInWindow(const kf::Text& vaultPath) const;
  [[nodiscard]] std::optional<vault::NoteRef> currentNote() const;
  void flushOpenNote(const kf::Text& vaultPath) const;
  // Hands the text to the editor showing `vaultPath` through the capture service; false when no
  // editor took it (nothing handed over then).
  bool insertIntoEditor(const kf::Text& text, const kf::Text& vaultPath);
  void deliverQueuedInsertion();
  Result<vault::NoteRef> renameForUpdate(const vault::NoteRef& ref, const kf::Text& title);
  void activateUnlessBackground() const;
  void openFileInVault(const std::filesystem::path& file, const kf::Text& fileTitle,
                       const PreparedImport& prepared);
  void openFileInPreview(const std::filesystem::path& file, const kf::Text& fileTitle);
  [[nodiscard]] kf::Text todaysTitle() const;
  [[nodiscard]] bool hasMainWindow() const;
  // The capture service's mapping (the user's), else the default one.
  [[nodiscard]] markup::PrefixMapping prefixMapping() const;

  static std::optional<kf::Text> take(kf::Property<std::optional<kf::Text>>& pending) {
    std::optional<kf::Text> value = pending.get();
    if (value) pending.set(std::nullopt);
    return value;
  }

  vault::VaultStore& vaultStore_;
  std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache_;
  std::shared_ptr<vault::VaultManager> vaultManager_;
  std::shared_ptr<capture::QuickCaptureService> captureService_;
  const kf::Clock& clock_;
  const markup::ParseSettings* parseSettings_ = nullptr;
  std::shared_ptr<SearchableIndex> searchableIndex_;
  std::function<void()> activateApplication_;
  std::weak_ptr<RenderingDelegate> renderingDelegate_;
  std::function<void()> openMainWindow_;
  std::function<void(const std::string&)> openPreviewWindow_;
  std::weak_ptr<editor::NoteSessionState> noteSessionState_;
  const math::FormulaClock* formulaClock_ = nullptr;
  std::shared_ptr<rename::NoteRenameService> noteRenameService_;
  shell::WindowSystem* windowSystem_ = nullptr;
  std::shared_ptr<AutomationClipboard> clipboard_;
  AppleNotesClipboardWriter appleNotesClipboardWriter_;
  std::function<void(const kf::Text&)> flushOpenNote_;
  PreviewSessionMaker previewSessionMaker_;
  // Insertions for an editor that still holds an earlier one, oldest first: (text, vault path).
  std::deque<std::pair<kf::Text, kf::Text>> queuedInsertions_;
  sigc::connection insertionTaken_;
  bool deliveringInsertions_ = false;
  // While files handed over are opened: the preview tokens to open after the main window.
  std::optional<std::vector<std::string>> deferredPreviews_;
};

// Whether the file's extension names Markdown ("md", "markdown", "mdown", in any case).
[[nodiscard]] bool isMarkdownFileName(const std::filesystem::path& file);
// Whether `file` lies inside `folder` (both made absolute and normal first, compared whole
// component by component); the folder itself is not inside.
[[nodiscard]] bool isInsideFolder(const std::filesystem::path& file,
                                  const std::filesystem::path& folder);

// The log of the automation ("Automation").
[[nodiscard]] const kf::Logger& automationLog();

}  // namespace kestrow::automation
