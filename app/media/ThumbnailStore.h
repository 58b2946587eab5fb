#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/media/MediaPicture.h"

// The bounded store under the thumbnail cache: least recently used pictures leave first once
// the count or the total cost is over its limit, and every picture that leaves (evicted,
// replaced, removed or emptied out) is announced before it goes. One thread at a time (the
// cache's queue).
namespace kestrow::media {

class ThumbnailStore {
 public:
  using Picture = std::shared_ptr<const MediaPicture>;
  // Told of each picture about to leave; it must not call back into the store.
  using WillEvict = std::function<void(const Picture&)>;

  ThumbnailStore(size_t countLimit, int64_t totalCostLimit, WillEvict willEvict);
  ThumbnailStore(const ThumbnailStore&) = delete;
  ThumbnailStore& operator=(const ThumbnailStore&) = delete;

  // The picture under `key`, now the most recently used; null when absent.
  [[nodiscard]] Picture find(const std::string& key);
  // Stores `picture` under `key` (replacing what was there), then evicts the least recently
  // used entries, the new one last of all, until both limits hold.
  void insert(const std::string& key, Picture picture, int64_t cost);
  void remove(const std::string& key);
  void removeAll();

  [[nodiscard]] size_t count() const { return index_.size(); }
  [[nodiscard]] int64_t totalCost() const { return totalCost_; }

 private:
  struct Entry {
    std::string key;
    Picture picture;
    int64_t cost = 0;
  };
  using Entries = std::list<Entry>;
  void erase(Entries::iterator entry);

  size_t countLimit_;
  int64_t totalCostLimit_;
  WillEvict willEvict_;
  Entries entries_;  // most recently used first
  std::unordered_map<std::string, Entries::iterator> index_;
  int64_t totalCost_ = 0;
};

}  // namespace kestrow::media
