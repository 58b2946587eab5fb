/*
 * Keeps recent parses in a list ordered by use, with a hash index pointing into it. A hit or a
 * store moves its entry to the front and eviction takes from the back, all under one mutex. Index
 * keys view text owned by the list nodes, so an index entry has to go before its node does.
 */
#include "core/formatting/InlineParseCache.h"

#include <iterator>
#include <utility>

namespace kestrow::formatting {

InlineParseCache::InlineParseCache(std::size_t capacity, std::size_t maxTextLength)
    : capacity_(capacity), maxTextLength_(maxTextLength) {
  // One extra slot, because store inserts before it evicts.
  index_.reserve(capacity_ + 1);
}

InlineParseCache& InlineParseCache::shared() {
  // Leaked on purpose: background parses may still run while static destructors do.
  static auto* const cache = new InlineParseCache();
  return *cache;
}

ParseCacheBox InlineParseCache::lookup(kf::TextView text) {
  if (text.size() > maxTextLength_) return nullptr;
  const std::lock_guard lock(mutex_);
  const auto found = index_.find(text);
  if (found == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->box;
}

void InlineParseCache::store(kf::TextView text, ParseCacheBox box) {
  // Refusing a null box lets a null from lookup mean a miss and nothing else.
  if (text.size() > maxTextLength_ || capacity_ == 0 || !box) return;
  // The key's copy is made before taking the lock; the old box, if any, dies after releasing it.
  Entries fresh;
  fresh.push_back({.text = kf::Text(text), .box = std::move(box)});
  Entries evicted;
  const std::lock_guard lock(mutex_);
  if (const auto found = index_.find(text); found != index_.end()) {
    evicted.splice(evicted.begin(), entries_, found->second);
    index_.erase(found);
  }
  entries_.splice(entries_.begin(), fresh);
  // The key views the node's own copy, since the caller's text may not outlive this call.
  index_.emplace(kf::TextView(entries_.front().text), entries_.begin());
  while (entries_.size() > capacity_) {
    const auto last = std::prev(entries_.end());
    index_.erase(kf::TextView(last->text));
    evicted.splice(evicted.begin(), entries_, last);
  }
}

void InlineParseCache::removeAll() {
  // Declared before the lock, so the entries are destroyed after it is released.
  Entries evicted;
  const std::lock_guard lock(mutex_);
  index_.clear();
  evicted.swap(entries_);
}

std::size_t InlineParseCache::count() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace kestrow::formatting
