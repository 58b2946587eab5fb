#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::rendered {

// Which part of a section a cached view shows. A slice is named by its first chunk's key and
// its length, not by its group object, so a rebuilt group with the same chunks still matches.
struct SliceUnitKey {
  kf::Text firstChunkKey;
  int64_t chunkCount = 0;
  bool operator==(const SliceUnitKey&) const = default;
};
struct WholeUnitKey {
  bool operator==(const WholeUnitKey&) const = default;
};
struct HeadingUnitKey {
  bool operator==(const HeadingUnitKey&) const = default;
};
using ViewCacheUnitKey = std::variant<SliceUnitKey, WholeUnitKey, HeadingUnitKey>;

// What a cached view was built for. `section` is the section's serial number
// (`RenderedSection::serial`), which no later section reuses, unlike an address.
struct ViewCacheKey {
  uint64_t section = 0;
  ViewCacheUnitKey unit = WholeUnitKey{};
  bool isCollapsed = false;
  int64_t widthBucket = 0;
  int64_t envGeneration = 0;
  bool operator==(const ViewCacheKey&) const = default;
};

struct ViewCacheKeyHash {
  size_t operator()(const ViewCacheKey& key) const {
    size_t h = std::hash<uint64_t>{}(key.section);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(key.unit.index());
    if (const auto* slice = std::get_if<SliceUnitKey>(&key.unit)) {
      mix(std::hash<kf::Text>{}(slice->firstChunkKey));
      mix(std::hash<int64_t>{}(slice->chunkCount));
    }
    mix(key.isCollapsed ? 1 : 0);
    mix(std::hash<int64_t>{}(key.widthBucket));
    mix(std::hash<int64_t>{}(key.envGeneration));
    return h;
  }
};

// The width bucket of a layout width in points: rounded, halves away from zero.
[[nodiscard]] inline int64_t viewCacheWidthBucket(double width) {
  return static_cast<int64_t>(std::llround(width));
}

// A check-out/check-in pool of built section bodies that are off screen, bounded by a count and
// by an estimated byte cost; the oldest check-in goes first when either bound is passed. A body
// is never in the pool and on screen at once: taking it removes it. `View` is whatever the pane
// hosts (held by shared_ptr; the cache's reference is dropped on every removal). Main thread.
template <class View>
class RenderedViewCache {
 public:
  using ViewPtr = std::shared_ptr<View>;

  static constexpr int64_t defaultCapacity = 16;
  static constexpr int64_t defaultMaxBytes = 67108864;

  explicit RenderedViewCache(int64_t capacity = defaultCapacity, int64_t maxBytes = defaultMaxBytes)
      : capacity_(capacity), maxBytes_(maxBytes) {}

  [[nodiscard]] int64_t capacity() const { return capacity_; }
  [[nodiscard]] int64_t maxBytes() const { return maxBytes_; }
  [[nodiscard]] int64_t count() const { return static_cast<int64_t>(entries_.size()); }
  [[nodiscard]] int64_t currentBytes() const { return currentBytes_; }
  // The keys, oldest check-in first.
  [[nodiscard]] const std::vector<ViewCacheKey>& order() const { return order_; }

  // Removes and returns the view stored under `key`.
  [[nodiscard]] ViewPtr takeView(const ViewCacheKey& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    ViewPtr view = std::move(it->second.view);
    currentBytes_ -= it->second.estimatedBytes;
    entries_.erase(it);
    eraseFromOrder(key);
    return view;
  }

  // Stores a view that just left the screen, replacing one stored under an equal key, then
  // evicts the oldest until both bounds hold again (a view above the byte bound evicts itself).
  void storeView(ViewPtr view, const ViewCacheKey& key, int64_t estimatedBytes) {
    if (auto it = entries_.find(key); it != entries_.end()) {
      currentBytes_ -= it->second.estimatedBytes;
      entries_.erase(it);
      eraseFromOrder(key);
    }
    entries_.emplace(key, Entry{std::move(view), estimatedBytes});
    order_.push_back(key);
    currentBytes_ += estimatedBytes;
    evictViewCache();
  }

  // Keeps only the views of the sections whose serial numbers are given.
  void retainOnly(const std::set<uint64_t>& sections) {
    std::vector<ViewCacheKey> doomed;
    for (const auto& [key, entry] : entries_) {
      if (!sections.contains(key.section)) doomed.push_back(key);
    }
    for (const auto& key : doomed) {
      auto it = entries_.find(key);
      currentBytes_ -= it->second.estimatedBytes;
      entries_.erase(it);
      eraseFromOrder(key);
    }
  }

  void removeAll() {
    if (entries_.empty()) return;
    entries_.clear();
    order_.clear();
    currentBytes_ = 0;
  }

  // Visits every stored view with its key (the owner marks the views of edited sections dirty).
  void forEachStored(const std::function<void(const ViewCacheKey&, View&)>& visit) const {
    for (const auto& key : order_) visit(key, *entries_.at(key).view);
  }

 private:
  struct Entry {
    ViewPtr view;
    int64_t estimatedBytes = 0;
  };

  void evictViewCache() {
    while (count() > capacity_ || currentBytes_ > maxBytes_) {
      if (order_.empty()) return;
      const ViewCacheKey oldest = order_.front();
      order_.erase(order_.begin());
      if (auto it = entries_.find(oldest); it != entries_.end()) {
        currentBytes_ -= it->second.estimatedBytes;
        entries_.erase(it);
      }
    }
  }

  void eraseFromOrder(const ViewCacheKey& key) {
    if (auto it = std::find(order_.begin(), order_.end(), key); it != order_.end()) {
      order_.erase(it);
    }
  }

  int64_t capacity_;
  int64_t maxBytes_;
  std::unordered_map<ViewCacheKey, Entry, ViewCacheKeyHash> entries_;
  std::vector<ViewCacheKey> order_;
  int64_t currentBytes_ = 0;
};

}  // namespace kestrow::rendered
