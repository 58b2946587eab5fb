#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/vault/LinkPreviewData.h"
#include "app/vault/SnapshotStore.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// The entries of "link-preview-cache.json": one preview record each, keyed by its URL.
struct LinkPreviewSnapshot {
  using Value = LinkPreviewData;
  static constexpr std::string_view snapshotName = "link-preview-cache";
  static constexpr std::string_view loggerName = "LinkPreviewStore";
  [[nodiscard]] static kf::JsonResult<std::pair<kf::Text, Value>> decodeEntry(
      const kf::Json& element);
  [[nodiscard]] static kf::Json encodeEntry(const kf::Text& url, const Value& preview);
};

extern template class SnapshotStore<LinkPreviewSnapshot>;

// The persistent layer of the link-preview cache: every fetched or failed preview by its URL,
// kept until it expires. The store reads only a record's `url` and `expiresAt`; how long a
// record holds is the cache's decision, and so is deleting the image files of pruned records.
//
// One store per process: built with `defaultSnapshotURL()` it loads "link-preview-cache.json"
// once and rewrites it whole 1.5 s after the last change; without a location it lives in
// memory only. Main thread only.
class LinkPreviewStore final : public SnapshotStore<LinkPreviewSnapshot> {
 public:
  // A store in memory only.
  LinkPreviewStore() : LinkPreviewStore(std::nullopt) {}
  // A store that loads `snapshotURL` now and writes its changes there (none: memory only).
  explicit LinkPreviewStore(std::optional<std::filesystem::path> snapshotURL)
      : SnapshotStore(std::move(snapshotURL)) {}

  // Stores `preview` under its URL; a record equal to the stored one changes nothing.
  void upsert(const LinkPreviewData& preview);
  // Drops every record whose `expiresAt` is not after `now` and returns their image file names
  // (thumbnail before icon within a record) for the caller to delete. One write at most.
  std::vector<kf::Text> removeExpired(kf::Date now);
};

}  // namespace kestrow::vault
