/*
 * Turns a media reference into a decoded picture and keeps recently used ones in memory. A load
 * resolves the reference to a key, looks it up and, on a miss, hands the key to the installed
 * decoder and stores the result with a cost taken from its pixel size. The list holds pictures in
 * order of use and the index maps keys to list nodes, so list, index and running total must change
 * together. Pictures also leave through media-change notifications and memory trims, once the
 * registration has run.
 */
#include "app/media/MediaImageCache.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "app/media/MediaFiles.h"
#include "platform/base/MainThread.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::media {

namespace {

const MediaImageDecoder* installedDecoder = nullptr;

}  // namespace

void installMediaImageDecoder(const MediaImageDecoder* decoder) {
  kf::assertMain();
  installedDecoder = decoder;
}

const MediaImageDecoder* installedMediaImageDecoder() { return installedDecoder; }

int64_t mediaImageCost(const MediaPicture& picture) {
  const PictureSize size = picture.naturalSize();
  // The negated tests also catch NaN. A picture of cost 0 still counts towards `countLimit`.
  if (!(size.width > 0) || !(size.height > 0)) return 0;
  // In floating point: a product past any 64-bit count still ends at the cap.
  const double cost = 4.0 * static_cast<double>(static_cast<int64_t>(size.width)) *
                      static_cast<double>(static_cast<int64_t>(size.height));
  // 1000 × 500 pixels cost 2,000,000 and pass; 2000 × 1500 would cost 12,000,000 and get the cap
  // of 10,485,760.
  if (!(cost < static_cast<double>(MediaImageCache::maxEntryCost))) {
    return MediaImageCache::maxEntryCost;
  }
  return static_cast<int64_t>(cost);
}

MediaImageCache& MediaImageCache::shared() {
  kf::assertMain();
  static MediaImageCache cache;
  return cache;
}

std::shared_ptr<const MediaPicture> MediaImageCache::find(const std::string& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  // Splicing relinks the node without copying it, so the iterator held in `index_` stays valid and
  // now names the front.
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->picture;
}

void MediaImageCache::insert(const std::string& key, std::shared_ptr<const MediaPicture> picture,
                             int64_t cost) {
  // Takes the old entry's cost off the total first, so a replaced key is not counted twice. With a
  // null picture the call amounts to a removal.
  remove(key);
  if (!picture) return;
  // One entry can reach a third of `totalCostLimit` at most, so the dropping loop below ends
  // before it reaches the entry just put in front. Three entries at the cap fit exactly; a fourth
  // of cost 1 drops the oldest.
  cost = std::clamp<int64_t>(cost, 0, maxEntryCost);
  entries_.push_front(Entry{.key = key, .picture = std::move(picture), .cost = cost});
  index_[key] = entries_.begin();
  totalCost_ += cost;
  while (entries_.size() > countLimit || totalCost_ > totalCostLimit) dropOldest();
}

void MediaImageCache::remove(const std::string& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return;
  totalCost_ -= found->second->cost;
  // The node goes while `found` is still valid, since erasing the index entry first would lose the
  // iterator to it.
  entries_.erase(found->second);
  index_.erase(found);
}

void MediaImageCache::removeAll() {
  entries_.clear();
  index_.clear();
  totalCost_ = 0;
}

void MediaImageCache::dropOldest() {
  // A reference into the list: cost and key must be read before `pop_back` destroys them. The list
  // must not be empty.
  const Entry& oldest = entries_.back();
  totalCost_ -= oldest.cost;
  index_.erase(oldest.key);
  entries_.pop_back();
}

std::string mediaImageCacheKey(std::string_view reference,
                               const std::optional<std::filesystem::path>& vault) {
  std::string path = resolveMediaPath(reference, vault);
  if (path.starts_with("~")) {
    // When no expansion comes back, the path keeps its "~" and serves as the key as it is.
    if (auto expanded = localPathFromMediaReference(path)) path = std::move(*expanded);
  }
  return path;
}

std::shared_ptr<const MediaPicture> loadCachedMediaImage(
    std::string_view reference, const std::optional<std::filesystem::path>& vault) {
  kf::assertMain();
  if (isVideoMediaReference(reference)) return nullptr;
  const std::string key = mediaImageCacheKey(reference, vault);
  MediaImageCache& cache = MediaImageCache::shared();
  // Looked up before the decoder is checked, so cached pictures are still found after the decoder
  // is removed.
  if (auto picture = cache.find(key)) return picture;
  // A web address or other scheme names no local file.
  if (key.find("://") != std::string::npos || installedDecoder == nullptr) return nullptr;
  std::shared_ptr<const MediaPicture> picture = installedDecoder->decode(key);
  if (!picture) return nullptr;
  cache.insert(key, picture, mediaImageCost(*picture));
  return picture;
}

void evictCachedMediaImage(const std::string& path) {
  kf::assertMain();
  // Matches the key exactly: another spelling of the same file, such as one with "~", evicts
  // nothing.
  MediaImageCache::shared().remove(path);
}

void MediaCacheRegistration::trim(sync::CacheTrimLevel level) {
  if (level == sync::CacheTrimLevel::light) return;
  // A view that still holds a picture's shared pointer keeps that picture alive.
  MediaImageCache::shared().removeAll();
}

void registerMediaCache(std::shared_ptr<sync::TrimmableCache> registration,
                        void (*evict)(const std::string& path)) {
  kf::assertMain();
  struct Kept {
    std::shared_ptr<sync::TrimmableCache> registration;
    kf::ObserverToken mediaChanges;
  };
  // The coordinator holds caches weakly: the registrations live here.
  static std::vector<Kept> kept;
  // Must come before the move below, which empties `registration`.
  sync::MemoryCoordinator::shared()->registerCache(registration);
  kept.push_back({.registration = std::move(registration),
                  .mediaChanges = kf::NotificationCenter::shared().addObserver(
                      std::string(managedMediaDidChangeNotification),
                      [evict](const kf::Notification& notification) {
                        const auto path = notification.userInfo.find("path");
                        if (path == notification.userInfo.end()) return;
                        if (const auto* text = path->second.getIf<std::string>()) evict(*text);
                      })});
}

void MediaCacheRegistration::registerShared() {
  kf::assertMain();
  // The static's initializer runs once, so repeated calls add no second observer.
  static const bool registered = [] {
    registerMediaCache(std::make_shared<MediaCacheRegistration>(), evictCachedMediaImage);
    return true;
  }();
  (void)registered;
}

}  // namespace kestrow::media
