#include "app/vault/NoteMetadataStore.h"

#include <utility>
#include <vector>

namespace kestrow::vault {

void NoteMetadataStore::didChange() {
  changed_.emit();
  writeScheduled_.emit();
}

NoteMetadataStore::Entry NoteMetadataStore::upsert(const kf::Text& vaultPath,
                                                   kf::Date firstSeenAt) {
  if (auto found = entries_.find(vaultPath); found != entries_.end()) return found->second;
  Entry entry{.firstSeenAt = firstSeenAt, .contentHash4kb = std::nullopt};
  entries_.emplace(vaultPath, entry);
  didChange();
  return entry;
}

void NoteMetadataStore::updateContentHash(const std::optional<std::string>& digest,
                                          const kf::Text& vaultPath, kf::Date firstSeenAt) {
  auto found = entries_.find(vaultPath);
  Entry entry = found != entries_.end()
                    ? found->second
                    : Entry{.firstSeenAt = firstSeenAt, .contentHash4kb = std::nullopt};
  if (entry.contentHash4kb == digest) return;
  entry.contentHash4kb = digest;
  entries_.insert_or_assign(vaultPath, std::move(entry));
  didChange();
}

void NoteMetadataStore::renameEntry(const kf::Text& oldPath, const kf::Text& newPath) {
  if (oldPath == newPath) return;
  auto found = entries_.find(oldPath);
  if (found == entries_.end()) return;
  Entry entry = std::move(found->second);
  entries_.erase(found);
  entries_.insert_or_assign(newPath, std::move(entry));
  didChange();
}

int64_t NoteMetadataStore::pruneOrphans(const std::set<kf::Text>& keep) {
  int64_t removed = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (keep.contains(it->first)) {
      ++it;
    } else {
      it = entries_.erase(it);
      ++removed;
    }
  }
  if (removed == 0) return 0;
  logger_.notice("pruned {} orphaned note-metadata entries", removed);
  didChange();
  return removed;
}

}  // namespace kestrow::vault
