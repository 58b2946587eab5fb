#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/sync/MemoryCoordinator.h"
#include "core/highlighting/CodeHighlightSegment.h"
#include "core/highlighting/Plan.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

// Highlighted lines of code by exact text and hint, for everything in the process that
// highlights through `defaultCodeHighlighter`. It grows until a store finds 1025 entries and
// then starts over empty (a cheap clear instead of a recency order). Any thread: each lookup,
// store and trim holds the lock; highlighting between a miss and its store does not, so two
// callers may both highlight a text and the later store wins.
class CodeBlockHighlightCache {
 public:
  static constexpr std::size_t clearThreshold = 1025;

  struct Key {
    kf::Text text;
    // Kept verbatim: an empty hint and no hint are different keys.
    std::optional<kf::Text> hint;
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    highlighting::Plan plan;
    std::vector<highlighting::CodeHighlightSegment> segments;
    bool operator==(const Entry&) const = default;
  };

  // The process-wide cache, created on first use.
  [[nodiscard]] static CodeBlockHighlightCache& shared();

  [[nodiscard]] std::optional<Entry> lookup(kf::TextView text, std::optional<kf::TextView> hint);
  void store(kf::TextView text, std::optional<kf::TextView> hint, Entry entry);
  // Light: nothing; heavy and critical: every entry goes (the counters stay).
  void trim(sync::CacheTrimLevel level);

  [[nodiscard]] std::size_t count() const;
  [[nodiscard]] int64_t hits() const;
  [[nodiscard]] int64_t misses() const;

 private:
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };

  mutable std::mutex lock_;
  std::unordered_map<Key, Entry, KeyHash> storage_;
  int64_t hits_ = 0;
  int64_t misses_ = 0;
};

// The cache's face towards the memory coordinator, tagged "CodeBlockHighlightCache".
class CodeBlockHighlightCacheRegistration : public sync::TrimmableCache {
 public:
  explicit CodeBlockHighlightCacheRegistration(CodeBlockHighlightCache& cache) : cache_(cache) {}
  [[nodiscard]] std::string memoryCoordinatorTag() const override {
    return "CodeBlockHighlightCache";
  }
  void trim(sync::CacheTrimLevel level) override { cache_.trim(level); }

  // Once per process, at launch: creates the registration of the shared cache, which lives
  // for the whole process, and registers it with the shared memory coordinator.
  static void registerShared();

 private:
  CodeBlockHighlightCache& cache_;
};

// The highlight router's shared plan cache (highlighting::RouterCache) towards the memory
// coordinator, tagged "RouterCache". Only a critical trim empties it: a plan is a few bytes and
// finding it again costs a language detection.
class RouterCacheRegistration : public sync::TrimmableCache {
 public:
  [[nodiscard]] std::string memoryCoordinatorTag() const override { return "RouterCache"; }
  void trim(sync::CacheTrimLevel level) override;

  // Once per process, at launch, as `CodeBlockHighlightCacheRegistration::registerShared`.
  static void registerShared();
};

// The highlighting engine as the cached highlighter calls it.
struct CodeHighlightBackend {
  std::function<std::vector<highlighting::CodeHighlightSegment>(kf::TextView code,
                                                                kf::TextView hint)>
      highlight;
  std::function<std::vector<highlighting::CodeHighlightSegment>(kf::TextView code)>
      highlightUnhinted;
  std::function<highlighting::Plan(kf::TextView code, std::optional<kf::TextView> hint)> route;

  // The shared engine and router.
  [[nodiscard]] static const CodeHighlightBackend& shared();
};

// The segments of one text: none for a text of only spaces and tabs (the cache is not
// touched), else from the cache, else from the backend (with the hint when it is present and
// not empty, detected otherwise) and then stored.
[[nodiscard]] std::vector<highlighting::CodeHighlightSegment> cachedCodeHighlight(
    CodeBlockHighlightCache& cache, const CodeHighlightBackend& backend, kf::TextView text,
    std::optional<kf::TextView> hint);

// The host's highlighter: the shared cache over the shared engine.
[[nodiscard]] std::vector<highlighting::CodeHighlightSegment> defaultCodeHighlighter(
    kf::TextView text, std::optional<kf::TextView> hint);

}  // namespace kestrow::editor
