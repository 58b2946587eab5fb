/*
 * Translates note metadata entries to and from JSON and edits them in the map `entries_`, which
 * the base class holds. The editing methods compare first and call `didChange()` only after a real
 * change, so a call that alters nothing asks for no rewrite of the snapshot.
 */
#include "app/vault/NoteMetadataStore.h"

#include "app/vault/SnapshotStoreImpl.h"
#include "platform/base/Base64.h"
#include "platform/base/Data.h"

namespace kestrow::vault {

// Matches the header's `extern template`: files that include the header don't instantiate the base
// themselves, so they link against the members generated here.
template class SnapshotStore<NoteMetadataSnapshot>;

kf::JsonResult<std::pair<kf::Text, NoteMetadataSnapshot::Value>> NoteMetadataSnapshot::decodeEntry(
    const kf::Json& element) {
  const auto reader = kf::JsonReader::object(element, "entries[]");
  if (!reader) return kf::unexpected(reader.error());
  auto vaultPath = reader->req<kf::Text>("vaultPath");
  if (!vaultPath) return kf::unexpected(vaultPath.error());
  const auto firstSeenAt = decodeSnapshotDate(*reader, "firstSeenAt");
  if (!firstSeenAt) return kf::unexpected(firstSeenAt.error());
  auto digest = reader->opt<kf::Data>("contentHash4kb");
  if (!digest) return kf::unexpected(digest.error());
  Value entry{.firstSeenAt = *firstSeenAt, .contentHash4kb = std::nullopt};
  if (*digest) entry.contentHash4kb = std::move((*digest)->bytes);
  return std::pair(std::move(*vaultPath), std::move(entry));
}

kf::Json NoteMetadataSnapshot::encodeEntry(const kf::Text& vaultPath, const Value& entry) {
  kf::JsonObject object;
  object.reserve(3);
  object.append("vaultPath", kf::Json(kf::TextView(vaultPath)));
  object.append("firstSeenAt", encodeSnapshotDate(entry.firstSeenAt));
  if (entry.contentHash4kb) {
    object.append("contentHash4kb", kf::Json(kf::base64Encode(*entry.contentHash4kb)));
  }
  return kf::Json(std::move(object));
}

NoteMetadataStore::Entry NoteMetadataStore::upsert(const kf::Text& vaultPath,
                                                   kf::Date firstSeenAt) {
  // An existing entry wins and the date passed in is ignored, so a later call never moves the
  // first sighting.
  if (auto found = entries_.find(vaultPath); found != entries_.end()) return found->second;
  Entry entry{.firstSeenAt = firstSeenAt, .contentHash4kb = std::nullopt};
  entries_.emplace(vaultPath, entry);
  didChange();
  return entry;
}

void NoteMetadataStore::updateContentHash(const std::optional<std::string>& digest,
                                          const kf::Text& vaultPath, kf::Date firstSeenAt) {
  auto found = entries_.find(vaultPath);
  // Edits a copy, so the map stays untouched if the digest turns out equal. `firstSeenAt` counts
  // only for a new entry.
  Entry entry = found != entries_.end()
                    ? found->second
                    : Entry{.firstSeenAt = firstSeenAt, .contentHash4kb = std::nullopt};
  if (entry.contentHash4kb == digest) return;
  entry.contentHash4kb = digest;
  entries_.insert_or_assign(vaultPath, std::move(entry));
  didChange();
}

// An empty `keep` removes every entry, so pass the full set of paths still in use.
int64_t NoteMetadataStore::pruneOrphans(const std::set<kf::Text>& keep) {
  int64_t removed = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (keep.contains(it->first)) {
      ++it;
    } else {
      // `erase` returns the next position; incrementing as well would skip an entry.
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
