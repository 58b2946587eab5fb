#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace kf {

// A map that holds at most `capacity` entries (a capacity below 1 acts as 1). A new key arriving
// at a full map evicts the entry with the oldest stamp. Inserting or replacing an entry gives it
// a new stamp, and so does the refreshing read `value`; the plain read `peek` changes nothing,
// so a map read only with `peek` evicts in order of last insertion.
//
// A value type without locking: copies are independent and the owner confines it to one
// thread. Eviction scans every stamp (linear in the capacity), which is cheap at the small
// capacities it is made for.
template <class Key, class Value, class Hash = std::hash<Key>>
class BoundedLRU {
 public:
  explicit BoundedLRU(int64_t capacity) : capacity_(capacity) {}

  // Adds or replaces the entry of `key`; replacing never evicts.
  void insert(Value value, const Key& key) {
    if (!storage_.contains(key) &&
        static_cast<int64_t>(storage_.size()) >= std::max<int64_t>(capacity_, 1)) {
      evictOldest();
    }
    ++counter_;
    storage_.insert_or_assign(key, std::move(value));
    insertionOrder_.insert_or_assign(key, counter_);
  }

  // The stored value, renewing its stamp on a hit.
  [[nodiscard]] std::optional<Value> value(const Key& key) {
    const auto found = storage_.find(key);
    if (found == storage_.end()) return std::nullopt;
    ++counter_;
    insertionOrder_[key] = counter_;
    return found->second;
  }

  // The stored value without changing the order; null when absent. The pointer lives until the
  // next change of the map.
  [[nodiscard]] const Value* peek(const Key& key) const {
    const auto found = storage_.find(key);
    return found == storage_.end() ? nullptr : &found->second;
  }

  // Moves the stored value out and forgets the key; nullopt when absent.
  [[nodiscard]] std::optional<Value> take(const Key& key) {
    const auto found = storage_.find(key);
    if (found == storage_.end()) return std::nullopt;
    std::optional<Value> value(std::move(found->second));
    storage_.erase(found);
    insertionOrder_.erase(key);
    return value;
  }

  // An absent key is no error; the stamp counter goes on from where it was.
  void removeValue(const Key& key) {
    storage_.erase(key);
    insertionOrder_.erase(key);
  }

  // Empties the map and restarts the stamps at 1.
  void removeAll() {
    storage_.clear();
    insertionOrder_.clear();
    counter_ = 0;
  }

  [[nodiscard]] int64_t count() const { return static_cast<int64_t>(storage_.size()); }
  [[nodiscard]] bool contains(const Key& key) const { return storage_.contains(key); }
  [[nodiscard]] int64_t capacity() const { return capacity_; }
  // The last stamp given out, and the stamp of one entry.
  [[nodiscard]] uint64_t counter() const { return counter_; }
  [[nodiscard]] std::optional<uint64_t> stamp(const Key& key) const {
    const auto found = insertionOrder_.find(key);
    if (found == insertionOrder_.end()) return std::nullopt;
    return found->second;
  }

 private:
  void evictOldest() {
    const Key* oldest = nullptr;
    uint64_t oldestStamp = 0;
    for (const auto& [key, stamp] : insertionOrder_) {
      if (oldest == nullptr || stamp < oldestStamp) {
        oldest = &key;
        oldestStamp = stamp;
      }
    }
    if (oldest == nullptr) return;
    const Key victim = *oldest;
    storage_.erase(victim);
    insertionOrder_.erase(victim);
  }

  std::unordered_map<Key, Value, Hash> storage_;
  std::unordered_map<Key, uint64_t, Hash> insertionOrder_;
  uint64_t counter_ = 0;
  int64_t capacity_;
};

}  // namespace kf
