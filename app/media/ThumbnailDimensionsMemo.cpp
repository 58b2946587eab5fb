/*
 * Answers display sizes from three containers that change together under one lock: sizes by cache
 * key, the insertion order of those keys, and the keys grouped by file path. A miss reads the file
 * with the lock released, then locks again to record the result. The path grouping lets an
 * invalidation find one file's keys without scanning the sizes.
 */
#include "app/media/ThumbnailDimensionsMemo.h"

#include <algorithm>
#include <utility>

#include "app/media/ImageProperties.h"

namespace kestrow::media {

ThumbnailDimensionsMemo::ThumbnailDimensionsMemo() : reader_(&imageFileDisplaySize) {}

ThumbnailDimensionsMemo::ThumbnailDimensionsMemo(SizeReader reader) : reader_(std::move(reader)) {}

std::optional<PictureSize> ThumbnailDimensionsMemo::dimensions(const MediaFileIdentity& identity) {
  std::string key = identity.cacheKey();
  {
    std::lock_guard guard(lock_);
    // A stored absence is a hit too, so a file without a usable size is not read again.
    if (const auto found = entries_.find(key); found != entries_.end()) {
      return found->second.dimensions;
    }
  }
  std::optional<PictureSize> size = reader_(identity.resolvedPath);
  std::lock_guard guard(lock_);
  // Another thread may have read the same identity meanwhile: the first answer stands.
  if (const auto found = entries_.find(key); found != entries_.end()) {
    return found->second.dimensions;
  }
  keysByPath_[identity.resolvedPath].insert(key);
  order_.push_back(key);
  entries_.emplace(std::move(key), Entry{.dimensions = size, .path = identity.resolvedPath});
  dropOverflow();
  return size;
}

void ThumbnailDimensionsMemo::dropOverflow() {
  while (order_.size() > countLimit) {
    // Moved out before the pop because the key is still needed to find the entry and its path; the
    // 201st insertion removes the first.
    const std::string oldest = std::move(order_.front());
    order_.pop_front();
    const auto found = entries_.find(oldest);
    if (found == entries_.end()) continue;
    if (const auto keys = keysByPath_.find(found->second.path); keys != keysByPath_.end()) {
      keys->second.erase(oldest);
      if (keys->second.empty()) keysByPath_.erase(keys);
    }
    entries_.erase(found);
  }
}

void ThumbnailDimensionsMemo::invalidate(std::string_view path) {
  const std::string canonical = canonicalMediaPath(path);
  std::lock_guard guard(lock_);
  const auto keys = keysByPath_.find(canonical);
  if (keys == keysByPath_.end()) return;
  // Taken out first, since erasing the map node destroys the set it holds.
  const std::set<std::string> removed = std::move(keys->second);
  keysByPath_.erase(keys);
  for (const std::string& key : removed) entries_.erase(key);
  // A key left here would stand twice in the order once read again, and its older copy would evict
  // the fresh entry early.
  std::erase_if(order_, [&](const std::string& key) { return removed.contains(key); });
}

void ThumbnailDimensionsMemo::removeAll() {
  std::lock_guard guard(lock_);
  entries_.clear();
  order_.clear();
  keysByPath_.clear();
}

size_t ThumbnailDimensionsMemo::count() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

bool ThumbnailDimensionsMemo::contains(const std::string& key) const {
  std::lock_guard guard(lock_);
  return entries_.contains(key);
}

}  // namespace kestrow::media
