/*
 * Connects the browser's and the list's change signals to reactions that write back to the same
 * model, so one reaction can set off another. Ending a rename, for example, drops the field's
 * focus, which has a handler of its own. The handlers therefore test the current state first and
 * return when there is nothing to do. Work put off to a later turn is held as timers in pending_,
 * and the signal links are held in connections_.
 */
#include "app/notelist/browser/BrowserChangeHandlers.h"

#include <algorithm>

#include "app/notelist/NoteListViewModel.h"
#include "app/notelist/browser/NoteBrowserModel.h"

namespace kestrow::notelist::browser {

BrowserChangeHandlers::BrowserChangeHandlers(NoteBrowserModel& model) : model_(&model) {
  // The view model and highlight bindings are dereferenced untested and must be set; the two
  // pending request bindings may be null.
  NoteBrowserModel::Bindings& bindings = model_->bindings_;
  NoteListViewModel& list = *bindings.viewModel;
  connections_.push_back(
      bindings.highlightedVaultPath->changed().connect([this] { onHighlightChange(); }));
  connections_.push_back(list.isSearching.changed().connect([this] { onSearchingChange(); }));
  connections_.push_back(list.searchQuery.changed().connect([this] { onSearchQueryChange(); }));
  connections_.push_back(
      model_->searchResultsChanged().connect([this] { onSearchResultsChange(); }));
  connections_.push_back(
      model_->renamingVaultPath.changed().connect([this] { onRenamingChange(); }));
  // The handler dereferences this binding without a test, so it is connected only when the binding
  // exists.
  if (bindings.pendingRenameVaultPath) {
    connections_.push_back(
        bindings.pendingRenameVaultPath->changed().connect([this] { onPendingRenameChange(); }));
  }
  if (bindings.pendingDeleteVaultPath) {
    connections_.push_back(
        bindings.pendingDeleteVaultPath->changed().connect([this] { onPendingDeleteChange(); }));
  }
  connections_.push_back(
      list.pendingNewNote.changed().connect([this] { onPendingNewNoteChange(); }));
  connections_.push_back(
      model_->isRenameFieldFocused.changed().connect([this] { onRenameFieldFocusChange(); }));
}

BrowserChangeHandlers::~BrowserChangeHandlers() {
  // The slots capture a bare `this`, which sigc++ does not track, so they must be cut before the
  // object goes.
  for (sigc::connection& connection : connections_) connection.disconnect();
}

void BrowserChangeHandlers::nextTurn(std::function<void()> job) {
  // Timers that have run are swept out on the next call, which keeps pending_ from growing with
  // each job.
  std::erase_if(pending_, [](const kf::MainTimer& timer) { return !timer.isPending(); });
  pending_.emplace_back(kf::mainLoopNow(), std::move(job));
}

void BrowserChangeHandlers::onHighlightChange() {
  const std::optional<kf::Text> highlight = model_->highlighted();
  // Moving the highlight away from an armed note disarms it.
  if (const auto armed = model_->confirmingDeleteVaultPath.get(); armed && armed != highlight) {
    // An emptied highlight counts as moving away too: an armed note never equals no highlight. It
    // is disarmed even if the code below highlights the same note again.
    model_->cancelDeleteConfirmation();
  }
  if (highlight) {
    model_->lastSelectedVaultPath.set(highlight);
    return;
  }
  const std::optional<kf::Text> last = model_->lastSelectedVaultPath.get();
  if (!last) return;
  NoteListViewModel& list = model_->viewModel();
  // While searching, the matches of the current query; otherwise every note of the list.
  bool stillListed = false;
  if (list.isSearching.get() && !list.searchQuery.get().empty()) {
    // Only note items are compared, since a header's key is its title and not a path. A search
    // with an empty query takes the other branch.
    const std::vector<BrowserItem>& items = model_->currentItems();
    stillListed = std::any_of(items.begin(), items.end(), [&](const BrowserItem& item) {
      return item.kind == BrowserItem::Kind::note && item.key == *last;
    });
  } else {
    const std::vector<editor::Note>& notes = list.notes();
    stillListed = std::any_of(notes.begin(), notes.end(),
                              [&](const editor::Note& note) { return note.vaultPath == *last; });
  }
  // A last note that is no longer listed is not brought back, and the highlight stays empty.
  if (stillListed) model_->setHighlighted(last);
}

void BrowserChangeHandlers::onSearchingChange() {
  if (model_->viewModel().isSearching.get()) {
    nextTurn([this] { model_->isSearchFieldFocused.set(true); });
    return;
  }
  // The search field gives up its flag before the list takes the focus, so the two are not set
  // together.
  model_->isSearchFieldFocused.set(false);
  model_->isListFocused.set(true);
}

void BrowserChangeHandlers::onSearchQueryChange() {
  NoteListViewModel& list = model_->viewModel();
  const kf::Text& query = list.searchQuery.get();
  // Editing the query away from a saved smart folder's leaves that folder.
  if (const auto active = list.activeSmartFolderId.get()) {
    const auto& folders = list.smartFolders.get();
    const auto found =
        std::find_if(folders.begin(), folders.end(),
                     [&](const vault::SmartFolder& folder) { return folder.id == *active; });
    // The texts are compared exactly, so even an added space leaves the folder. An active id that
    // matches no folder is left as it is.
    if (found != folders.end() && found->queryString != query) {
      list.activeSmartFolderId.set(std::nullopt);
    }
  }
}

void BrowserChangeHandlers::onSearchResultsChange() {
  if (!model_->viewModel().isSearching.get()) return;
  // The rows of the query just taken up, as the list shows them.
  std::vector<kf::Text> displayed;
  for (const BrowserItem& item : model_->items()) {
    if (item.kind == BrowserItem::Kind::note) displayed.push_back(item.key);
  }
  const std::optional<kf::Text> highlight = model_->highlighted();
  if (highlight && std::find(displayed.begin(), displayed.end(), *highlight) != displayed.end()) {
    return;
  }
  // With a and b displayed and c highlighted, the highlight moves to a. With no rows it is
  // emptied.
  model_->setHighlighted(displayed.empty() ? std::nullopt : std::optional(displayed.front()));
}

void BrowserChangeHandlers::onRenamingChange() {
  if (model_->renamingVaultPath.get()) {
    // The field is drawn first; the view selects its whole text once it has the focus.
    nextTurn([this] {
      // The rename may have ended before this turn came, so it is tested again; otherwise the
      // focus flag would be set with no rename under way.
      if (model_->renamingVaultPath.get()) model_->isRenameFieldFocused.set(true);
    });
    return;
  }
  // renamingVaultPath is already empty here, so the focus change this causes finds no rename in
  // onRenameFieldFocusChange and commits nothing.
  model_->isRenameFieldFocused.set(false);
  model_->renameText.set({});
  model_->isListFocused.set(true);
}

void BrowserChangeHandlers::onPendingRenameChange() {
  kf::Property<std::optional<kf::Text>>& pending = *model_->bindings_.pendingRenameVaultPath;
  const std::optional<kf::Text> request = pending.get();
  if (!request) return;
  // `request` is a copy and outlives the clearing. Clearing comes before acting, and the change it
  // signals ends at the empty test above.
  pending.set(std::nullopt);
  model_->beginRename(*request);
}

void BrowserChangeHandlers::onPendingDeleteChange() {
  kf::Property<std::optional<kf::Text>>& pending = *model_->bindings_.pendingDeleteVaultPath;
  const std::optional<kf::Text> request = pending.get();
  if (!request) return;
  pending.set(std::nullopt);
  // Deleting takes two requests for the same note. The first for a highlights and arms it, the
  // second deletes it; a request for b in between arms b instead.
  if (model_->confirmingDeleteVaultPath.get() == request) {
    model_->performDelete(*request);
    return;
  }
  // Moving the highlight first lets onHighlightChange disarm a different note before this one is
  // armed.
  model_->setHighlighted(*request);
  model_->armDeleteConfirmation(*request);
}

void BrowserChangeHandlers::onPendingNewNoteChange() {
  NoteListViewModel& list = model_->viewModel();
  if (!list.pendingNewNote.get()) return;
  // Lowered before the model acts, so the flag is free for the next request and its own change
  // signal stops at the test above.
  list.pendingNewNote.set(false);
  model_->beginNewNote();
}

void BrowserChangeHandlers::onRenameFieldFocusChange() {
  // Leaving the field commits the edit.
  if (!model_->isRenameFieldFocused.get() && model_->renamingVaultPath.get()) {
    model_->commitRename();
  }
}

}  // namespace kestrow::notelist::browser
