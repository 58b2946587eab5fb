/*
 * Keeps the smart folder list in memory and its stored form in the vault in step. Saving and
 * deleting build a store from the current list, change it, publish the result and then write it,
 * so each edit starts from memory, not from the file.
 */
#include <utility>

#include "app/notelist/NoteListViewModel.h"
#include "app/vault/VaultManager.h"
#include "platform/base/MainThread.h"

namespace kestrow::notelist {

// Reads deps_, so the new dependencies must be set before the call. Without a vault manager the
// list is replaced by the empty store's, which removes a former vault's folders.
void NoteListViewModel::loadSmartFolders() {
  const auto& deps = deps_.get();
  const vault::SmartFolderStore store = deps && deps->vaultManager != nullptr
                                            ? deps->vaultManager->loadSmartFolders()
                                            : vault::SmartFolderStore::empty();
  smartFolders.set(store.displayOrder());
}

void NoteListViewModel::saveSmartFolder(kf::TextView name, std::optional<kf::Text> icon) {
  kf::assertMain();
  vault::SmartFolderStore store{.folders = smartFolders.get()};
  // A refused save ends here, before any notification or write.
  if (!store.saveSearch(name, searchQuery.get(), std::move(icon))) return;
  smartFolders.modify(
      [&](std::vector<vault::SmartFolder>& folders) { folders = std::move(store.folders); });
  persistSmartFolders();
}

void NoteListViewModel::deleteSmartFolder(const kf::Uuid& id) {
  kf::assertMain();
  vault::SmartFolderStore store{.folders = smartFolders.get()};
  store.remove(id);
  smartFolders.modify(
      [&](std::vector<vault::SmartFolder>& folders) { folders = std::move(store.folders); });
  // Deleting any other folder leaves the active one as it is.
  if (activeSmartFolderId.get() == id) activeSmartFolderId.set(std::nullopt);
  persistSmartFolders();
}

void NoteListViewModel::persistSmartFolders() {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr) return;
  // The list keeps the change when the write fails; the file keeps its last good content.
  if (auto saved = deps->vaultManager->saveSmartFolders(
          vault::SmartFolderStore{.folders = smartFolders.get()});
      !saved) {
    logger_.error("Failed to persist smart folders: {}", kf::pub(saved.error().message));
  }
}

}  // namespace kestrow::notelist
