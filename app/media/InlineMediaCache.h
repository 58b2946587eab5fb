#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <sigc++/signal.h>

#include "app/media/MediaPicture.h"
#include "app/net/HttpClient.h"
#include "app/sync/MemoryCoordinator.h"
#include "platform/base/Task.h"

// The pictures of inline media that are not local picture files: web images and the poster
// frames of local videos, shared by every view that draws them.
namespace kestrow::media {

using InlinePictureLoad = kf::Task<std::shared_ptr<const MediaPicture>>;

// One process-wide store: a view asks for a picture and gets it at once when it is there;
// otherwise one load per key is started in the background and `changed` is emitted when it
// ends, so the views that asked build again. A loaded picture is kept for the life of the
// process, so each key loads once however many pictures a note shows; only the memory
// coordinator lets go of them (the least recently used half on a heavy trim, all on a critical
// one), and views keep the pictures they already show. A key whose load failed stays failed
// for the life of the process. Keys: a web image's address, "vid:" + a local video's resolved
// path. Main thread.
class InlineMediaCache final : public sync::TrimmableCache,
                               public std::enable_shared_from_this<InlineMediaCache> {
 public:
  struct Loading {
    bool operator==(const Loading&) const = default;
  };
  struct Failed {
    bool operator==(const Failed&) const = default;
  };
  using Answer = std::variant<std::shared_ptr<const MediaPicture>, Loading, Failed>;

  // How pictures are made; a missing loader starts nothing for its kind.
  struct Loaders {
    std::function<InlinePictureLoad(std::string url)> remote;
    std::function<InlinePictureLoad(std::filesystem::path video)> posterFrame;
  };

  InlineMediaCache() = default;
  InlineMediaCache(const InlineMediaCache&) = delete;
  InlineMediaCache& operator=(const InlineMediaCache&) = delete;

  // The application's cache, registered with the shared memory coordinator on first use.
  [[nodiscard]] static const std::shared_ptr<InlineMediaCache>& shared();

  void setLoaders(Loaders loaders) { loaders_ = std::move(loaders); }

  // For a web image address: the picture, or loading (a load is under way, perhaps started by
  // this call), or failed. The caller checks the remote-media setting first.
  [[nodiscard]] Answer cachedImageOrLoad(const std::string& url);
  // For any media reference: the picture once loaded, else none (a load may have started). Web
  // images only while `allowRemoteMedia`; local videos by their poster frame; anything else
  // (local pictures come from the media image cache) gives none and starts nothing.
  [[nodiscard]] std::shared_ptr<const MediaPicture> imageForMediaReference(
      std::string_view reference, const std::optional<std::filesystem::path>& vault,
      bool allowRemoteMedia);
  // The picture of `key` when loaded; otherwise none, and `loader` starts unless the key is
  // failed or in flight. The load holds the cache weakly.
  [[nodiscard]] std::shared_ptr<const MediaPicture> loadInlineImage(
      const std::string& key, std::function<InlinePictureLoad()> loader);

  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }
  [[nodiscard]] bool isInFlight(const std::string& key) const { return inFlight_.contains(key); }
  [[nodiscard]] bool isFailed(const std::string& key) const { return failed_.contains(key); }
  [[nodiscard]] size_t count() const { return entries_.size(); }
  [[nodiscard]] int64_t totalCost() const { return totalCost_; }

  [[nodiscard]] std::string memoryCoordinatorTag() const override { return "InlineMediaCache"; }
  // Light: nothing; heavy: the least recently used pictures until half the cost is left;
  // critical: every picture. Failed keys are kept.
  void trim(sync::CacheTrimLevel level) override;

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const MediaPicture> picture;
    int64_t cost = 0;
  };
  [[nodiscard]] std::shared_ptr<const MediaPicture> find(const std::string& key);
  void store(const std::string& key, std::shared_ptr<const MediaPicture> picture);
  void dropOldestUntil(int64_t cost);

  Loaders loaders_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  int64_t totalCost_ = 0;
  std::set<std::string, std::less<>> inFlight_;
  std::set<std::string, std::less<>> failed_;
  sigc::signal<void()> changed_;
};

// The largest web image the inline cache downloads.
inline constexpr int64_t maxInlineImageBytes = 20LL * 1048576;

// A web image through `client` (public hosts only, 2xx only, at most `maxInlineImageBytes`),
// decoded by the installed media image decoder on a worker; none when either fails. The body
// passes through a private temporary folder and is removed. Main thread.
[[nodiscard]] InlinePictureLoad loadRemoteInlinePicture(net::HttpClient& client, std::string url);

}  // namespace kestrow::media
