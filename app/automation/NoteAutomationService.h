#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/automation/AutomationTypes.h"
#include "app/automation/RenderingDelegate.h"
#include "app/editor/Note.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Clock.h"
#include "platform/base/Expected.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::capture {
class QuickCaptureService;
}  // namespace kestrow::capture

namespace kestrow::editor {
class NoteSessionState;
}  // namespace kestrow::editor

namespace kestrow::markup {
class ParseSettings;
}  // namespace kestrow::markup

namespace kestrow::vault {
class ParsedNoteCache;
class VaultManager;
}  // namespace kestrow::vault

namespace kestrow::automation {

class SearchableIndex;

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

  // ---- Opening.
  // Asks the main window to select the note at `vaultPath` (titles are not tried) and brings
  // the application to the front.
  Result<AutomationNoteRef> openNote(const kf::Text& vaultPath);

  // ---- The shared helpers.
  // The note a caller names: its vault path (taken in NFC) first, else the newest note of that
  // title; none names nothing.
  [[nodiscard]] Result<vault::NoteRef> resolveRef(const std::optional<kf::Text>& ref) const;
  // The note with its file's current text; a missing file reads as empty text, a file that
  // cannot be read (or is not UTF-8) fails, so no write-back can replace it.
  [[nodiscard]] Result<editor::Note> loadNote(const vault::NoteRef& ref) const;
  // Appends `text` on a line of its own (directly into an empty note) and writes the note.
  Result<void> appendText(const kf::Text& text, const vault::NoteRef& ref);
  // Writes the note's file atomically, then records the echo, parses the text afresh and
  // updates the metadata, the note list, the parsed-note cache and the search index. A note
  // the list does not hold is written only where no file exists yet. A failed write changes
  // nothing.
  Result<void> persistNote(const editor::Note& note);

 private:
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
};

}  // namespace kestrow::automation
