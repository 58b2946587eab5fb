#include "core/markup/ParseCache.h"

namespace kestrow::markup {

ParseCache::ParseCache(std::size_t countLimit, std::function<void()> willEvict)
    : countLimit_(countLimit), willEvict_(std::move(willEvict)) {
  index_.reserve(countLimit + 1);
}

std::optional<ParsedLine> ParseCache::find(kf::TextView key, std::size_t hash) {
  const std::lock_guard guard(lock_);
  auto found = index_.find(IndexKey{hash, key});
  if (found == index_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, found->second);
  return found->second->value.parsedLine;
}

void ParseCache::store(kf::Text key, std::size_t hash, CachedParsedLine value) {
  std::size_t evicted = 0;
  {
    const std::lock_guard guard(lock_);
    if (auto found = index_.find(IndexKey{hash, key}); found != index_.end()) {
      found->second->value = std::move(value);
      order_.splice(order_.begin(), order_, found->second);
      return;
    }
    order_.push_front(Entry{.key = std::move(key), .hash = hash, .value = std::move(value)});
    index_.emplace(IndexKey{hash, order_.front().key}, order_.begin());
    while (index_.size() > countLimit_) {
      index_.erase(IndexKey{order_.back().hash, order_.back().key});
      order_.pop_back();
      ++evicted;
    }
  }
  for (std::size_t i = 0; i < evicted; ++i) {
    if (willEvict_) willEvict_();
  }
}

void ParseCache::removeAll() {
  const std::lock_guard guard(lock_);
  index_.clear();
  order_.clear();
}

std::size_t ParseCache::size() const {
  const std::lock_guard guard(lock_);
  return index_.size();
}

}  // namespace kestrow::markup
