#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/markup/ParsedLine.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// A parsed line as the cache keeps it: without its position (`lineNumber` -1), so a line that
// moves is still found.
struct CachedParsedLine {
  explicit CachedParsedLine(ParsedLine line) : parsedLine(std::move(line)) {}
  ParsedLine parsedLine;
};

// A bounded, thread-safe map from key text to cached lines. Past the count limit the least
// recently used entry goes; the owner hears of every eviction through `willEvict`, called
// after the cache's lock is released so that it may take locks of its own.
class ParseCache {
 public:
  ParseCache(std::size_t countLimit, std::function<void()> willEvict);
  ParseCache(const ParseCache&) = delete;
  ParseCache& operator=(const ParseCache&) = delete;

  // The key's hash, computed once per line and handed to `find` and `store`.
  static std::size_t hashOf(kf::TextView key) { return std::hash<kf::TextView>{}(key); }

  // A copy of the stored line, or nothing.
  [[nodiscard]] std::optional<ParsedLine> find(kf::TextView key, std::size_t hash);
  // Stores or replaces the entry under `key`; replacing evicts nothing.
  void store(kf::Text key, std::size_t hash, CachedParsedLine value);
  // Empties the cache without eviction notices.
  void removeAll();
  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    kf::Text key;
    std::size_t hash;
    CachedParsedLine value;
  };
  using Order = std::list<Entry>;  // most recently used first

  // Keys carry their hash, so that a lookup, an insertion and an eviction hash a line once.
  struct IndexKey {
    std::size_t hash;
    kf::TextView text;
    bool operator==(const IndexKey& other) const {
      return hash == other.hash && text == other.text;
    }
  };
  struct IndexHash {
    std::size_t operator()(const IndexKey& key) const { return key.hash; }
  };

  std::size_t countLimit_;
  std::function<void()> willEvict_;
  mutable std::mutex lock_;
  Order order_;
  // Keys view the text held by their list entry, which never moves.
  std::unordered_map<IndexKey, Order::iterator, IndexHash> index_;
};

}  // namespace kestrow::markup
