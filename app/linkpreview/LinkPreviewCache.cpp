/*
 * Keeps link previews in memory, backed by a store of records with expiry times, and fetches what
 * neither holds. A load looks in memory, then for a running fetch, then in the store, and only
 * then starts a fetch of its own. Success and failure are both recorded, and a growing failure
 * count lengthens the wait before the next attempt. Eviction and trimming touch memory only, so a
 * dropped preview can come back from the store without a fetch. The public operations that change
 * state must run on the main thread.
 */
#include "app/linkpreview/LinkPreviewCache.h"

#include <algorithm>
#include <utility>

#include <glib.h>

#include "app/linkpreview/LinkPreviewThumbnails.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/vault/LinkPreviewStore.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::linkpreview {

namespace {

// Both limits are in seconds: half an hour and one week.
constexpr double firstBackoff = 1800;
constexpr double longestBackoff = 604800;

const kf::Logger& cacheLog() {
  static const kf::Logger logger("LinkPreviewCache");
  return logger;
}

std::string previewHostKey(std::string_view host) {
  std::string lowered(host);
  for (char& c : lowered) c = g_ascii_tolower(c);
  if (lowered.starts_with("www.")) lowered.erase(0, 4);
  return lowered;
}

std::optional<std::string> hostOfPreviewURL(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::optional<std::string> host;
  // The name belongs to the parsed URI, so it is copied before the unref. A URL without a host
  // gives none, just like one that does not parse.
  if (const char* name = g_uri_get_host(uri); name != nullptr && *name != '\0') host = name;
  g_uri_unref(uri);
  return host;
}

std::optional<kf::Text> optionalText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return kf::toUtf16(*text);
}

// Holds null until installShared has run, so callers of shared must expect an empty pointer.
std::shared_ptr<LinkPreviewCache>& installedCache() {
  static std::shared_ptr<LinkPreviewCache> cache;
  return cache;
}

}  // namespace

bool sameLinkPreviewHost(std::string_view requested, std::string_view reported) {
  return previewHostKey(requested) == previewHostKey(reported);
}

double linkPreviewBackoff(int64_t failures) {
  // The count comes from the store file: a count below 1 counts as the first failure, and from
  // the tenth on the back-off is the longest (no shift of 64 or more).
  const int64_t exponent = std::clamp<int64_t>(failures - 1, 0, 9);
  // Each failure doubles the wait: 1 gives 1800 seconds, 2 gives 3600, 9 gives 460800. The tenth
  // would give 921600 and is cut to 604800.
  return std::min(firstBackoff * static_cast<double>(int64_t{1} << exponent), longestBackoff);
}

LinkPreviewCache::LinkPreviewCache(Options options) : options_(std::move(options)) {
  // A directory that is given wins over the flag for having none; the default applies only when
  // neither is set.
  if (options_.thumbnailDirectory) {
    thumbnailDirectory_ = options_.thumbnailDirectory;
  } else if (!options_.noThumbnailDirectory) {
    thumbnailDirectory_ = defaultLinkPreviewThumbnailDirectory();
  }
}

// The cache must be owned by a shared pointer, since load passes weak_from_this to the fetch it
// spawns. For the same reason registration waits until the pointer exists.
std::shared_ptr<LinkPreviewCache> LinkPreviewCache::make(Options options) {
  kf::assertMain();
  std::shared_ptr<LinkPreviewCache> cache(new LinkPreviewCache(std::move(options)));
  if (cache->options_.coordinator) cache->options_.coordinator->registerCache(cache);
  return cache;
}

void LinkPreviewCache::installShared(std::shared_ptr<LinkPreviewCache> cache) {
  kf::assertMain();
  installedCache() = std::move(cache);
}

const std::shared_ptr<LinkPreviewCache>& LinkPreviewCache::shared() {
  kf::assertMain();
  return installedCache();
}

bool LinkPreviewCache::isEnabled() const {
  // Read at each call, so a changed setting counts from the next load on. An unset one means
  // previews are allowed.
  kf::Defaults& settings =
      options_.settings != nullptr ? *options_.settings : shortcuts::appUserDefaults();
  return settings.storedBool("allowLinkPreviews").value_or(true);
}

vault::LinkPreviewStore* LinkPreviewCache::store() const {
  // The store is asked for at each use and may be null; the cache then works from memory alone.
  return options_.store ? options_.store() : nullptr;
}

LinkPreviewCache::StoredRow LinkPreviewCache::lookUp(const std::string& key,
                                                     vault::LinkPreviewData& found) const {
  vault::LinkPreviewStore* records = store();
  if (records == nullptr) return StoredRow::miss;
  const auto stored = records->entries().find(kf::toUtf16(key));
  if (stored == records->entries().end()) return StoredRow::miss;
  const vault::LinkPreviewData* record = &stored->second;
  const kf::Date now = (options_.clock != nullptr ? *options_.clock : kf::systemClock()).now();
  // A row expiring at this very moment is already a miss, whether it holds a preview or a failure.
  // While such a failure row remains in the store, recordFailure still reads its count, so the
  // back-off keeps growing across attempts.
  if (!(record->expiresAt > now)) return StoredRow::miss;
  if (record->failureCount >= 1) return StoredRow::backoff;
  found = *record;
  return StoredRow::ready;
}

kf::Task<void> LinkPreviewCache::load(std::string url) {
  kf::assertMain();
  if (!isEnabled()) co_return;
  const std::string key = std::move(url);
  // An entry in any state ends the call, so a failed link is not tried again while its entry stays
  // in memory, and a caller that finds Loading returns without waiting. The in-flight test below
  // matters when an entry was evicted while its fetch was still running.
  if (entries_.contains(key)) co_return;
  if (const auto flight = inFlight_.find(key); flight != inFlight_.end()) {
    co_await waitFor(flight->second);
    co_return;
  }
  vault::LinkPreviewData stored;
  switch (lookUp(key, stored)) {
    case StoredRow::ready:
      setEntry(key, {LinkPreviewCacheEntry::Ready{std::move(stored)}});
      recordInsertion(key);
      co_return;
    case StoredRow::backoff:
      setEntry(key, {LinkPreviewCacheEntry::Failed{}});
      recordInsertion(key);
      co_return;
    case StoredRow::miss:
      break;
  }
  // The Loading entry and the flight are both in place before this call first waits, which keeps
  // another load of the same URL from starting a second fetch.
  setEntry(key, {LinkPreviewCacheEntry::Loading{}});
  recordInsertion(key);
  auto flight = std::make_shared<Flight>();
  inFlight_[key] = flight;
  // Not a child of this call: a caller that goes away leaves the fetch to finish and record.
  kf::spawnMain(weak_from_this(),
                [this, key, flight]() -> kf::Task<void> { co_await fetchTask(key, flight); });
  co_await waitFor(flight);
}

kf::Task<void> LinkPreviewCache::waitFor(const std::shared_ptr<Flight>& flight) {
  auto [ended, sender] = kf::makeStream<bool>();
  // No value is ever sent: the end of the stream is the signal. A waiter has to be in the list
  // before fetchTask walks it, as that happens once per flight.
  flight->waiters.push_back(std::move(sender));
  (void)co_await ended.next();
}

kf::Task<void> LinkPreviewCache::fetchTask(std::string url, std::shared_ptr<Flight> flight) {
  // Taken before the fetch, so the recorded fetch time and the expiry count from its start,
  // however long it takes.
  const kf::Date start = (options_.clock != nullptr ? *options_.clock : kf::systemClock()).now();
  const std::optional<std::string> requestedHost = hostOfPreviewURL(url);
  // The outcome begins as an error, so a cache without a fetcher takes the failure path.
  LinkPreviewFetchOutcome outcome = kf::unexpected(LinkPreviewFetchError{});
  if (options_.fetcher) {
    // A page that ended on another host is refused before its images are fetched.
    FinalHostCheck sameHost = [requestedHost](const std::string& finalHost) {
      return !requestedHost || sameLinkPreviewHost(*requestedHost, finalHost);
    };
    outcome = co_await options_.fetcher->fetch(url, std::move(sameHost));
  }
  // An icon alone is not enough for a preview. A result that passes this test has its reported
  // host compared once more, and a mismatch is recorded as a failure with its back-off.
  if (!outcome || (!outcome->title && !outcome->imageData)) {
    recordFailure(url, start);
  } else if (outcome->hostname && requestedHost &&
             !sameLinkPreviewHost(*requestedHost, *outcome->hostname)) {
    cacheLog().info("LinkPreview redirect mismatch: {} → {}; discarding", kf::pub(*requestedHost),
                    kf::pub(*outcome->hostname));
    recordFailure(url, start);
  } else {
    recordSuccess(url, *outcome, start);
  }
  // The order matters: the result is recorded, the flight removed, and only then are the waiters
  // woken, so none of them meets a finished flight. The shared pointer held by this task keeps the
  // list alive after the erase.
  inFlight_.erase(url);
  for (const auto& waiter : flight->waiters) waiter.finish();
}

void LinkPreviewCache::recordSuccess(const std::string& key, const LinkPreviewFetchResult& result,
                                     kf::Date start) {
  // The images are written before the record is built, because the record stores the file names
  // these calls return.
  const auto thumbnail = writeLinkPreviewImage(thumbnailDirectory_, key, "thumb", result.imageData);
  const auto icon = writeLinkPreviewImage(thumbnailDirectory_, key, "icon", result.iconData);
  vault::LinkPreviewData record{.url = kf::toUtf16(key),
                                .title = optionalText(result.title),
                                .hostname = optionalText(result.hostname),
                                .thumbnailFilename = optionalText(thumbnail),
                                .iconFilename = optionalText(icon),
                                .isVideo = result.isVideo,
                                .remoteVideoURL = optionalText(result.remoteVideoURL),
                                .fetchedAt = start,
                                .expiresAt = start.addingSeconds(successLifetime),
                                .failureCount = 0};
  // The store comes first, since the next step moves the record into the entry. Its failure count
  // of 0 replaces any earlier one, so a later failure starts again at the shortest back-off.
  if (vault::LinkPreviewStore* records = store()) records->upsert(record);
  setEntry(key, {LinkPreviewCacheEntry::Ready{std::move(record)}});
}

void LinkPreviewCache::recordFailure(const std::string& key, kf::Date start) {
  int64_t previous = 0;
  vault::LinkPreviewStore* records = store();
  if (records != nullptr) {
    const auto stored = records->entries().find(kf::toUtf16(key));
    if (stored != records->entries().end()) previous = stored->second.failureCount;
  }
  // The old count has to be read before the upsert replaces the row. A stored 2 becomes 3, a wait
  // of 7200 seconds; a negative count is treated as 0.
  const int64_t failures = std::max<int64_t>(previous, 0) + 1;
  vault::LinkPreviewData record{.url = kf::toUtf16(key),
                                .hostname = optionalText(hostOfPreviewURL(key)),
                                .isVideo = false,
                                .fetchedAt = start,
                                .expiresAt = start.addingSeconds(linkPreviewBackoff(failures)),
                                .failureCount = failures};
  if (records != nullptr) records->upsert(record);
  setEntry(key, {LinkPreviewCacheEntry::Failed{}});
}

void LinkPreviewCache::setEntry(const std::string& key, LinkPreviewCacheEntry entry) {
  const auto found = entries_.find(key);
  // An equal entry is not announced, so listeners are spared a signal when nothing changed.
  if (found != entries_.end() && found->second == entry) return;
  entries_[key] = std::move(entry);
  changed_.emit();
}

void LinkPreviewCache::recordInsertion(const std::string& key) {
  // Numbers only grow between resets, so the newest key has the largest. Callers set the entry
  // first, which lets the size test include it.
  insertionOrder_[key] = ++insertionCounter_;
  if (entries_.size() > maxEntries) evictOlderHalf();
}

void LinkPreviewCache::eraseKey(const std::string& key) {
  entries_.erase(key);
  insertionOrder_.erase(key);
}

void LinkPreviewCache::evictOlderHalf() {
  if (insertionOrder_.empty()) return;
  const auto [smallest, largest] =
      std::minmax_element(insertionOrder_.begin(), insertionOrder_.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; });
  // This halves the range of numbers, not the count of keys: with 1, 2, 3 and 10 the cutoff is 5,
  // and only 10 stays. The oldest key always goes, and the newest survives unless it is the only
  // one.
  const uint64_t cutoff = smallest->second + (largest->second - smallest->second) / 2;
  // Keys are collected first, because erasing from the map during the loop would invalidate its
  // iterator.
  std::vector<std::string> evicted;
  for (const auto& [key, number] : insertionOrder_) {
    if (number <= cutoff) evicted.push_back(key);
  }
  for (const std::string& key : evicted) eraseKey(key);
  changed_.emit();
}

void LinkPreviewCache::trim(sync::CacheTrimLevel level) {
  kf::assertMain();
  switch (level) {
    case sync::CacheTrimLevel::light:
      return;
    case sync::CacheTrimLevel::heavy: {
      if (entries_.size() <= heavyTrimKeeps) return;
      const size_t excess = entries_.size() - heavyTrimKeeps;
      // The numbers are copied into a vector to be sorted by age; the oldest entries beyond the
      // kept amount are then erased.
      std::vector<std::pair<std::string, uint64_t>> order(insertionOrder_.begin(),
                                                          insertionOrder_.end());
      std::sort(order.begin(), order.end(),
                [](const auto& a, const auto& b) { return a.second < b.second; });
      for (size_t i = 0; i < excess && i < order.size(); ++i) eraseKey(order[i].first);
      changed_.emit();
      return;
    }
    case sync::CacheTrimLevel::critical:
      // Running fetches are left alone and enter their results when they end. The counter can
      // restart because no older numbers remain to compare with.
      entries_.clear();
      insertionOrder_.clear();
      insertionCounter_ = 0;
      changed_.emit();
      return;
  }
}

int64_t LinkPreviewCache::pruneExpired() {
  kf::assertMain();
  vault::LinkPreviewStore* records = store();
  if (records == nullptr) return 0;
  const kf::Date now = (options_.clock != nullptr ? *options_.clock : kf::systemClock()).now();
  std::vector<std::string> names;
  // The store drops its expired rows and returns the names, whose files are then deleted. Entries
  // in memory are not touched, and the result is what the file deletion reports.
  for (const kf::Text& name : records->removeExpired(now)) names.push_back(kf::toUtf8(name));
  return deleteLinkPreviewFiles(thumbnailDirectory_, names);
}

}  // namespace kestrow::linkpreview
