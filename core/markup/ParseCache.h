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

  // A copy of the stored line, or nothing.
  [[nodiscard]] std::optional<ParsedLine> find(kf::TextView key);
  // Stores or replaces the entry under `key`; replacing evicts nothing.
  void store(kf::Text key, CachedParsedLine value);
  // Empties the cache without eviction notices.
  void removeAll();
  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    kf::Text key;
    CachedParsedLine value;
  };
  using Order = std::list<Entry>;  // most recently used first

  std::size_t countLimit_;
  std::function<void()> willEvict_;
  mutable std::mutex lock_;
  Order order_;
  // Keys view the text held by their list entry, which never moves.
  std::unordered_map<kf::TextView, Order::iterator> index_;
};

}  // namespace kestrow::markup
