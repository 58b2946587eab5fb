#include "app/vault/LinkPreviewStore.h"

#include <string>
#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::vault {

LinkPreviewStore::LinkPreviewStore() : LinkPreviewStore(std::nullopt) {}

LinkPreviewStore::LinkPreviewStore(std::optional<std::filesystem::path> snapshotURL)
    : snapshot_(std::move(snapshotURL), std::string(snapshotName), logger_) {
  load();
}

std::optional<std::filesystem::path> LinkPreviewStore::defaultSnapshotURL() {
  return SnapshotFile::locate(snapshotName, kf::Logger("LinkPreviewStore"));
}

kf::JsonResult<LinkPreviewStore::Entries> LinkPreviewStore::decodeSnapshot(std::string_view bytes) {
  Entries loaded;
  auto decoded = decodeSnapshotEntries(bytes, [&](const kf::Json& element) -> kf::JsonResult<void> {
    auto preview = decodeLinkPreviewData(element);
    if (!preview) return kf::unexpected(preview.error());
    // A URL listed twice: the later element wins. Expired records load too; only pruning
    // removes them.
    kf::Text url = preview->url;
    loaded.insert_or_assign(std::move(url), std::move(*preview));
    return {};
  });
  if (!decoded) return kf::unexpected(std::move(decoded.error()));
  return loaded;
}

void LinkPreviewStore::load() {
  snapshot_.load([this](std::string_view bytes) -> kf::JsonResult<void> {
    auto decoded = decodeSnapshot(bytes);
    if (!decoded) return kf::unexpected(std::move(decoded.error()));
    entries_ = std::move(*decoded);
    return {};
  });
}

kf::Expected<std::string, kf::JsonWriteError> LinkPreviewStore::encodeSnapshot(
    const Entries& entries) {
  return encodeSnapshotEntries(snapshotEntries(entries));
}

kf::JsonArray LinkPreviewStore::snapshotEntries(const Entries& entries) {
  kf::JsonArray array;
  array.reserve(entries.size());
  for (const auto& [url, preview] : entries) array.push_back(encodeLinkPreviewData(preview));
  return array;
}

void LinkPreviewStore::didChange() {
  changed_.emit();
  snapshot_.scheduleWrite([this] { return snapshotEntries(entries_); });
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
    if (preview.expiresAt > now) {
      ++entry;
      continue;
    }
    if (preview.thumbnailFilename) files.push_back(*preview.thumbnailFilename);
    if (preview.iconFilename) files.push_back(*preview.iconFilename);
    entry = entries_.erase(entry);
    removed = true;
  }
  if (removed) didChange();
  return files;
}

}  // namespace kestrow::vault
