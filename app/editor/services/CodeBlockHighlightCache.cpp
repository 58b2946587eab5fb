/*
 * Keeps highlighting results per pair of code text and hint, so a repeated block can be served
 * without highlighting it again. cachedCodeHighlight asks the cache, runs the backend on a miss
 * and stores the result; the lock is held inside the cache's methods, not while highlighting. The
 * registrations hand the caches to the memory coordinator, and the trim level decides whether they
 * are emptied.
 */
#include "app/editor/services/CodeBlockHighlightCache.h"

#include <utility>

#include "core/highlighting/CodeHighlightEngine.h"
#include "core/highlighting/HighlightRouter.h"
#include "core/highlighting/RouterCache.h"

namespace kestrow::editor {

using highlighting::CodeHighlightSegment;

std::size_t CodeBlockHighlightCache::KeyHash::operator()(const Key& key) const noexcept {
  std::size_t seed = std::hash<kf::Text>{}(key.text);
  // The presence marker keeps "no hint" apart from the empty hint.
  const std::size_t hint = key.hint ? std::hash<kf::Text>{}(*key.hint) * 31 + 1 : 0;
  return seed ^ (hint + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

CodeBlockHighlightCache& CodeBlockHighlightCache::shared() {
  // Allocated and never deleted, so code that runs during static destruction can still use it.
  static CodeBlockHighlightCache* const cache = new CodeBlockHighlightCache();
  return *cache;
}

std::optional<CodeBlockHighlightCache::Entry> CodeBlockHighlightCache::lookup(
    kf::TextView text, std::optional<kf::TextView> hint) {
  // The key's copies of the text and hint are made before the lock is taken, which keeps that work
  // out of the locked part.
  Key key{.text = kf::Text(text), .hint = hint ? std::optional<kf::Text>(*hint) : std::nullopt};
  std::lock_guard guard(lock_);
  auto found = storage_.find(key);
  if (found == storage_.end()) {
    ++misses_;
    return std::nullopt;
  }
  ++hits_;
  // The caller gets a copy, which stays valid when a later store or trim drops the stored entry.
  return found->second;
}

void CodeBlockHighlightCache::store(kf::TextView text, std::optional<kf::TextView> hint,
                                    Entry entry) {
  Key key{.text = kf::Text(text), .hint = hint ? std::optional<kf::Text>(*hint) : std::nullopt};
  std::lock_guard guard(lock_);
  // clear() keeps the buckets, so starting over costs no reallocation.
  if (storage_.size() >= clearThreshold) storage_.clear();
  // Two threads that miss on the same key both store; the later entry replaces the earlier one.
  storage_.insert_or_assign(std::move(key), std::move(entry));
}

void CodeBlockHighlightCache::trim(sync::CacheTrimLevel level) {
  if (level == sync::CacheTrimLevel::light) return;
  // Declared before the guard and so destroyed after it: the swapped-out entries are freed once
  // the lock is released. The swap gives up the buckets too, which clear() would keep.
  std::unordered_map<Key, Entry, KeyHash> released;
  std::lock_guard guard(lock_);
  storage_.swap(released);
}

std::size_t CodeBlockHighlightCache::count() const {
  std::lock_guard guard(lock_);
  return storage_.size();
}

int64_t CodeBlockHighlightCache::hits() const {
  std::lock_guard guard(lock_);
  return hits_;
}

int64_t CodeBlockHighlightCache::misses() const {
  std::lock_guard guard(lock_);
  return misses_;
}

void CodeBlockHighlightCacheRegistration::registerShared() {
  // One registration object is held for the life of the process; further calls pass the same one.
  static const auto registration =
      std::make_shared<CodeBlockHighlightCacheRegistration>(CodeBlockHighlightCache::shared());
  sync::MemoryCoordinator::shared()->registerCache(registration);
}

void RouterCacheRegistration::trim(sync::CacheTrimLevel level) {
  // The router's cache is reset only at the critical level, while the highlight entries go at
  // every level but light.
  if (level == sync::CacheTrimLevel::critical) highlighting::RouterCache::shared().reset();
}

void RouterCacheRegistration::registerShared() {
  static const auto registration = std::make_shared<RouterCacheRegistration>();
  sync::MemoryCoordinator::shared()->registerCache(registration);
}

const CodeHighlightBackend& CodeHighlightBackend::shared() {
  // Each lambda fetches its engine or router when called, so building this table does not create
  // them.
  static const CodeHighlightBackend backend{
      .highlight =
          [](kf::TextView code, kf::TextView hint) {
            return highlighting::CodeHighlightEngine::shared().highlight(code, hint);
          },
      .highlightUnhinted =
          [](kf::TextView code) {
            return highlighting::CodeHighlightEngine::shared().highlightAutoDetected(code);
          },
      .route =
          [](kf::TextView code, std::optional<kf::TextView> hint) {
            return highlighting::HighlightRouter::shared().route(code, hint);
          }};
  return backend;
}

std::vector<CodeHighlightSegment> cachedCodeHighlight(CodeBlockHighlightCache& cache,
                                                      const CodeHighlightBackend& backend,
                                                      kf::TextView text,
                                                      std::optional<kf::TextView> hint) {
  // Only spaces and tabs count as blank here: a text of line breaks is still highlighted.
  if (text.find_first_not_of(u" \t") == kf::TextView::npos) return {};
  if (auto entry = cache.lookup(text, hint)) return std::move(entry->segments);
  // An empty hint is highlighted and routed as if there were none, yet it is stored under its own
  // key, so one text can take an entry for each case.
  const bool hinted = hint && !hint->empty();
  std::vector<CodeHighlightSegment> segments =
      hinted ? backend.highlight(text, *hint) : backend.highlightUnhinted(text);
  highlighting::Plan plan =
      backend.route(text, hinted ? hint : std::optional<kf::TextView>(std::nullopt));
  cache.store(text, hint,
              CodeBlockHighlightCache::Entry{.plan = std::move(plan), .segments = segments});
  return segments;
}

std::vector<CodeHighlightSegment> defaultCodeHighlighter(kf::TextView text,
                                                         std::optional<kf::TextView> hint) {
  return cachedCodeHighlight(CodeBlockHighlightCache::shared(), CodeHighlightBackend::shared(),
                             text, hint);
}

}  // namespace kestrow::editor
