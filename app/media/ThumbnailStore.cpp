/*
 * Keeps pictures in a list ordered by use, with an index from key to list position, so lookup
 * needs no scan. Replacement, eviction and removal all go through one private erase, which keeps
 * the list, the index and the running cost in step.
 */
#include "app/media/ThumbnailStore.h"

#include <utility>

namespace kestrow::media {

ThumbnailStore::ThumbnailStore(size_t countLimit, int64_t totalCostLimit, WillEvict willEvict)
    : countLimit_(countLimit), totalCostLimit_(totalCostLimit), willEvict_(std::move(willEvict)) {}

ThumbnailStore::Picture ThumbnailStore::find(const std::string& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  // Splicing relinks the node in place, so the iterator held in the index stays valid.
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->picture;
}

void ThumbnailStore::insert(const std::string& key, Picture picture, int64_t cost) {
  if (const auto found = index_.find(key); found != index_.end()) erase(found->second);
  entries_.push_front(Entry{.key = key, .picture = std::move(picture), .cost = cost});
  index_.emplace(key, entries_.begin());
  totalCost_ += cost;
  // With a cost limit of 100, adding 50 to a stored 60 makes 110 and drops the 60; a lone picture
  // costing 120 is itself dropped.
  while (!entries_.empty() && (index_.size() > countLimit_ || totalCost_ > totalCostLimit_)) {
    erase(std::prev(entries_.end()));
  }
}

void ThumbnailStore::remove(const std::string& key) {
  if (const auto found = index_.find(key); found != index_.end()) erase(found->second);
}

void ThumbnailStore::removeAll() {
  while (!entries_.empty()) erase(entries_.begin());
}

void ThumbnailStore::erase(Entries::iterator entry) {
  if (willEvict_) willEvict_(entry->picture);
  totalCost_ -= entry->cost;
  index_.erase(entry->key);
  entries_.erase(entry);
}

}  // namespace kestrow::media
