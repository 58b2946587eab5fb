/*
 * Keeps loaded pictures in a list ordered by use, with an index into it, beside sets of the keys
 * in flight and the keys that failed. A request looks for the picture first, then in those sets,
 * and only then starts a load; when the load ends, its key leaves inFlight_, lands in the list or
 * in failed_, and changed_ tells the views to ask again. loadRemoteInlinePicture uses none of that
 * state: it downloads one picture to a file and decodes it on a worker.
 */
#include "app/media/InlineMediaCache.h"

#include <system_error>
#include <utility>

#include <glib.h>

#include "app/media/MediaFiles.h"
#include "app/media/MediaImageCache.h"
#include "app/media/MediaKind.h"
#include "app/media/MediaNames.h"
#include "platform/base/MainThread.h"

namespace kestrow::media {

const std::shared_ptr<InlineMediaCache>& InlineMediaCache::shared() {
  kf::assertMain();
  // Made and registered in one initialiser, so the coordinator gets this cache once.
  static const std::shared_ptr<InlineMediaCache> cache = [] {
    auto made = std::make_shared<InlineMediaCache>();
    sync::MemoryCoordinator::shared()->registerCache(made);
    return made;
  }();
  return cache;
}

std::shared_ptr<const MediaPicture> InlineMediaCache::find(const std::string& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  // Splicing moves the node to the front without invalidating iterators, so index_ stays correct
  // as it is.
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->picture;
}

// The picture must not be null and the key must not be stored yet, which loadInlineImage ensures;
// a second entry would count its cost twice. The cost is kept in the entry so that dropping it
// subtracts the same amount.
void InlineMediaCache::store(const std::string& key, std::shared_ptr<const MediaPicture> picture) {
  const int64_t cost = mediaImageCost(*picture);
  entries_.push_front({.key = key, .picture = std::move(picture), .cost = cost});
  index_[key] = entries_.begin();
  totalCost_ += cost;
}

void InlineMediaCache::dropOldestUntil(int64_t cost) {
  // With costs 40, 30, 30 from newest to oldest and a target of 50, the total goes 100, 70, 40 and
  // only the newest stays.
  while (!entries_.empty() && totalCost_ > cost) {
    totalCost_ -= entries_.back().cost;
    // The index goes first, because its key is read from the entry about to be removed.
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
}

InlineMediaCache::Answer InlineMediaCache::cachedImageOrLoad(const std::string& url) {
  kf::assertMain();
  if (auto picture = find(url)) return picture;
  if (failed_.contains(url)) return Failed{};
  if (loaders_.remote) {
    (void)loadInlineImage(url, [load = loaders_.remote, url] { return load(url); });
  } else {
    failed_.insert(url);
    return Failed{};
  }
  return Loading{};
}

std::shared_ptr<const MediaPicture> InlineMediaCache::imageForMediaReference(
    std::string_view reference, const std::optional<std::filesystem::path>& vault,
    bool allowRemoteMedia) {
  kf::assertMain();
  switch (MediaKind::roughKind(reference)) {
    case MediaKind::Rough::localVideo: {
      if (!loaders_.posterFrame) return nullptr;
      const std::filesystem::path path = mediaImageCacheKey(reference, vault);
      // The prefix keeps video paths apart from web addresses, which share the same index and
      // sets.
      return loadInlineImage("vid:" + path.string(),
                             [load = loaders_.posterFrame, path] { return load(path); });
    }
    case MediaKind::Rough::remote: {
      // The rough kind says only that the reference is remote; the full classification tells
      // whether it is an image.
      const MediaKind kind = MediaKind::classify(reference, vault);
      const auto* image = std::get_if<MediaKind::RemoteImage>(&kind.value);
      if (image == nullptr || !allowRemoteMedia || !loaders_.remote) return nullptr;
      return loadInlineImage(image->url,
                             [load = loaders_.remote, url = image->url] { return load(url); });
    }
    case MediaKind::Rough::local:
      return nullptr;
  }
  return nullptr;
}

std::shared_ptr<const MediaPicture> InlineMediaCache::loadInlineImage(
    const std::string& key, std::function<InlinePictureLoad()> loader) {
  kf::assertMain();
  if (auto picture = find(key)) return picture;
  if (failed_.contains(key) || inFlight_.contains(key)) return nullptr;
  // Marked before the load starts, so further requests for the key do not start another one.
  inFlight_.insert(key);
  kf::spawnMain(weak_from_this(), [this, key, loader = std::move(loader)]() -> kf::Task<void> {
    std::shared_ptr<const MediaPicture> picture = co_await loader();
    inFlight_.erase(key);
    if (picture) {
      store(key, std::move(picture));
    } else {
      failed_.insert(key);
    }
    // Emitted on failure too, and only after the sets are updated, so a view that asks again from
    // its handler sees the outcome.
    changed_.emit();
  });
  return nullptr;
}

void InlineMediaCache::trim(sync::CacheTrimLevel level) {
  kf::assertMain();
  switch (level) {
    case sync::CacheTrimLevel::light:
      return;
    case sync::CacheTrimLevel::heavy:
      dropOldestUntil(totalCost_ / 2);
      return;
    case sync::CacheTrimLevel::critical:
      dropOldestUntil(0);
      return;
  }
}

namespace {

// A folder only this process's user can read, made once, for bodies on their way to a decoder.
const std::optional<std::filesystem::path>& inlineDownloadFolder() {
  // A failure is remembered as well: without the folder, each later remote load gives none.
  static const std::optional<std::filesystem::path> folder =
      []() -> std::optional<std::filesystem::path> {
    gchar* made = g_dir_make_tmp("kestrow-inline-XXXXXX", nullptr);
    if (made == nullptr) return std::nullopt;
    std::filesystem::path path(made);
    g_free(made);
    return path;
  }();
  return folder;
}

}  // namespace

// The address is taken by value so that it lives in the coroutine; the client is only referenced
// and must outlive the fetch.
InlinePictureLoad loadRemoteInlinePicture(net::HttpClient& client, std::string url) {
  kf::assertMain();
  const MediaImageDecoder* decoder = installedMediaImageDecoder();
  const auto& folder = inlineDownloadFolder();
  if (decoder == nullptr || !folder) co_return nullptr;
  const std::filesystem::path file = *folder / (generateMediaName() + ".img");
  net::HttpRequest request{
      .url = std::move(url), .maxBytes = maxInlineImageBytes, .bodyFile = file};
  const net::HttpResult fetched = co_await client.fetch(std::move(request));
  if (!fetched) co_return nullptr;
  // The file is removed on the worker once the decoder is done with it, whether or not a picture
  // came out. The error code overload keeps a failed removal from throwing.
  auto decode = [decoder, file] {
    std::shared_ptr<const MediaPicture> picture = decoder->decode(file);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return picture;
  };
  std::shared_ptr<const MediaPicture> picture =
      co_await kf::onBackground(kf::TaskPriority::utility, std::move(decode));
  co_return picture;
}

}  // namespace kestrow::media
