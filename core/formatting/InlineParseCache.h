#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/formatting/InlineFormatResult.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {

// One cached parse. Results are immutable, so a box is shared freely between threads; a hit
// costs a lookup and a reference count, never a copy of the result.
using ParseCacheBox = std::shared_ptr<const InlineFormatResult>;

// The most entries the process-wide parse cache holds; the least recently used goes first.
inline constexpr std::size_t inlineParseCacheCapacity = 256;
// Texts longer than this (UTF-16 units) are parsed but never stored, so a few huge lines (a
// pasted document on one line) cannot pin megabytes: the cache holds at most
// capacity × this many units of keys.
inline constexpr std::size_t inlineParseCacheMaxTextLength = 32 * 1024;

// A thread-safe, bounded map from an exact input text (code-unit equality) to its parse. Entries
// are never stale, because a parse depends on its text alone; the cache only forgets. Lookups and
// stores take one mutex for a hash lookup and a list splice; parsing happens outside it.
class InlineParseCache {
 public:
  explicit InlineParseCache(std::size_t capacity = inlineParseCacheCapacity,
                            std::size_t maxTextLength = inlineParseCacheMaxTextLength);
  InlineParseCache(const InlineParseCache&) = delete;
  InlineParseCache& operator=(const InlineParseCache&) = delete;

  // The one cache of the process, created on first use and never destroyed (so no caller on a
  // background thread can outlive it at exit).
  static InlineParseCache& shared();

  // The stored parse of `text`, or null. A hit makes the entry the most recently used.
  [[nodiscard]] ParseCacheBox lookup(kf::TextView text);
  // Stores `box` under `text`, replacing an entry a concurrent caller stored for the same text
  // (both parses are equal), and drops the least recently used entries beyond the capacity.
  // A text longer than the length limit is not stored.
  void store(kf::TextView text, ParseCacheBox box);
  // Forgets everything; for a memory-pressure handler.
  void removeAll();

  [[nodiscard]] std::size_t count() const;
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] std::size_t maxTextLength() const { return maxTextLength_; }

 private:
  struct Entry {
    kf::Text text;
    ParseCacheBox box;
  };
  using Entries = std::list<Entry>;

  const std::size_t capacity_;
  const std::size_t maxTextLength_;
  mutable std::mutex mutex_;
  Entries entries_;  // most recently used first
  // Keys view the text held by their entry; list nodes never move, so the views stay valid.
  std::unordered_map<kf::TextView, Entries::iterator> index_;
};

}  // namespace kestrow::formatting
