/*
 * Converts preview records for the snapshot store and edits its entries. Both upsert and
 * removeExpired call didChange only after `entries_` has really changed, so a call that alters
 * nothing asks for no write.
 */
#include "app/vault/LinkPreviewStore.h"

#include "app/vault/SnapshotStoreImpl.h"
#include "platform/base/MainThread.h"

namespace kestrow::vault {

// Matches the header's `extern template`: files including that header use this instantiation.
template class SnapshotStore<LinkPreviewSnapshot>;

kf::JsonResult<std::pair<kf::Text, LinkPreviewSnapshot::Value>> LinkPreviewSnapshot::decodeEntry(
    const kf::Json& element) {
  auto preview = decodeLinkPreviewData(element);
  if (!preview) return kf::unexpected(preview.error());
  // Expired records load too; only pruning removes them.
  kf::Text url = preview->url;
  return std::pair(std::move(url), std::move(*preview));
}

kf::Json LinkPreviewSnapshot::encodeEntry(const kf::Text& /*url*/, const Value& preview) {
  return encodeLinkPreviewData(preview);
}

void LinkPreviewStore::upsert(const LinkPreviewData& preview) {
  kf::assertMain();
  const auto found = entries_.find(preview.url);
  if (found != entries_.end() && found->second == preview) return;
  entries_.insert_or_assign(preview.url, preview);
  didChange();
}

std::vector<kf::Text> LinkPreviewStore::removeExpired(kf::Date now) {
  kf::assertMain();
  std::vector<kf::Text> files;
  bool removed = false;
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    const LinkPreviewData& preview = entry->second;
    // With `now` at 100, a record expiring at 100 is dropped and one expiring at 101 stays.
    if (preview.expiresAt > now) {
      ++entry;
      continue;
    }
    if (preview.thumbnailFilename) files.push_back(*preview.thumbnailFilename);
    if (preview.iconFilename) files.push_back(*preview.iconFilename);
    // The file names are copied out first, since erasing destroys the record `preview` refers to.
    entry = entries_.erase(entry);
    removed = true;
  }
  if (removed) didChange();
  return files;
}

}  // namespace kestrow::vault
