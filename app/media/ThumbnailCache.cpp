/*
 * Serves downscaled pictures from a bounded store and decodes the file on a miss, with thumbnail
 * lookups, decoding and bookkeeping run one job at a time on a serial queue. Public requests
 * submit jobs, and replies are posted to the main thread. Maps beside the store lead from a file's
 * path to its keys and from a picture back to its key, for invalidation and eviction. The store's
 * eviction notice is queued as a later job, so the maps can lag behind the store; the bookkeeping
 * must cope with a key being refilled or forgotten in between.
 */
#include "app/media/ThumbnailCache.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "app/media/MediaImageCache.h"
#include "platform/base/Clock.h"
#include "platform/base/MainThread.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::media {

namespace {

std::mutex& installedThumbnailDecoderLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<const ThumbnailDecoder>& installedThumbnailDecoderSlot() {
  static std::shared_ptr<const ThumbnailDecoder> decoder;
  return decoder;
}

// Hands out a shared copy, so the lock is not held while decoding, and a replaced decoder lives
// until its running request ends.
std::shared_ptr<const ThumbnailDecoder> installedThumbnailDecoder() {
  std::lock_guard guard(installedThumbnailDecoderLock());
  return installedThumbnailDecoderSlot();
}

bool hasGifExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& letter : extension) {
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  }
  return extension == ".gif";
}

}  // namespace

void installThumbnailDecoder(std::shared_ptr<const ThumbnailDecoder> decoder) {
  std::lock_guard guard(installedThumbnailDecoderLock());
  installedThumbnailDecoderSlot() = std::move(decoder);
}

int64_t thumbnailCost(const MediaPicture& picture) {
  const PictureSize size = picture.naturalSize();
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 ||
      size.height <= 0) {
    return 0;
  }
  // In doubles, so no side can overflow the product; compared with the cap before any cast.
  const double cost = 4.0 * std::trunc(size.width) * std::trunc(size.height);
  if (cost >= static_cast<double>(ThumbnailCache::maxEntryCost))
    return ThumbnailCache::maxEntryCost;
  return static_cast<int64_t>(cost);
}

// The size is part of the key, so one file can have several entries, such as 120 and 480 pixels,
// which is why each path has a set of keys.
std::string thumbnailKey(std::string_view path, bool isVideo, int maxPixelSize,
                         const std::optional<MediaFileIdentity>& identity) {
  std::string key = isVideo ? "video|" : "image|";
  key += std::to_string(maxPixelSize);
  key += '|';
  if (identity) {
    key += identity->cacheKey();
  } else {
    key += path;
  }
  return key;
}

ThumbnailCache& ThumbnailCache::shared() {
  static ThumbnailCache cache;
  return cache;
}

// The eviction callback uses queue_, which is built after cache_. That works because the store is
// filled just from jobs on that queue, so no notice can come before the queue exists.
ThumbnailCache::ThumbnailCache(std::shared_ptr<const ThumbnailDecoder> decoder,
                               ThumbnailCacheLimits limits)
    : decoder_(std::move(decoder)),
      cache_(limits.countLimit, limits.totalCostLimit,
             // The store announces on the queue, inside an operation; the bookkeeping follows
             // as an operation of its own, after the one that caused the eviction.
             [this](const Picture& image) {
               queue_.submit([this, image] { handleEviction(image); });
             }),
      queue_("com.kestrow.thumbnails") {}

ThumbnailCache::~ThumbnailCache() = default;

void ThumbnailCache::thumbnail(std::string path, bool isVideo, int maxPixelSize,
                               std::optional<MediaFileIdentity> identity,
                               std::function<void(Picture)> reply) {
  queue_.submit([this, path = std::move(path), isVideo, maxPixelSize,
                 identity = std::move(identity), reply = std::move(reply)]() mutable {
    Picture image = lookUpOrGenerate(path, isVideo, maxPixelSize, identity);
    // Without a reply the thumbnail is still made and stored for later requests.
    if (reply) {
      kf::postToMain([reply = std::move(reply), image = std::move(image)] { reply(image); });
    }
  });
}

ThumbnailCache::Picture ThumbnailCache::lookUpOrGenerate(
    const std::string& path, bool isVideo, int maxPixelSize,
    const std::optional<MediaFileIdentity>& identity) {
  const std::string key = thumbnailKey(path, isVideo, maxPixelSize, identity);
  if (Picture stored = cache_.find(key)) {
    ++hits_;
    return stored;
  }
  ++misses_;
  const int64_t start = kf::uptimeNanoseconds();
  Picture image = generate(path, isVideo, maxPixelSize);
  (isVideo ? videoGenTally_ : imageGenTally_).record(start);
  // A failure counts as a miss and is timed, but it is not remembered: the next request for the
  // file tries to decode again.
  if (!image) return nullptr;

  const int64_t cost = thumbnailCost(*image);
  // The insertion may evict pictures at once, but their notices run as later jobs, when the
  // bookkeeping below is complete.
  cache_.insert(key, image, cost);
  // The key can still have a cost here when its picture was evicted and the notice has not run
  // yet. Without the subtraction, refilling an entry of 518400 would count it twice.
  if (const auto old = liveCosts_.find(key); old != liveCosts_.end()) {
    cumulativeBytes_ -= old->second;
  }
  liveCosts_[key] = cost;
  keyByImage_[image] = key;
  cumulativeBytes_ += cost;
  // The key may hold the path as passed, but the maps use the canonical form, so invalidation
  // finds the entry under other forms of the path.
  std::string canonical = canonicalMediaPath(path);
  keysByPath_[canonical].insert(key);
  pathByKey_[key] = std::move(canonical);
  return image;
}

ThumbnailCache::Picture ThumbnailCache::generate(const std::string& path, bool isVideo,
                                                 int maxPixelSize) const {
  const std::shared_ptr<const ThumbnailDecoder> decoder =
      decoder_ ? decoder_ : installedThumbnailDecoder();
  // Nothing is stored when no decoder is installed, so the same request can succeed once there is
  // one.
  if (!decoder || maxPixelSize <= 0) return nullptr;
  // Animated pictures named as videos are pictures.
  if (isVideo && !hasGifExtension(path)) return decoder->videoFrame(path, maxPixelSize);
  return decoder->imageThumbnail(path, maxPixelSize);
}

void ThumbnailCache::invalidate(std::string path) {
  queue_.submit([this, path = std::move(path)] { invalidateOnQueue(path); });
}

// A key whose picture the store has already evicted keeps its keyByImage_ entry here; the notice
// still under way removes that entry.
void ThumbnailCache::invalidateOnQueue(const std::string& path) {
  const std::string canonical = canonicalMediaPath(path);
  if (const auto keys = keysByPath_.find(canonical); keys != keysByPath_.end()) {
    for (const std::string& key : keys->second) {
      // Forgotten before the store lets go of it, so the notice of this removal finds nothing.
      if (const Picture stored = cache_.find(key)) keyByImage_.erase(stored);
      cache_.remove(key);
      if (const auto cost = liveCosts_.find(key); cost != liveCosts_.end()) {
        cumulativeBytes_ -= cost->second;
        liveCosts_.erase(cost);
      }
      pathByKey_.erase(key);
    }
    // Erased after the loop, which reads its keys from this very set.
    keysByPath_.erase(keys);
  }
  // Done even when no thumbnail was held, because the memo can know a file's size without one.
  dimensionsMemo_.invalidate(canonical);
}

void ThumbnailCache::removeAll() {
  queue_.submit([this] { removeAllOnQueue(); });
}

void ThumbnailCache::removeAllOnQueue() {
  // The maps are emptied before the store, so notices of these removals, and older ones still
  // queued, find no picture and return early.
  keysByPath_.clear();
  pathByKey_.clear();
  liveCosts_.clear();
  keyByImage_.clear();
  cumulativeBytes_ = 0;
  cache_.removeAll();
  dimensionsMemo_.removeAll();
}

void ThumbnailCache::handleEviction(const Picture& image) {
  const auto entry = keyByImage_.find(image);
  if (entry == keyByImage_.end()) return;
  // The key is moved out first, since erasing the entry destroys it.
  const std::string key = std::move(entry->second);
  keyByImage_.erase(entry);
  // The key was filled again after this picture left: the newer picture's bookkeeping stays.
  for (const auto& [other, otherKey] : keyByImage_) {
    if (otherKey == key) return;
  }
  if (const auto cost = liveCosts_.find(key); cost != liveCosts_.end()) {
    cumulativeBytes_ -= cost->second;
    liveCosts_.erase(cost);
  }
  const auto path = pathByKey_.find(key);
  if (path == pathByKey_.end()) return;
  if (const auto keys = keysByPath_.find(path->second); keys != keysByPath_.end()) {
    keys->second.erase(key);
    // Empty sets are removed so that the map lists just paths that still have keys.
    if (keys->second.empty()) keysByPath_.erase(keys);
  }
  pathByKey_.erase(path);
}

void ThumbnailCache::statistics(std::function<void(ThumbnailCacheStatistics)> reply) {
  queue_.submit([this, reply = std::move(reply)]() mutable {
    // The figures are captured here on the queue, not when the main thread runs the reply, so they
    // match one moment between jobs.
    kf::postToMain(
        [reply = std::move(reply), statistics = statisticsOnQueue()] { reply(statistics); });
  });
}

ThumbnailCacheStatistics ThumbnailCache::statisticsOnQueue() const {
  ThumbnailCacheStatistics statistics{.hits = hits_,
                                      .misses = misses_,
                                      .cumulativeBytes = cumulativeBytes_,
                                      .storedCount = cache_.count(),
                                      .pathCount = keysByPath_.size(),
                                      .pathByKeyCount = pathByKey_.size(),
                                      .liveCostCount = liveCosts_.size(),
                                      .keyByImageCount = keyByImage_.size(),
                                      .imageGenTally = imageGenTally_,
                                      .videoGenTally = videoGenTally_};
  // Added up afresh, to be compared with the running total in cumulativeBytes.
  for (const auto& [key, cost] : liveCosts_) statistics.sumOfLiveCosts += cost;
  for (const auto& [path, keys] : keysByPath_) statistics.keyCount += keys.size();
  return statistics;
}

void ThumbnailCacheRegistration::trim(sync::CacheTrimLevel level) {
  if (level == sync::CacheTrimLevel::light) return;
  // This just queues the emptying, so memory may still be held when trim returns.
  ThumbnailCache::shared().removeAll();
}

void ThumbnailCacheRegistration::registerShared() {
  kf::assertMain();
  // The static's initialiser runs once, so repeated calls do not register a second time.
  static const bool registered = [] {
    registerMediaCache(std::make_shared<ThumbnailCacheRegistration>(),
                       [](const std::string& path) { ThumbnailCache::shared().invalidate(path); });
    return true;
  }();
  (void)registered;
}

}  // namespace kestrow::media
