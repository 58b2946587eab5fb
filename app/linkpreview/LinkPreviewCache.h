#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sigc++/signal.h>

#include "app/linkpreview/LinkPreviewFetcher.h"
#include "app/sync/MemoryCoordinator.h"
#include "app/vault/LinkPreviewData.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"

namespace kestrow::vault {
class LinkPreviewStore;
}

namespace kestrow::linkpreview {

// The state of one address in the cache.
struct LinkPreviewCacheEntry {
  struct Ready {
    vault::LinkPreviewData data;
    bool operator==(const Ready&) const = default;
  };
  struct Loading {
    bool operator==(const Loading&) const = default;
  };
  struct Failed {
    bool operator==(const Failed&) const = default;
  };
  std::variant<Ready, Loading, Failed> value;
  bool operator==(const LinkPreviewCacheEntry&) const = default;
};

// Lowercased, a leading "www." dropped from each: the same host.
[[nodiscard]] bool sameLinkPreviewHost(std::string_view requested, std::string_view reported);

// The seconds a record of the `failures`-th consecutive failure (counted from 1) holds:
// 1800 × 2^(failures − 1), at most 604800.
[[nodiscard]] double linkPreviewBackoff(int64_t failures);

// Web addresses turned into link previews: from an in-memory table of per-address states (what
// the card draws), else the link preview store's unexpired records, else one fetch per address
// whose images go to the thumbnail folder and whose record (a success for 7 days, a failure for
// its back-off) goes to the store. Gated by "allowLinkPreviews" (absent or not a Boolean: on).
// The table keeps about the 256 newest addresses and yields to memory pressure. Main thread.
class LinkPreviewCache final : public sync::TrimmableCache,
                               public std::enable_shared_from_this<LinkPreviewCache> {
 public:
  static constexpr double successLifetime = 604800;
  static constexpr size_t maxEntries = 256;
  static constexpr size_t heavyTrimKeeps = 64;
  static constexpr double sharedFetchTimeout = 12;

  struct Options {
    std::shared_ptr<LinkMetadataFetcher> fetcher;
    // The store in use, asked each time (the application's appears with its environment);
    // none: nothing persists.
    std::function<vault::LinkPreviewStore*()> store;
    // Where "allowLinkPreviews" is read; the application's settings by default.
    kf::Defaults* settings = nullptr;
    // Absent: the default thumbnail folder. Set to none with `noThumbnailDirectory`.
    std::optional<std::filesystem::path> thumbnailDirectory;
    bool noThumbnailDirectory = false;
    // The system clock by default; must outlive the cache.
    const kf::Clock* clock = nullptr;
    // Registered with when given.
    std::shared_ptr<sync::MemoryCoordinator> coordinator;
  };

  [[nodiscard]] static std::shared_ptr<LinkPreviewCache> make(Options options);

  // The application's cache, installed at launch (none before and in tests).
  static void installShared(std::shared_ptr<LinkPreviewCache> cache);
  [[nodiscard]] static const std::shared_ptr<LinkPreviewCache>& shared();

  // Makes sure `url` has a state, fetching when the table and the store have none; ends when
  // the fetch it started or joined has ended. The fetch itself is not cancelled with the caller.
  [[nodiscard]] kf::Task<void> load(std::string url);

  [[nodiscard]] const std::map<std::string, LinkPreviewCacheEntry>& entries() const {
    return entries_;
  }
  [[nodiscard]] const std::optional<std::filesystem::path>& thumbnailDirectory() const {
    return thumbnailDirectory_;
  }
  // Emitted after `entries` changed.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }
  [[nodiscard]] bool isEnabled() const;

  // Drops the store's expired records and deletes their image files; the table is left alone.
  // Returns how many files went.
  int64_t pruneExpired();

  [[nodiscard]] std::string memoryCoordinatorTag() const override { return "LinkPreviewCache"; }
  void trim(sync::CacheTrimLevel level) override;

 private:
  struct Flight {
    std::vector<kf::StreamSender<bool>> waiters;
  };
  enum class StoredRow { ready, backoff, miss };

  explicit LinkPreviewCache(Options options);

  [[nodiscard]] vault::LinkPreviewStore* store() const;
  [[nodiscard]] StoredRow lookUp(const std::string& key, vault::LinkPreviewData& found) const;
  void setEntry(const std::string& key, LinkPreviewCacheEntry entry);
  void recordInsertion(const std::string& key);
  void evictOlderHalf();
  void eraseKey(const std::string& key);
  kf::Task<void> fetchTask(std::string url, std::shared_ptr<Flight> flight);
  void recordSuccess(const std::string& key, const LinkPreviewFetchResult& result, kf::Date start);
  void recordFailure(const std::string& key, kf::Date start);
  static kf::Task<void> waitFor(const std::shared_ptr<Flight>& flight);

  Options options_;
  std::optional<std::filesystem::path> thumbnailDirectory_;
  std::map<std::string, LinkPreviewCacheEntry> entries_;
  std::map<std::string, uint64_t> insertionOrder_;
  uint64_t insertionCounter_ = 0;
  std::map<std::string, std::shared_ptr<Flight>> inFlight_;
  sigc::signal<void()> changed_;
};

}  // namespace kestrow::linkpreview
