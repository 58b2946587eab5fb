#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "app/notelist/browser/BrowserItems.h"
#include "app/notelist/browser/BrowserKeys.h"
#include "app/notelist/browser/BrowserNoteRow.h"
#include "app/notelist/browser/BrowserSearchControls.h"
#include "app/notelist/browser/NoteRowContent.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::notelist::browser {

class BrowserChangeHandlers;
using notelist::AggregationViewModel;

// The note browser's state apart from its widgets: the flattened list of what it shows, the
// header and empty state, the rows' commands, the inline rename, the new note, the two-step
// delete, and the key decisions over its highlight; its change handlers keep them in step. The
// highlight lives with the host (it outlives the browser); so do the list model and the
// actions. Main thread only.
class NoteBrowserModel {
 public:
  struct Bindings {
    NoteListViewModel* viewModel = nullptr;
    kf::Property<std::optional<kf::Text>>* highlightedVaultPath = nullptr;
    // A request to start renaming a note; taken up and set back to none.
    kf::Property<std::optional<kf::Text>>* pendingRenameVaultPath = nullptr;
    // A request to delete a note: taken up and set back to none; it arms the note, or deletes
    // it when it is armed already.
    kf::Property<std::optional<kf::Text>>* pendingDeleteVaultPath = nullptr;
    // Opens the note and leaves the browser.
    std::function<void(const kf::Text&)> onSelect;
    // Writes the open note's unsaved edits, before a note's file is copied.
    std::function<void()> flushBeforeCopy;
    // Asks where to save the note's text (its title proposed) and writes it there.
    std::function<void(kf::Text text, kf::Text title)> saveCopy;
    // Opens the note in a reference window.
    std::function<void(const kf::Text&)> openReference;
    // Whether the command palette or the note switcher is open.
    std::function<bool()> isAnyOverlayOpen;
    // The text of the hot key of pin slot n (1 to 9); none when it has no key.
    std::function<std::optional<kf::Text>(int64_t slot)> pinHotkeyDisplay;
    // The list model again, as the aggregation sheet holds it (weakly); without it the sheet
    // does not open.
    std::weak_ptr<NoteListViewModel> sharedViewModel;
  };

  explicit NoteBrowserModel(Bindings bindings);
  ~NoteBrowserModel();
  NoteBrowserModel(const NoteBrowserModel&) = delete;
  NoteBrowserModel& operator=(const NoteBrowserModel&) = delete;

  // The note whose title is being edited in its row, and the edited title.
  kf::Property<std::optional<kf::Text>> renamingVaultPath;
  kf::Property<kf::Text> renameText;
  kf::Property<bool> isRenameFieldFocused;
  kf::Property<bool> isSearchFieldFocused;
  kf::Property<bool> isListFocused;
  // The last highlight that was not none; an emptied highlight returns to it while it is listed.
  kf::Property<std::optional<kf::Text>> lastSelectedVaultPath;
  // The note a first Delete armed; a second Delete within 3 seconds deletes it.
  kf::Property<std::optional<kf::Text>> confirmingDeleteVaultPath;
  static constexpr double deleteConfirmationSeconds = 3.0;
  // The name typed in the save-smart-folder alert, and whether that alert is shown.
  kf::Property<kf::Text> savingSmartFolderName;
  kf::Property<bool> isSavingSmartFolder;
  // The model of the aggregation sheet; the sheet is shown while it is set.
  kf::Property<std::shared_ptr<AggregationViewModel>> aggregationVM;

  [[nodiscard]] NoteListViewModel& viewModel() const { return *bindings_.viewModel; }
  [[nodiscard]] std::optional<kf::Text> highlighted() const {
    return bindings_.highlightedVaultPath->get();
  }
  void setHighlighted(std::optional<kf::Text> vaultPath);
  [[nodiscard]] sigc::signal<void()>& highlightChanged() {
    return bindings_.highlightedVaultPath->changed();
  }

  // What the list shows, rebuilt when the notes, the search or the pins change. A change of the
  // query is taken up once the typing pauses for `searchQuietSeconds`: every key shows in the
  // field at once, a burst of keys is searched once for its last text, and a query typed over
  // is never searched.
  [[nodiscard]] const std::vector<BrowserItem>& items() const { return items_; }
  [[nodiscard]] sigc::signal<void()>& itemsChanged() { return itemsChanged_; }
  static constexpr double searchQuietSeconds = 0.12;
  // Whether a changed query waits for its rebuild.
  [[nodiscard]] bool isSearchPending() const { return searchTimer_.isPending(); }
  // The items for the current query: a waiting rebuild runs now.
  [[nodiscard]] const std::vector<BrowserItem>& currentItems();
  // The vault paths of `currentItems`' notes, top to bottom.
  [[nodiscard]] std::vector<kf::Text> currentRowPaths();
  // The vault paths of the listed notes, top to bottom (the list's `displayedVaultPaths` as of
  // the last rebuild, read from the items without searching again); none while searching for a
  // changed query that waits for its rebuild, when the items are behind the list.
  [[nodiscard]] std::optional<std::vector<kf::Text>> shownVaultPaths() const;
  // Emitted after a rebuild that took up a changed query.
  [[nodiscard]] sigc::signal<void()>& searchResultsChanged() { return searchResultsChanged_; }
  [[nodiscard]] const std::string& countText() const { return countText_; }
  [[nodiscard]] const std::optional<BrowserEmptyState>& emptyState() const { return emptyState_; }
  // What a note's row shows: metadata markers, tags, search snippet and pin.
  [[nodiscard]] NoteRowContent rowContent(const editor::Note& note) const;
  // The row of a listed note: its highlight, buttons, menu, background and cursor.
  [[nodiscard]] BrowserNoteRow row(const editor::Note& note) const;
  // A row's button or menu entry for the note at `vaultPath` (`slot` for pinToSlot).
  void runRowCommand(const kf::Text& vaultPath, BrowserRowCommand command, int64_t slot = 0);

  // The browser came on screen: its change handlers start (they act only while it is shown),
  // the pins are read again and the list rebuilt.
  void appeared();
  // The browser left the screen: its change handlers stop and an armed delete is disarmed.
  void disappeared();

  // Opens the highlighted note (Return, double click); false when nothing is highlighted.
  bool openHighlighted();
  // The key-down monitor's decisions over this browser.
  [[nodiscard]] bool handleKeyDown(const BrowserKeyEvent& event);

  // The inline rename: starting highlights the note and fills the field with its title;
  // committing renames it to the trimmed text (an unchanged or empty title renames nothing);
  // cancelling leaves it as it was.
  void beginRename(const kf::Text& vaultPath);
  // Fills the field with the note's title (empty for a note not listed) and starts renaming.
  void startRenamingNote(const kf::Text& vaultPath);
  void commitRename();
  void cancelRename();

  // Ends a search, creates a note under today's date and, when it was made, highlights it and
  // opens its title for editing on the next turn of the main loop.
  void beginNewNote();

  // ---- Search and smart folders.

  // The Find command: starts a search, or gives a running search's field the focus.
  void findAction();
  // The toolbar's Find: starts a search, or ends it and empties its query.
  void toggleSearch();
  // Asked when the search field should take the focus although its flag is already set.
  [[nodiscard]] sigc::signal<void()>& searchFieldFocusRequested() {
    return searchFieldFocusRequested_;
  }
  // Return in the search field: the list takes the focus.
  void submitSearch();
  // Up or Down in the search field: moves the highlight (see `searchFieldArrowTarget`) and
  // gives the list the focus; always consumed.
  bool searchFieldArrow(bool down);
  [[nodiscard]] bool showsSaveButton() const;
  // The save button: opens the alert with an empty name.
  void beginSaveSmartFolder();
  // The alert's "Save" (the name as typed) and "Cancel"; both close it and empty the name.
  void saveSmartFolder();
  void cancelSaveSmartFolder();
  [[nodiscard]] std::vector<SmartFolderChip> smartFolderChips() const;
  // A chip: its query goes into the field, a search starts and the folder becomes active.
  void chooseSmartFolder(const kf::Uuid& id);
  // "Delete Smart Folder": at once, without asking.
  void deleteSmartFolder(const kf::Uuid& id);
  // "Show all tasks…" / "Show all highlights…": a new model of the folder's items of `type`;
  // nothing without a bound vault.
  void showAggregation(const kf::Uuid& folderId, markup::ItemType type);
  // The sheet's item while it is shown; each call gives a new identity.
  [[nodiscard]] std::optional<AggregationSheetItem> aggregationSheetItem() const;
  // The sheet's note header: the sheet closes, then the note opens and the browser leaves.
  void openFromAggregation(const kf::Text& vaultPath);
  // "Done", Ctrl+Escape or the window closed.
  void dismissAggregation();

  // ---- The pinned section's order.

  // Moves the pinned note at index `from` (0-based, in pin order) so that it ends at `to`;
  // nothing for a `from` outside the pinned notes.
  void movePinnedRow(int64_t from, int64_t to);
  // The index of a pinned note in pin order; none for a note that is not pinned.
  [[nodiscard]] std::optional<int64_t> pinnedIndex(const kf::Text& vaultPath) const;

  // The two-step delete: the first request arms the note for 3 seconds, the second within them
  // deletes it (the highlight moves to the next displayed note, else the one before).
  void requestDelete(const kf::Text& vaultPath);
  void armDeleteConfirmation(const kf::Text& vaultPath);
  void cancelDeleteConfirmation();
  void performDelete(const kf::Text& vaultPath);

 private:
  friend class BrowserChangeHandlers;
  void rebuild();
  // Arms the rebuild of a changed query anew.
  void scheduleSearch();
  void saveCopy(const kf::Text& vaultPath);
  [[nodiscard]] std::optional<editor::Note> listedNote(const kf::Text& vaultPath) const;
  [[nodiscard]] BrowserKeyContext keyContext();

  Bindings bindings_;
  std::vector<BrowserItem> items_;
  std::string countText_;
  std::optional<BrowserEmptyState> emptyState_;
  sigc::signal<void()> itemsChanged_;
  sigc::signal<void()> searchResultsChanged_;
  // The rebuild waiting for the typing to pause.
  kf::MainTimer searchTimer_;
  bool queryChanged_ = false;
  sigc::signal<void()> searchFieldFocusRequested_;
  kf::MainTimer confirmResetTask_;
  std::unique_ptr<BrowserChangeHandlers> changeHandlers_;
  kf::Logger logger_{"NoteBrowserView"};
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::notelist::browser
