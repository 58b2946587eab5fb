#include "app/vault/NoteMetadataStore.h"

#include <utility>
#include <vector>

#include "platform/base/Base64.h"
#include "platform/base/Data.h"

namespace kestrow::vault {

NoteMetadataStore::NoteMetadataStore() : NoteMetadataStore(std::nullopt) {}

NoteMetadataStore::NoteMetadataStore(std::optional<std::filesystem::path> snapshotURL)
    : snapshot_(std::move(snapshotURL), std::string(snapshotName), logger_) {
  load();
}

std::optional<std::filesystem::path> NoteMetadataStore::defaultSnapshotURL() {
  return SnapshotFile::locate(snapshotName, kf::Logger("NoteMetadataStore"));
}

kf::JsonResult<NoteMetadataStore::Entries> NoteMetadataStore::decodeSnapshot(
    std::string_view bytes) {
  Entries loaded;
  auto decoded = decodeSnapshotEntries(bytes, [&](const kf::Json& element) -> kf::JsonResult<void> {
    const auto reader = kf::JsonReader::object(element, "entries[]");
    if (!reader) return kf::unexpected(reader.error());
    auto vaultPath = reader->req<kf::Text>("vaultPath");
    if (!vaultPath) return kf::unexpected(vaultPath.error());
    const auto firstSeenAt = decodeSnapshotDate(*reader, "firstSeenAt");
    if (!firstSeenAt) return kf::unexpected(firstSeenAt.error());
    auto digest = reader->opt<kf::Data>("contentHash4kb");
    if (!digest) return kf::unexpected(digest.error());
    Entry entry{.firstSeenAt = *firstSeenAt, .contentHash4kb = std::nullopt};
    if (*digest) entry.contentHash4kb = std::move((*digest)->bytes);
    // A path listed twice: the later element wins.
    loaded.insert_or_assign(std::move(*vaultPath), std::move(entry));
    return {};
  });
  if (!decoded) return kf::unexpected(std::move(decoded.error()));
  return loaded;
}

void NoteMetadataStore::load() {
  snapshot_.load([this](std::string_view bytes) -> kf::JsonResult<void> {
    auto decoded = decodeSnapshot(bytes);
    if (!decoded) return kf::unexpected(std::move(decoded.error()));
    entries_ = std::move(*decoded);
    return {};
  });
}

kf::Expected<std::string, kf::JsonWriteError> NoteMetadataStore::encodeSnapshot(
    const Entries& entries) {
  return encodeSnapshotEntries(snapshotEntries(entries));
}

kf::JsonArray NoteMetadataStore::snapshotEntries(const Entries& entries) {
  kf::JsonArray array;
  array.reserve(entries.size());
  for (const auto& [vaultPath, entry] : entries) {
    kf::JsonObject object;
    object.reserve(3);
    object.append("vaultPath", kf::Json(kf::TextView(vaultPath)));
    object.append("firstSeenAt", encodeSnapshotDate(entry.firstSeenAt));
    if (entry.contentHash4kb) {
      object.append("contentHash4kb", kf::Json(kf::base64Encode(*entry.contentHash4kb)));
    }
    array.emplace_back(std::move(object));
  }
  return array;
}

void NoteMetadataStore::didChange() {
  changed_.emit();
  writeScheduled_.emit();
  snapshot_.scheduleWrite([this] { return snapshotEntries(entries_); });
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
