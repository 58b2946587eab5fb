#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/markup/ParsedLine.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// A cache key given in two pieces, the settings prefix and the line, so that a lookup needs no
// joined copy. The key it stands for is `prefix` followed by `line`.
struct ParseCacheKey {
  kf::TextView prefix;
  kf::TextView line;

  [[nodiscard]] std::size_t size() const { return prefix.size() + line.size(); }
  [[nodiscard]] bool equals(kf::TextView joined) const {
    return joined.size() == size() && joined.starts_with(prefix) &&
           joined.substr(prefix.size()) == line;
  }
};

// A bounded, thread-safe map from key text to parsed lines, kept without their position
// (`lineNumber` -1) so that a line that moves is still found. Past the count limit the least
// recently used entry goes; the owner hears of every eviction through `willEvict`, called after
// the cache's lock is released so that it may take locks of its own.
//
// A cold load misses on every line, so a miss must be cheap: entries live in a fixed pool of
// slots whose text buffers are reused by the entries that replace them, found through an
// open-addressed table of slot numbers, and ordered by a list threaded through the slots.
class ParseCache {
 public:
  ParseCache(std::size_t countLimit, std::function<void()> willEvict);
  ParseCache(const ParseCache&) = delete;
  ParseCache& operator=(const ParseCache&) = delete;

  // The key's hash, computed once per line and handed to `find` and `store`.
  static std::size_t hashOf(ParseCacheKey key);

  // A copy of the stored line (with `lineNumber` -1), or nothing.
  [[nodiscard]] std::optional<ParsedLine> find(ParseCacheKey key, std::size_t hash);
  // Stores or replaces the entry under `key`; replacing evicts nothing.
  void store(ParseCacheKey key, std::size_t hash, const ParsedLine& line);
  // Empties the cache without eviction notices.
  void removeAll();
  [[nodiscard]] std::size_t size() const;

 private:
  using SlotIndex = uint32_t;
  static constexpr SlotIndex none = UINT32_MAX;

  struct Slot {
    kf::Text key;
    std::size_t hash = 0;
    ParsedLine value;
    SlotIndex newer = none;
    SlotIndex older = none;
  };

  // The table position holding `key`'s slot, or where it would go.
  [[nodiscard]] std::size_t probe(ParseCacheKey key, std::size_t hash) const;
  // The table position of a live slot.
  [[nodiscard]] std::size_t positionOf(SlotIndex slot) const;
  void eraseFromTable(std::size_t position);
  void unlink(SlotIndex slot);
  void pushNewest(SlotIndex slot);

  std::size_t countLimit_;
  std::function<void()> willEvict_;
  mutable std::mutex lock_;
  std::vector<Slot> slots_;  // the first `used_` are live; made as the cache fills
  std::size_t used_ = 0;
  // A table cell holds the low half of its entry's hash beside the slot number, so that probing
  // past other keys reads no slot.
  struct Cell {
    SlotIndex slot = none;
    uint32_t hashLow = 0;
  };
  std::vector<Cell> table_;  // power-of-two size, at most half full
  SlotIndex newest_ = none;
  SlotIndex oldest_ = none;
};

}  // namespace kestrow::markup
