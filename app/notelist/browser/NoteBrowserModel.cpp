/*
 * Keeps the browser's state between the list model and the view. Signals from the list model lead
 * to `rebuild`, which derives the items and texts anew, while user actions go back through the
 * list model or the callbacks in `bindings_`. A changed query is taken up only after a quiet time,
 * so code that needs the rows of the current query goes through `currentItems`, which rebuilds
 * early. An open rename, an armed deletion and the aggregation sheet are each held as an
 * observable value that is empty when nothing is under way. `appeared` and `disappeared` bound the
 * life of `changeHandlers_`, which the rename after a new note depends on.
 */
#include "app/notelist/browser/NoteBrowserModel.h"

#include <algorithm>
#include <utility>

#include "app/notelist/AggregationViewModel.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/notelist/browser/BrowserChangeHandlers.h"
#include "core/markup/MetadataPriority.h"
#include "platform/base/Whitespace.h"

namespace kestrow::notelist::browser {

// `viewModel` must be set, as it is dereferenced at once. The slots capture `this`, so the object
// has to stay at its address while they are connected. The query alone is delayed; the other
// signals rebuild directly, and the last call fills the items before anyone reads them.
NoteBrowserModel::NoteBrowserModel(Bindings bindings) : bindings_(std::move(bindings)) {
  NoteListViewModel& list = *bindings_.viewModel;
  const auto rebuildSlot = [this] { rebuild(); };
  connections_.push_back(list.notesChanged().connect(rebuildSlot));
  connections_.push_back(list.isSearching.changed().connect(rebuildSlot));
  connections_.push_back(list.searchQuery.changed().connect([this] { scheduleSearch(); }));
  connections_.push_back(list.showArchived.changed().connect(rebuildSlot));
  connections_.push_back(list.pinChangeNonce.changed().connect(rebuildSlot));
  lastSelectedVaultPath.set(highlighted());
  rebuild();
}

// The search timer and the connections call back into this object, and the change handlers were
// made from it, so they are ended before the members go.
NoteBrowserModel::~NoteBrowserModel() {
  searchTimer_.cancel();
  changeHandlers_.reset();
  for (sigc::connection& connection : connections_) connection.disconnect();
}

void NoteBrowserModel::setHighlighted(std::optional<kf::Text> vaultPath) {
  bindings_.highlightedVaultPath->set(std::move(vaultPath));
}

void NoteBrowserModel::rebuild() {
  // Every rebuild reads the current query: one waiting for it has nothing left to do.
  searchTimer_.cancel();
  // Remembers the flag while clearing it, so that `searchResultsChanged_` follows only a rebuild
  // that took up a new query. That may be one set off by a pin change within the quiet time, since
  // it reads the same query.
  const bool tookUpQuery = std::exchange(queryChanged_, false);
  NoteListViewModel& list = *bindings_.viewModel;
  items_ = flattenBrowserItems(list);
  const auto noteCount = static_cast<int64_t>(list.notes().size());
  const bool searching = list.isSearching.get();
  // While searching the items are the matches, without headers.
  const int64_t matchCount = searching ? static_cast<int64_t>(items_.size()) : noteCount;
  // With 40 notes and a search that finds 3, these get 40, 3 and true. Outside a search both
  // numbers are 40, because `items_` may then hold header lines and its size is no note count.
  countText_ = browserCountText(noteCount, matchCount, searching);
  emptyState_ = browserEmptyState(noteCount, matchCount, searching);
  // Emitted once the items and both texts are set, so a listener sees them agree.
  itemsChanged_.emit();
  if (tookUpQuery) searchResultsChanged_.emit();
}

// The model already holds the new query; only the rows lag behind. Each change puts a new timer in
// place of the waiting one, so the quiet time counts from the latest change.
void NoteBrowserModel::scheduleSearch() {
  queryChanged_ = true;
  searchTimer_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(searchQuietSeconds),
                               [this] { rebuild(); });
}

// Not const, because a pending query makes it rebuild and emit signals. The reference is to
// `items_`, whose contents the next rebuild replaces, so it should not be held across one.
const std::vector<BrowserItem>& NoteBrowserModel::currentItems() {
  if (isSearchPending()) rebuild();
  return items_;
}

// None means the rows are out of date, which differs from an empty list of rows. Unlike
// `currentRowPaths` this never rebuilds, so calling it has no side effects.
std::optional<std::vector<kf::Text>> NoteBrowserModel::shownVaultPaths() const {
  // Outside a search the query does not decide the rows.
  if (isSearchPending() && bindings_.viewModel->isSearching.get()) return std::nullopt;
  std::vector<kf::Text> paths;
  paths.reserve(items_.size());
  for (const BrowserItem& item : items_) {
    if (item.kind == BrowserItem::Kind::note) paths.push_back(item.key);
  }
  return paths;
}

BrowserNoteRow NoteBrowserModel::row(const editor::Note& note) const {
  const std::optional<kf::Text> highlight = highlighted();
  // An empty optional equals no path, so without a rename or an armed deletion both flags are
  // false. A drag is not tracked here: `isDraggingPin` is always false in this row.
  return BrowserNoteRow::make(
      *bindings_.viewModel, note,
      {.highlightedVaultPath = highlight,
       .isRenaming = renamingVaultPath.get() == note.vaultPath,
       .isConfirmingDelete = confirmingDeleteVaultPath.get() == note.vaultPath,
       .isDraggingPin = false},
      bindings_.pinHotkeyDisplay);
}

NoteRowContent NoteBrowserModel::rowContent(const editor::Note& note) const {
  return row(note).content(*bindings_.viewModel);
}

// `slot` is read for `pinToSlot` alone. Commands whose callback is not bound do nothing.
void NoteBrowserModel::runRowCommand(const kf::Text& vaultPath, BrowserRowCommand command,
                                     int64_t slot) {
  NoteListViewModel& list = *bindings_.viewModel;
  switch (command) {
    case BrowserRowCommand::togglePin:
      list.togglePin(vaultPath);
      return;
    case BrowserRowCommand::pinToSlot:
      list.pinToSlot(vaultPath, slot);
      return;
    case BrowserRowCommand::rename: {
      kf::Text title;
      for (const editor::Note& note : list.notes()) {
        if (note.vaultPath == vaultPath) title = note.title;
      }
      // The title goes first: the row draws its field, filled from it, when the rename starts.
      renameText.set(std::move(title));
      renamingVaultPath.set(vaultPath);
      return;
    }
    case BrowserRowCommand::copy: {
      // The open note's edits have to reach the file first, or the duplicate could miss them.
      if (bindings_.flushBeforeCopy) bindings_.flushBeforeCopy();
      const std::optional<kf::Text> copy = list.duplicateNote(vaultPath);
      // The copy is only highlighted: the title stays as written until the user renames it.
      if (copy) setHighlighted(*copy);
      return;
    }
    case BrowserRowCommand::saveCopy:
      saveCopy(vaultPath);
      return;
    case BrowserRowCommand::openReference:
      if (bindings_.openReference) bindings_.openReference(vaultPath);
      return;
    case BrowserRowCommand::deleteNote:
      requestDelete(vaultPath);
      return;
    case BrowserRowCommand::moveUp:
    case BrowserRowCommand::moveDown: {
      const std::optional<int64_t> index = pinnedIndex(vaultPath);
      if (!index) return;
      // Of four pinned notes, Move Down on index 2 gives target 3 and goes ahead; on index 3 it
      // gives 4 and is dropped below.
      const int64_t target = *index + (command == BrowserRowCommand::moveDown ? 1 : -1);
      const auto count = static_cast<int64_t>(
          NoteListViewModel::pinnedNotesInOrder(list.notes(), list.pinStoreState().entries)
              .size());
      // The first row cannot go up, nor the last down.
      if (target < 0 || target >= count) return;
      movePinnedRow(*index, target);
      return;
    }
  }
}

// Opens the search or, when it is open already, asks for the field's focus; unlike `toggleSearch`
// it never closes it. The signal goes out even if the focus value was already true.
void NoteBrowserModel::findAction() {
  NoteListViewModel& list = *bindings_.viewModel;
  if (!list.isSearching.get()) {
    list.isSearching.set(true);
    return;
  }
  isSearchFieldFocused.set(true);
  searchFieldFocusRequested_.emit();
}

void NoteBrowserModel::toggleSearch() {
  NoteListViewModel& list = *bindings_.viewModel;
  const bool searching = !list.isSearching.get();
  list.isSearching.set(searching);
  // Closing drops the query, so the next search does not begin with the old one.
  if (!searching) list.setSearchQuery(kf::Text());
}

// Hands the keyboard from the field to the list and leaves query and rows as they are.
// `searchFieldArrow` ends with it too.
void NoteBrowserModel::submitSearch() {
  isSearchFieldFocused.set(false);
  isListFocused.set(true);
}

std::vector<kf::Text> NoteBrowserModel::currentRowPaths() {
  std::vector<kf::Text> paths;
  const std::vector<BrowserItem>& items = currentItems();
  paths.reserve(items.size());
  for (const BrowserItem& item : items) {
    if (item.kind == BrowserItem::Kind::note) paths.push_back(item.key);
  }
  return paths;
}

bool NoteBrowserModel::searchFieldArrow(bool down) {
  // The rows of the text in the field, also when the key comes within the quiet time.
  const std::vector<kf::Text> displayed = currentRowPaths();
  // The key counts as handled even without rows, but then the focus stays in the field.
  if (displayed.empty()) return true;
  // At the end of the list there is no target: the highlight stays, yet the focus still moves to
  // the list.
  if (auto target = searchFieldArrowTarget(displayed, highlighted(), down)) {
    setHighlighted(std::move(*target));
  }
  submitSearch();
  return true;
}

bool NoteBrowserModel::showsSaveButton() const {
  return showsSaveSmartFolderButton(bindings_.viewModel->searchQuery.get());
}

void NoteBrowserModel::beginSaveSmartFolder() {
  savingSmartFolderName.set(kf::Text());
  isSavingSmartFolder.set(true);
}

void NoteBrowserModel::saveSmartFolder() {
  // The name is handed over before it is cleared, and the form closes whatever the model makes of
  // it.
  bindings_.viewModel->saveSmartFolder(savingSmartFolderName.get());
  savingSmartFolderName.set(kf::Text());
  isSavingSmartFolder.set(false);
}

void NoteBrowserModel::cancelSaveSmartFolder() {
  savingSmartFolderName.set(kf::Text());
  isSavingSmartFolder.set(false);
}

std::vector<SmartFolderChip> NoteBrowserModel::smartFolderChips() const {
  const NoteListViewModel& list = *bindings_.viewModel;
  return browser::smartFolderChips(list.smartFolders.get(), list.activeSmartFolderId.get());
}

void NoteBrowserModel::chooseSmartFolder(const kf::Uuid& id) {
  NoteListViewModel& list = *bindings_.viewModel;
  const auto& folders = list.smartFolders.get();
  const auto found = std::find_if(folders.begin(), folders.end(),
                                  [&](const vault::SmartFolder& folder) { return folder.id == id; });
  if (found == folders.end()) return;
  // A copy, because the setters below notify listeners, and a change to the folders would leave
  // `found` dangling.
  const vault::SmartFolder folder = *found;
  // The query goes in before the search opens, so the rebuild that `isSearching` sets off reads
  // the folder's query and not the previous one.
  list.setSearchQuery(folder.queryString);
  if (!list.isSearching.get()) list.isSearching.set(true);
  list.activeSmartFolderId.set(folder.id);
}

void NoteBrowserModel::deleteSmartFolder(const kf::Uuid& id) {
  bindings_.viewModel->deleteSmartFolder(id);
}

// Without `deps` or for an unknown folder nothing happens, and a sheet already up stays.
void NoteBrowserModel::showAggregation(const kf::Uuid& folderId, markup::ItemType type) {
  NoteListViewModel& list = *bindings_.viewModel;
  if (!list.deps()) return;
  const auto& folders = list.smartFolders.get();
  const auto found =
      std::find_if(folders.begin(), folders.end(),
                   [&](const vault::SmartFolder& folder) { return folder.id == folderId; });
  if (found == folders.end()) return;
  auto model = std::make_shared<AggregationViewModel>();
  model->setQuery(markup::SearchQuery::parse(found->queryString));
  model->setItemTypeFilter(type);
  model->bind(bindings_.sharedViewModel, list.deps());
  // Published last, so an observer gets a model that already has its query, its filter and its
  // binding.
  aggregationVM.set(std::move(model));
}

// Meant to be asked once per presentation: two calls for the same model give items that compare
// unequal.
std::optional<AggregationSheetItem> NoteBrowserModel::aggregationSheetItem() const {
  if (!aggregationVM.get()) return std::nullopt;
  return AggregationSheetItem::make(aggregationVM.get());
}

void NoteBrowserModel::openFromAggregation(const kf::Text& vaultPath) {
  // The sheet is closed first, so the callback runs with no aggregation set.
  aggregationVM.set(nullptr);
  if (bindings_.onSelect) bindings_.onSelect(vaultPath);
}

void NoteBrowserModel::dismissAggregation() { aggregationVM.set(nullptr); }

// Counts from 0, whereas `BrowserNoteRow::pinSlot` counts from 1.
std::optional<int64_t> NoteBrowserModel::pinnedIndex(const kf::Text& vaultPath) const {
  const NoteListViewModel& list = *bindings_.viewModel;
  const std::vector<editor::Note> pinned =
      NoteListViewModel::pinnedNotesInOrder(list.notes(), list.pinStoreState().entries);
  for (size_t index = 0; index < pinned.size(); ++index) {
    if (pinned[index].vaultPath == vaultPath) return static_cast<int64_t>(index);
  }
  return std::nullopt;
}

void NoteBrowserModel::movePinnedRow(int64_t from, int64_t to) {
  NoteListViewModel& list = *bindings_.viewModel;
  const std::vector<editor::Note> pinned =
      NoteListViewModel::pinnedNotesInOrder(list.notes(), list.pinStoreState().entries);
  if (from < 0 || from >= static_cast<int64_t>(pinned.size())) return;
  // `from` and `to` count from 0, the place passed on from 1: moving row 0 to 2 asks for place 3.
  // Only `from` is checked here; `runRowCommand` checks its target before calling.
  list.movePinnedNote(pinned[static_cast<size_t>(from)].vaultPath, to + 1);
}

void NoteBrowserModel::saveCopy(const kf::Text& vaultPath) {
  if (!bindings_.saveCopy) return;
  NoteListViewModel& list = *bindings_.viewModel;
  // The file's text, after the open note's edits reached it: the list keeps no note texts.
  if (bindings_.flushBeforeCopy) bindings_.flushBeforeCopy();
  // Looked up after the flush, so the title given to the callback is the one the list holds then.
  // A note no longer listed ends the command before its file is read.
  const std::optional<editor::Note> note = listedNote(vaultPath);
  if (!note) return;
  auto text = list.readNoteText(vaultPath);
  // A failed read is only logged, and the callback is not called, so no empty file is offered in
  // its place.
  if (!text) {
    logger_.error("Save to file failed: {}", kf::pub(text.error().message));
    return;
  }
  bindings_.saveCopy(std::move(*text), note->title);
}

// Returns a copy, which stays valid when the list changes afterwards.
std::optional<editor::Note> NoteBrowserModel::listedNote(const kf::Text& vaultPath) const {
  for (const editor::Note& note : bindings_.viewModel->notes()) {
    if (note.vaultPath == vaultPath) return note;
  }
  return std::nullopt;
}

void NoteBrowserModel::appeared() {
  lastSelectedVaultPath.set(highlighted());
  // Handlers already there are kept, so a repeated call does not replace them along with the work
  // they may hold.
  if (!changeHandlers_) changeHandlers_ = std::make_unique<BrowserChangeHandlers>(*this);
  bindings_.viewModel->reloadPins();
  // Comes after the pins are reloaded, so the rows show them even if the reload raised no signal.
  rebuild();
}

void NoteBrowserModel::disappeared() {
  // Requests raised from now on are the window's to serve; an armed note is not left armed
  // behind the editor.
  changeHandlers_.reset();
  cancelDeleteConfirmation();
}

bool NoteBrowserModel::openHighlighted() {
  const std::optional<kf::Text> path = highlighted();
  // Nothing opens during a rename. True means there was a note to open, even when no `onSelect` is
  // bound.
  if (!path || renamingVaultPath.get()) return false;
  if (bindings_.onSelect) bindings_.onSelect(*path);
  return true;
}

// The functions capture `this` and read the state when called, not when the context is made, so
// the context must not outlive the model.
BrowserKeyContext NoteBrowserModel::keyContext() {
  return BrowserKeyContext{
      .highlighted = [this] { return highlighted(); },
      .setHighlighted = [this](const kf::Text& path) { setHighlighted(path); },
      .isRenaming = [this] { return renamingVaultPath.get().has_value(); },
      .isSearchFieldFocused = [this] { return isSearchFieldFocused.get(); },
      .isAnyOverlayOpen =
          [this] { return bindings_.isAnyOverlayOpen && bindings_.isAnyOverlayOpen(); },
      // The rows on screen, read from the items: a key must not search the whole list again.
      .displayedVaultPaths = [this] { return currentRowPaths(); },
      .moveHighlightedPin =
          [this](bool down) {
            return browser::moveHighlightedPin(*bindings_.viewModel, highlighted(), down);
          },
      .onSelect =
          [this](const kf::Text& path) {
            if (bindings_.onSelect) bindings_.onSelect(path);
          },
  };
}

bool NoteBrowserModel::handleKeyDown(const BrowserKeyEvent& event) {
  return browser::handleKeyDown(event, keyContext());
}

// Moves the highlight to the note first, which `startRenamingNote` leaves to its caller. The text
// is set before the path, for the reason given at the rename command.
void NoteBrowserModel::beginRename(const kf::Text& vaultPath) {
  setHighlighted(vaultPath);
  const std::optional<editor::Note> note = listedNote(vaultPath);
  renameText.set(note ? note->title : kf::Text());
  renamingVaultPath.set(vaultPath);
}

void NoteBrowserModel::startRenamingNote(const kf::Text& vaultPath) {
  const std::optional<editor::Note> note = listedNote(vaultPath);
  renameText.set(note ? note->title : kf::Text());
  renamingVaultPath.set(vaultPath);
}

void NoteBrowserModel::commitRename() {
  // Copied, because the value is cleared before the rename uses it.
  const std::optional<kf::Text> path = renamingVaultPath.get();
  if (!path) return;
  const kf::Text title = kf::trimmedWhitespaceAndNewlines(renameText.get());
  // Ended before the title is tested and the model asked, so a blank title or a failed rename
  // closes the field too, and a second commit finds no path and returns. A text of " Plan "
  // renames to "Plan"; one of spaces alone keeps the old title.
  renamingVaultPath.set(std::nullopt);
  if (title.empty()) return;
  const std::optional<kf::Text> renamed = bindings_.viewModel->renameNote(*path, title);
  // The highlight follows the note to its new name, as the selection does.
  if (renamed && highlighted() == path) setHighlighted(*renamed);
}

void NoteBrowserModel::cancelRename() { renamingVaultPath.set(std::nullopt); }

void NoteBrowserModel::beginNewNote() {
  NoteListViewModel& list = *bindings_.viewModel;
  // The search is left first, since its query could hide the new note from the rows.
  if (list.isSearching.get()) list.clearSearch();
  // A note that could not be made leaves the selection on the previous note: nothing to rename.
  if (!list.createNote(std::nullopt)) return;
  const std::optional<kf::Text> selected = list.selectedVaultPath();
  if (!selected) return;
  setHighlighted(*selected);
  // The rename waits for the next turn, and the path is captured by value because `selected` is
  // gone by then. While the browser is not shown there are no handlers, and the note is made and
  // highlighted without a rename.
  if (changeHandlers_) {
    changeHandlers_->nextTurn([this, path = *selected] { startRenamingNote(path); });
  }
}

void NoteBrowserModel::requestDelete(const kf::Text& vaultPath) {
  // The first request arms, a second for the same note deletes. Asking for A and then for B arms B
  // instead, and A needs two requests again.
  if (confirmingDeleteVaultPath.get() == vaultPath) {
    performDelete(vaultPath);
  } else {
    armDeleteConfirmation(vaultPath);
  }
}

void NoteBrowserModel::armDeleteConfirmation(const kf::Text& vaultPath) {
  confirmingDeleteVaultPath.set(vaultPath);
  // The new timer takes the place of the one for the note armed before, so each arming gets its
  // full time. When it runs out the note is disarmed and nothing is deleted.
  confirmResetTask_ =
      kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(deleteConfirmationSeconds),
                    [this] { confirmingDeleteVaultPath.set(std::nullopt); });
}

void NoteBrowserModel::cancelDeleteConfirmation() {
  // Without this the old timer could go off later and disarm a note armed since.
  confirmResetTask_.cancel();
  confirmingDeleteVaultPath.set(std::nullopt);
}

void NoteBrowserModel::performDelete(const kf::Text& vaultPath) {
  NoteListViewModel& list = *bindings_.viewModel;
  cancelDeleteConfirmation();
  // The neighbour among the rows on screen: outside a search the list also holds archived
  // notes the sections leave out.
  std::optional<kf::Text> neighbour;
  // The neighbour has to be found while the row still exists. With rows A, B, C, deleting B gives
  // C, deleting C gives B, and deleting a lone row gives none.
  if (highlighted() == vaultPath) {
    const std::vector<kf::Text> displayed = list.displayedVaultPaths();
    const auto found = std::find(displayed.begin(), displayed.end(), vaultPath);
    if (found != displayed.end()) {
      if (found + 1 != displayed.end()) {
        neighbour = *(found + 1);
      } else if (found != displayed.begin()) {
        neighbour = *(found - 1);
      }
    }
  }
  // Read before the deletion, which may change the selection.
  const std::optional<kf::Text> selected = list.selectedVaultPath();
  const bool wasSelected = selected && *selected == vaultPath;
  // When the deletion fails, highlight and selection stay, but the note is no longer armed.
  if (!list.deleteNote(vaultPath)) return;
  // Tested again, since a listener may have moved the highlight during the deletion; such a move
  // is kept. The selection then takes whatever is highlighted, or none.
  if (highlighted() == vaultPath) setHighlighted(neighbour);
  if (wasSelected) list.setSelectedVaultPath(highlighted());
}

}  // namespace kestrow::notelist::browser
