#include "app/notelist/browser/NoteBrowserModel.h"

#include <algorithm>

#include "app/notelist/NoteListViewModel.h"
#include "app/notelist/browser/BrowserChangeHandlers.h"
#include "core/markup/MetadataPriority.h"
#include "platform/base/Whitespace.h"

namespace kestrow::notelist::browser {

NoteBrowserModel::NoteBrowserModel(Bindings bindings) : bindings_(std::move(bindings)) {
  NoteListViewModel& list = *bindings_.viewModel;
  const auto rebuildSlot = [this] { rebuild(); };
  connections_.push_back(list.notesChanged().connect(rebuildSlot));
  connections_.push_back(list.isSearching.changed().connect(rebuildSlot));
  connections_.push_back(list.searchQuery.changed().connect(rebuildSlot));
  connections_.push_back(list.showArchived.changed().connect(rebuildSlot));
  connections_.push_back(list.pinChangeNonce.changed().connect(rebuildSlot));
  lastSelectedVaultPath.set(highlighted());
  changeHandlers_ = std::make_unique<BrowserChangeHandlers>(*this);
  rebuild();
}

NoteBrowserModel::~NoteBrowserModel() {
  changeHandlers_.reset();
  for (sigc::connection& connection : connections_) connection.disconnect();
}

void NoteBrowserModel::setHighlighted(std::optional<kf::Text> vaultPath) {
  bindings_.highlightedVaultPath->set(std::move(vaultPath));
}

void NoteBrowserModel::rebuild() {
  NoteListViewModel& list = *bindings_.viewModel;
  items_ = flattenBrowserItems(list);
  const auto noteCount = static_cast<int64_t>(list.notes().size());
  const bool searching = list.isSearching.get();
  const int64_t matchCount =
      searching ? static_cast<int64_t>(list.filteredNotes().size()) : noteCount;
  countText_ = browserCountText(noteCount, matchCount, searching);
  emptyState_ = browserEmptyState(noteCount, matchCount, searching);
  itemsChanged_.emit();
}

BrowserNoteRow NoteBrowserModel::row(const editor::Note& note) const {
  const std::optional<kf::Text> highlight = highlighted();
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
      renamingVaultPath.set(vaultPath);
      renameText.set(std::move(title));
      return;
    }
    case BrowserRowCommand::copy: {
      if (bindings_.flushBeforeCopy) bindings_.flushBeforeCopy();
      const std::optional<kf::Text> copy = list.duplicateNote(vaultPath);
      if (copy && bindings_.pendingRenameVaultPath) bindings_.pendingRenameVaultPath->set(*copy);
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
  }
}

void NoteBrowserModel::saveCopy(const kf::Text& vaultPath) {
  if (!bindings_.saveCopy) return;
  NoteListViewModel& list = *bindings_.viewModel;
  // The file's text, after the open note's edits reached it: the list keeps no note texts.
  if (bindings_.flushBeforeCopy) bindings_.flushBeforeCopy();
  const std::optional<editor::Note> note = listedNote(vaultPath);
  if (!note) return;
  auto text = list.readNoteText(vaultPath);
  if (!text) {
    logger_.error("Save to file failed: {}", kf::pub(text.error().message));
    return;
  }
  bindings_.saveCopy(std::move(*text), note->title);
}

std::optional<editor::Note> NoteBrowserModel::listedNote(const kf::Text& vaultPath) const {
  for (const editor::Note& note : bindings_.viewModel->notes()) {
    if (note.vaultPath == vaultPath) return note;
  }
  return std::nullopt;
}

void NoteBrowserModel::appeared() {
  lastSelectedVaultPath.set(highlighted());
  bindings_.viewModel->reloadPins();
  rebuild();
}

bool NoteBrowserModel::openHighlighted() {
  const std::optional<kf::Text> path = highlighted();
  if (!path || renamingVaultPath.get()) return false;
  if (bindings_.onSelect) bindings_.onSelect(*path);
  return true;
}

BrowserKeyContext NoteBrowserModel::keyContext() {
  return BrowserKeyContext{
      .highlighted = [this] { return highlighted(); },
      .setHighlighted = [this](const kf::Text& path) { setHighlighted(path); },
      .isRenaming = [this] { return renamingVaultPath.get().has_value(); },
      .isSearchFieldFocused = [this] { return isSearchFieldFocused.get(); },
      .isAnyOverlayOpen =
          [this] { return bindings_.isAnyOverlayOpen && bindings_.isAnyOverlayOpen(); },
      .displayedVaultPaths = [this] { return bindings_.viewModel->displayedVaultPaths(); },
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

void NoteBrowserModel::beginRename(const kf::Text& vaultPath) {
  setHighlighted(vaultPath);
  renamingVaultPath.set(vaultPath);
  const std::optional<editor::Note> note = listedNote(vaultPath);
  renameText.set(note ? note->title : kf::Text());
}

void NoteBrowserModel::startRenamingNote(const kf::Text& vaultPath) {
  const std::optional<editor::Note> note = listedNote(vaultPath);
  renameText.set(note ? note->title : kf::Text());
  renamingVaultPath.set(vaultPath);
}

void NoteBrowserModel::commitRename() {
  const std::optional<kf::Text> path = renamingVaultPath.get();
  if (!path) return;
  const kf::Text title = kf::trimmedWhitespaceAndNewlines(renameText.get());
  renamingVaultPath.set(std::nullopt);
  if (title.empty()) return;
  const std::optional<kf::Text> renamed = bindings_.viewModel->renameNote(*path, title);
  // The highlight follows the note to its new name, as the selection does.
  if (renamed && highlighted() == path) setHighlighted(*renamed);
}

void NoteBrowserModel::cancelRename() { renamingVaultPath.set(std::nullopt); }

void NoteBrowserModel::beginNewNote() {
  NoteListViewModel& list = *bindings_.viewModel;
  if (list.isSearching.get()) list.clearSearch();
  // A note that could not be made leaves the selection on the previous note: nothing to rename.
  if (!list.createNote(std::nullopt)) return;
  const std::optional<kf::Text> selected = list.selectedVaultPath();
  if (!selected) return;
  setHighlighted(*selected);
  changeHandlers_->nextTurn([this, path = *selected] { startRenamingNote(path); });
}

void NoteBrowserModel::requestDelete(const kf::Text& vaultPath) {
  if (confirmingDeleteVaultPath.get() == vaultPath) {
    performDelete(vaultPath);
  } else {
    armDeleteConfirmation(vaultPath);
  }
}

void NoteBrowserModel::armDeleteConfirmation(const kf::Text& vaultPath) {
  confirmingDeleteVaultPath.set(vaultPath);
  confirmResetTask_ =
      kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(deleteConfirmationSeconds),
                    [this] { confirmingDeleteVaultPath.set(std::nullopt); });
}

void NoteBrowserModel::cancelDeleteConfirmation() {
  confirmResetTask_.cancel();
  confirmingDeleteVaultPath.set(std::nullopt);
}

void NoteBrowserModel::performDelete(const kf::Text& vaultPath) {
  NoteListViewModel& list = *bindings_.viewModel;
  cancelDeleteConfirmation();
  // The neighbour among the rows on screen: outside a search the list also holds archived
  // notes the sections leave out.
  std::optional<kf::Text> neighbour;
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
  const std::optional<kf::Text> selected = list.selectedVaultPath();
  const bool wasSelected = selected && *selected == vaultPath;
  if (!list.deleteNote(vaultPath)) return;
  if (highlighted() == vaultPath) setHighlighted(neighbour);
  if (wasSelected) list.setSelectedVaultPath(highlighted());
}

}  // namespace kestrow::notelist::browser
