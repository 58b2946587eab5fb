/*
 * Mirrors the search and rename states as entries on the dismiss stack, with presented_ recording
 * which labels are there. Each change signal leads to sync, which pushes or removes one entry. The
 * dismiss actions only change the model; the entry itself goes when the state's change comes back
 * through sync.
 */
#include "app/notelist/browser/BrowserKeyHandlers.h"

#include <algorithm>

#include "app/notelist/NoteListViewModel.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/shell/DismissStack.h"

namespace kestrow::notelist::browser {

BrowserKeyHandlers::BrowserKeyHandlers(NoteBrowserModel& model, shell::DismissStack& stack,
                                       std::string owner)
    : model_(&model), stack_(&stack), owner_(std::move(owner)) {
  const auto syncSearch = [this] { sync(searchLabel, model_->viewModel().isSearching.get()); };
  const auto syncRename = [this] {
    sync(renameLabel, model_->renamingVaultPath.get().has_value());
  };
  connections_.push_back(model_->viewModel().isSearching.changed().connect(syncSearch));
  connections_.push_back(model_->renamingVaultPath.changed().connect(syncRename));
  // Signals report only later changes, so a search or rename already running is entered here.
  syncSearch();
  syncRename();
}

BrowserKeyHandlers::~BrowserKeyHandlers() {
  for (sigc::connection& connection : connections_) connection.disconnect();
  // The dismiss actions capture `this`, so no entry may outlast the handlers.
  for (const std::string& label : presented_) stack_->remove(identifier(label));
}

std::string BrowserKeyHandlers::identifier(const std::string& label) const {
  return label + "@" + owner_;
}

void BrowserKeyHandlers::sync(const std::string& label, bool presented) {
  const auto found = std::find(presented_.begin(), presented_.end(), label);
  // Acts only on a real change, so a label is never pushed twice and `found` is valid for the
  // erase below.
  if (presented == (found != presented_.end())) return;
  if (!presented) {
    presented_.erase(found);
    stack_->remove(identifier(label));
    return;
  }
  presented_.push_back(label);
  std::function<void()> dismiss;
  if (label == searchLabel) {
    dismiss = [this] {
      model_->viewModel().clearSearch();
      model_->isSearchFieldFocused.set(false);
      model_->isListFocused.set(true);
    };
  } else {
    // Any label other than searchLabel is treated as the rename.
    dismiss = [this] { model_->cancelRename(); };
  }
  stack_->push({.identifier = identifier(label), .label = label, .dismiss = std::move(dismiss)});
}

bool BrowserKeyHandlers::handleReturn() {
  if (model_->renamingVaultPath.get()) return false;
  return model_->openHighlighted();
}

}  // namespace kestrow::notelist::browser
