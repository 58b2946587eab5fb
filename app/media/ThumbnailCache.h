#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/media/MediaFileIdentity.h"
#include "app/media/MediaPicture.h"
#include "app/media/ThumbnailDimensionsMemo.h"
#include "app/media/ThumbnailStore.h"
#include "app/sync/MemoryCoordinator.h"
#include "platform/base/Exec.h"
#include "platform/base/PerfRecorder.h"

// Downscaled pictures of the vault's image and video files for every view that shows media
// small (the media browser's tiles, table cells, the inline media cache), and the display-size
// memo that layout reads. Nothing is saved to disk.
namespace kestrow::media {

// Makes thumbnails from files: the desktop's decoders (gdk-pixbuf, GStreamer) in the program,
// fakes in tests. Called on a thumbnail cache's queue, one request at a time per cache.
class ThumbnailDecoder {
 public:
  virtual ~ThumbnailDecoder() = default;
  // The picture with its longer side at most `maxPixelSize` (never enlarged), the embedded
  // orientation applied; null when the file is missing, too large or undecodable.
  [[nodiscard]] virtual std::shared_ptr<const MediaPicture> imageThumbnail(
      const std::filesystem::path& path, int maxPixelSize) const = 0;
  // The first frame of a video, turned as the video is meant to be shown, at most
  // `maxPixelSize` on its longer side; null when the file cannot be played in time.
  [[nodiscard]] virtual std::shared_ptr<const MediaPicture> videoFrame(
      const std::filesystem::path& path, int maxPixelSize) const = 0;
};

// Installs the decoder that caches made without one of their own use (the shared cache among
// them): the desktop's at launch. Any thread; requests already running keep the old one.
void installThumbnailDecoder(std::shared_ptr<const ThumbnailDecoder> decoder);

// 4 × the picture's pixels, at most ThumbnailCache::maxEntryCost; 0 for a size that is not
// finite or not positive.
[[nodiscard]] int64_t thumbnailCost(const MediaPicture& picture);

// "image|480|<path as passed>", "video|120|<identity's cacheKey>": kind, size, then the
// identity's key when one is given, else the path exactly as passed.
[[nodiscard]] std::string thumbnailKey(std::string_view path, bool isVideo, int maxPixelSize,
                                       const std::optional<MediaFileIdentity>& identity);

struct ThumbnailCacheLimits {
  size_t countLimit = 200;
  int64_t totalCostLimit = 134217728;  // 128 MiB
};

// What a cache holds and has counted, for tests and diagnostics.
struct ThumbnailCacheStatistics {
  int64_t hits = 0;
  int64_t misses = 0;
  int64_t cumulativeBytes = 0;
  int64_t sumOfLiveCosts = 0;
  size_t storedCount = 0;
  size_t pathCount = 0;  // keysByPath
  size_t keyCount = 0;   // keys listed under all paths
  size_t pathByKeyCount = 0;
  size_t liveCostCount = 0;
  size_t keyByImageCount = 0;
  kf::PerfTally imageGenTally;
  kf::PerfTally videoGenTally;
  bool operator==(const ThumbnailCacheStatistics&) const = default;
};

// An actor: its operations run one at a time, in the order asked, on its own serial queue
// (generation included, so one cache decodes one file at a time); each reply comes back on the
// main thread. The maps below keep every live key findable by file path, so one file's
// thumbnails can be dropped when it changes on disk.
class ThumbnailCache {
 public:
  static constexpr int64_t maxEntryCost = 5242880;  // 5 MiB
  using Picture = std::shared_ptr<const MediaPicture>;

  // The application's instance (trimmed and invalidated); made on first use with the installed
  // decoder, kept for the process.
  [[nodiscard]] static ThumbnailCache& shared();

  // `decoder` null: the installed one, looked up at each generation.
  explicit ThumbnailCache(std::shared_ptr<const ThumbnailDecoder> decoder = nullptr,
                          ThumbnailCacheLimits limits = {});
  // Runs every operation already asked, then stops the queue.
  ~ThumbnailCache();
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;

  // The thumbnail of the file at `path` with its longer side at most `maxPixelSize`, from the
  // store or generated (a video's first frame; a ".gif" named a video is treated as an image);
  // `reply` gets null when none can be made, and nothing is stored then. Any thread.
  void thumbnail(std::string path, bool isVideo, int maxPixelSize,
                 std::optional<MediaFileIdentity> identity, std::function<void(Picture)> reply);
  // Drops every thumbnail and memoised size of one file (any form of its path). Any thread.
  void invalidate(std::string path);
  // Empties the store, its bookkeeping and the memo; the counters stay. Any thread.
  void removeAll();
  // The statistics once every operation asked before has run. Any thread.
  void statistics(std::function<void(ThumbnailCacheStatistics)> reply);

  // Read synchronously by layout, from any thread; not part of the actor.
  [[nodiscard]] ThumbnailDimensionsMemo& dimensionsMemo() { return dimensionsMemo_; }

 private:
  Picture generate(const std::string& path, bool isVideo, int maxPixelSize) const;
  Picture lookUpOrGenerate(const std::string& path, bool isVideo, int maxPixelSize,
                           const std::optional<MediaFileIdentity>& identity);
  void invalidateOnQueue(const std::string& path);
  void removeAllOnQueue();
  void handleEviction(const Picture& image);
  [[nodiscard]] ThumbnailCacheStatistics statisticsOnQueue() const;

  std::shared_ptr<const ThumbnailDecoder> decoder_;
  ThumbnailDimensionsMemo dimensionsMemo_;
  // Everything below belongs to the queue.
  ThumbnailStore cache_;
  std::unordered_map<std::string, std::set<std::string>> keysByPath_;
  std::unordered_map<std::string, std::string> pathByKey_;
  std::unordered_map<std::string, int64_t> liveCosts_;
  // Holds each stored picture, so no other picture can take its address while a notice of its
  // eviction is on its way.
  std::unordered_map<Picture, std::string> keyByImage_;
  int64_t cumulativeBytes_ = 0;
  int64_t hits_ = 0;
  int64_t misses_ = 0;
  kf::PerfTally imageGenTally_;
  kf::PerfTally videoGenTally_;
  // Last: destroyed first, so the jobs it still runs find every other member alive.
  kf::SerialQueue queue_;
};

// The shared cache's place with the memory coordinator: a light trim keeps everything, a heavy
// or critical one empties the shared cache and its memo.
class ThumbnailCacheRegistration final : public sync::TrimmableCache {
 public:
  [[nodiscard]] std::string memoryCoordinatorTag() const override { return "ThumbnailCache"; }
  void trim(sync::CacheTrimLevel level) override;

  // Once per process, at launch: registers the registration (kept for the process) with the
  // shared coordinator, and invalidates the file named by every managed-media change
  // ("com.norv.Kestrow.managedMediaDidChange", user info "path") in the shared cache.
  static void registerShared();
};

}  // namespace kestrow::media
