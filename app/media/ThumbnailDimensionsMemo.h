#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/media/MediaFileIdentity.h"
#include "app/media/MediaPicture.h"

// The display sizes of image files by identity, for layout: each file's header is read once per
// identity and the answer (an absence too) kept for the last `countLimit` identities, oldest
// insertion out first (reads do not refresh). Thread-safe: the lock covers map work only, never
// a file read.
namespace kestrow::media {

class ThumbnailDimensionsMemo {
 public:
  static constexpr size_t countLimit = 200;

  // Reads a file's display size; the header reader unless a test swaps it.
  using SizeReader = std::function<std::optional<PictureSize>(const std::filesystem::path&)>;

  ThumbnailDimensionsMemo();
  explicit ThumbnailDimensionsMemo(SizeReader reader);
  ThumbnailDimensionsMemo(const ThumbnailDimensionsMemo&) = delete;
  ThumbnailDimensionsMemo& operator=(const ThumbnailDimensionsMemo&) = delete;

  // The display size in points of the image the identity names; none when it gives no usable
  // pixel size (memoised as well).
  [[nodiscard]] std::optional<PictureSize> dimensions(const MediaFileIdentity& identity);
  // Forgets every size of the file at `path` (any form; canonicalised here).
  void invalidate(std::string_view path);
  void removeAll();

  [[nodiscard]] size_t count() const;
  [[nodiscard]] bool contains(const std::string& key) const;

 private:
  struct Entry {
    std::optional<PictureSize> dimensions;
    std::string path;
  };
  void dropOverflow();

  SizeReader reader_;
  mutable std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::string> order_;  // insertion order, oldest first
  std::unordered_map<std::string, std::set<std::string>> keysByPath_;
};

}  // namespace kestrow::media
