/*
 * Files weak references to view models in lists under a note's path. The path methods run the path
 * through kf::nfc before touching the table, because the map compares keys as plain text. Dead
 * references are swept only from the list a call reaches, so an untouched path keeps its list.
 */
#include "app/editor/OpenNoteRegistry.h"

#include <algorithm>

#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::editor {

namespace {

using WeakList = std::vector<std::weak_ptr<EditorViewModel>>;

// Drops the references of released models and of `except`.
void prune(WeakList& list, const EditorViewModel* except = nullptr) {
  // No live model has a null address, so the default `except` removes released models only.
  std::erase_if(list, [except](const std::weak_ptr<EditorViewModel>& entry) {
    const auto model = entry.lock();
    return !model || model.get() == except;
  });
}

}  // namespace

OpenNoteRegistry& OpenNoteRegistry::shared() {
  static OpenNoteRegistry registry;
  return registry;
}

void OpenNoteRegistry::registerViewModel(kf::TextView path,
                                         const std::shared_ptr<EditorViewModel>& viewModel) {
  kf::assertMain();
  WeakList& list = table_[kf::nfc(path)];
  prune(list);
  const bool listed = std::ranges::any_of(
      list, [&](const std::weak_ptr<EditorViewModel>& entry) { return entry.lock() == viewModel; });
  if (!listed) list.push_back(viewModel);
}

void OpenNoteRegistry::unregisterViewModel(kf::TextView path, const EditorViewModel* viewModel) {
  kf::assertMain();
  const auto found = table_.find(kf::nfc(path));
  if (found == table_.end()) return;
  prune(found->second, viewModel);
  // The list can empty even if `viewModel` was never in it, since prune also drops released
  // models.
  if (found->second.empty()) table_.erase(found);
}

std::vector<std::shared_ptr<EditorViewModel>> OpenNoteRegistry::viewModels(kf::TextView path) {
  kf::assertMain();
  const auto found = table_.find(kf::nfc(path));
  if (found == table_.end()) return {};
  std::vector<std::shared_ptr<EditorViewModel>> models;
  for (const auto& entry : found->second) {
    // The caller receives owning pointers, so no returned model can be released while the vector
    // is being walked.
    if (auto model = entry.lock()) models.push_back(std::move(model));
  }
  if (models.empty()) {
    table_.erase(found);
  } else if (models.size() != found->second.size()) {
    prune(found->second);
  }
  return models;
}

}  // namespace kestrow::editor
