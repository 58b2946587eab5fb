#include "app/notelist/browser/NoteBrowserModel.h"

#include "app/notelist/NoteListViewModel.h"
#include "core/markup/MetadataPriority.h"

namespace kestrow::notelist::browser {

NoteBrowserModel::NoteBrowserModel(Bindings bindings) : bindings_(std::move(bindings)) {
  NoteListViewModel& list = *bindings_.viewModel;
  const auto rebuildSlot = [this] { rebuild(); };
  connections_.push_back(list.notesChanged().connect(rebuildSlot));
  connections_.push_back(list.isSearching.changed().connect(rebuildSlot));
  connections_.push_back(list.searchQuery.changed().connect(rebuildSlot));
  connections_.push_back(list.showArchived.changed().connect(rebuildSlot));
  connections_.push_back(list.pinChangeNonce.changed().connect(rebuildSlot));
  if (bindings_.pendingRenameVaultPath) {
    connections_.push_back(bindings_.pendingRenameVaultPath->changed().connect([this] {
      const std::optional<kf::Text> request = bindings_.pendingRenameVaultPath->get();
      if (!request) return;
      bindings_.pendingRenameVaultPath->set(std::nullopt);
      beginRename(*request);
    }));
  }
  rebuild();
}

NoteBrowserModel::~NoteBrowserModel() {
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

NoteRowContent NoteBrowserModel::rowContent(const editor::Note& note) const {
  NoteListViewModel& list = *bindings_.viewModel;
  const markup::MetadataValues metadata = list.metadataForNote(note);
  NoteRowContent content{
      .title = note.title,
      .tags = metadata.tags(),
      .status = metadata.status(),
      .priority = metadata.priority(),
      .hasDevicePin = vault::PinState::isPinned(note.vaultPath, list.pinStoreState().entries)};
  if (list.isSearching.get()) {
    if (const auto snippet = list.searchSnippet(note)) {
      content.searchSnippet = snippet->line;
      content.searchMatchCount = snippet->matchingLines;
      content.searchQuery = list.searchQuery.get();
    }
  }
  if (content.hasDevicePin && bindings_.pinHotkeyDisplay) {
    const std::vector<editor::Note> slots = list.pinnedNotesForSlots();
    for (size_t index = 0; index < slots.size(); ++index) {
      if (slots[index].vaultPath == note.vaultPath) {
        content.pinHotkeyDisplay = bindings_.pinHotkeyDisplay(static_cast<int64_t>(index) + 1);
      }
    }
  }
  return content;
}

void NoteBrowserModel::appeared() {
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
  kf::Text title;
  for (const editor::Note& note : bindings_.viewModel->notes()) {
    if (note.vaultPath == vaultPath) title = note.title;
  }
  renameText.set(std::move(title));
  renamingVaultPath.set(vaultPath);
}

void NoteBrowserModel::commitRename() {
  const std::optional<kf::Text> path = renamingVaultPath.get();
  if (!path) return;
  const kf::Text title = renameText.get();
  renamingVaultPath.set(std::nullopt);
  renameText.set({});
  if (!bindings_.renameNote) return;
  if (const auto renamed = bindings_.renameNote(*path, title)) setHighlighted(*renamed);
}

void NoteBrowserModel::cancelRename() {
  renamingVaultPath.set(std::nullopt);
  renameText.set({});
}

}  // namespace kestrow::notelist::browser
