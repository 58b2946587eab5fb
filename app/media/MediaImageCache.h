#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/media/MediaPicture.h"
#include "app/sync/MemoryCoordinator.h"

// The decoded pictures of local media files, shared by every view that shows them: one
// process-wide cache keyed by the resolved path, bounded by a count and a memory cost.
namespace kestrow::media {

// Decodes one image file. The application's decoder reads the file's header first and never
// makes a picture beyond `maxPictureSide` on its longer side, nor reads a file over
// `maxImageFileBytes`; tests use fakes. Any thread.
class MediaImageDecoder {
 public:
  static constexpr int maxPictureSide = 4096;
  static constexpr std::uintmax_t maxImageFileBytes = 64ull * 1024 * 1024;

  virtual ~MediaImageDecoder() = default;
  // The picture of the image file at `path`; none when it is missing, too large or undecodable.
  [[nodiscard]] virtual std::shared_ptr<const MediaPicture> decode(
      const std::filesystem::path& path) const = 0;
};

// Installs the decoder loads go through (the application's at launch, tests their fakes).
// Borrowed: it must outlive its installation; nullptr removes it, and loads then give none.
// Main thread.
void installMediaImageDecoder(const MediaImageDecoder* decoder);
[[nodiscard]] const MediaImageDecoder* installedMediaImageDecoder();

// 4 × width × height of the picture's pixels, at most `MediaImageCache::maxEntryCost`; sizes
// beyond any real picture saturate at the cap.
[[nodiscard]] int64_t mediaImageCost(const MediaPicture& picture);

// A least-recently-used cache of pictures by path: at most `countLimit` entries whose costs add
// up to at most `totalCostLimit`; putting one in drops the least recently used ones until both
// hold. Main thread.
class MediaImageCache {
 public:
  static constexpr size_t countLimit = 128;
  static constexpr int64_t totalCostLimit = 30 * 1048576;
  static constexpr int64_t maxEntryCost = 10 * 1048576;

  [[nodiscard]] static MediaImageCache& shared();

  [[nodiscard]] std::shared_ptr<const MediaPicture> find(const std::string& key);
  void insert(const std::string& key, std::shared_ptr<const MediaPicture> picture, int64_t cost);
  void remove(const std::string& key);
  void removeAll();

  [[nodiscard]] size_t count() const { return entries_.size(); }
  [[nodiscard]] int64_t totalCost() const { return totalCost_; }
  [[nodiscard]] bool contains(const std::string& key) const { return index_.contains(key); }

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const MediaPicture> picture;
    int64_t cost = 0;
  };
  void dropOldest();

  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  int64_t totalCost_ = 0;
};

// The key a reference is cached under: `resolveMediaPath` with a leading "~" expanded. Main
// thread.
[[nodiscard]] std::string mediaImageCacheKey(std::string_view reference,
                                             const std::optional<std::filesystem::path>& vault);

// The picture of a local image reference: from the cache, else decoded through the installed
// decoder and cached. A video reference gives none without resolving or reading anything; a
// missing or undecodable file gives none and nothing is cached, so a later call tries again.
// Reads and decodes on the calling thread. Main thread.
[[nodiscard]] std::shared_ptr<const MediaPicture> loadCachedMediaImage(
    std::string_view reference, const std::optional<std::filesystem::path>& vault);

// Forgets the picture cached for `path` (a file that changed or went away); the next load reads
// the file again. Main thread.
void evictCachedMediaImage(const std::string& path);

// The shared cache's place in the memory coordinator: a light trim keeps every picture, a heavy
// or critical one empties the cache.
class MediaCacheRegistration final : public sync::TrimmableCache {
 public:
  [[nodiscard]] std::string memoryCoordinatorTag() const override { return "MediaCache"; }
  void trim(sync::CacheTrimLevel level) override;

  // Once per process, at launch: registers the shared cache's registration (which lives for the
  // whole process) with the shared coordinator, and evicts the file named by every managed-media
  // change ("com.norv.Kestrow.managedMediaDidChange", user info "path").
  static void registerShared();
};

inline constexpr std::string_view managedMediaDidChangeNotification =
    "com.norv.Kestrow.managedMediaDidChange";

// Registers `registration` with the shared memory coordinator and calls `evict` with the path of
// every managed-media change; both stay for the whole process. A cache registration's
// `registerShared` calls it once. Main thread.
void registerMediaCache(std::shared_ptr<sync::TrimmableCache> registration,
                        void (*evict)(const std::string& path));

}  // namespace kestrow::media
