#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace kf {

// A map kept as one vector of entries sorted by key: a copy is one allocation however many
// entries it holds, and entries added in ascending order of their keys are appended. Made for
// maps that are built in order and then only read or copied whole (a long note's thousands of
// entries by line), where `std::map` would allocate a node for each.
//
// Reads like the parts of `std::map` such maps use; iterators are read-only (a value changes
// through `insert_or_assign`) and, as a vector's, an insertion or erasure invalidates them. An
// insertion out of order moves the entries after it.
template <class Key, class Value>
class FlatMap {
 public:
  using key_type = Key;
  using mapped_type = Value;
  using value_type = std::pair<Key, Value>;
  using size_type = std::size_t;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  FlatMap() = default;
  // As `std::map` takes a list: of equal keys the first is kept.
  FlatMap(std::initializer_list<value_type> entries) {
    entries_.reserve(entries.size());
    for (const value_type& entry : entries) emplace(entry.first, entry.second);
  }

  [[nodiscard]] const_iterator begin() const { return entries_.begin(); }
  [[nodiscard]] const_iterator end() const { return entries_.end(); }
  [[nodiscard]] size_type size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

  [[nodiscard]] const_iterator lower_bound(const Key& key) const {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& entry, const Key& k) { return entry.first < k; });
  }
  [[nodiscard]] const_iterator find(const Key& key) const {
    const const_iterator found = lower_bound(key);
    return found != end() && !(key < found->first) ? found : end();
  }
  [[nodiscard]] bool contains(const Key& key) const { return find(key) != end(); }
  [[nodiscard]] size_type count(const Key& key) const { return contains(key) ? 1 : 0; }
  // The value of `key`, which must be there.
  [[nodiscard]] const Value& at(const Key& key) const {
    const const_iterator found = find(key);
    assert(found != end() && "the key is in the map");
    return found->second;
  }

  void reserve(size_type count) { entries_.reserve(count); }
  void clear() { entries_.clear(); }

  // Adds `value` under `key` unless the key is there: where the entry is, and whether it is new.
  template <class V>
  std::pair<const_iterator, bool> emplace(const Key& key, V&& value) {
    const auto at = slotOf(key);
    if (at != entries_.end() && !(key < at->first)) return {at, false};
    return {entries_.emplace(at, key, std::forward<V>(value)), true};
  }
  // The same; the place is found from the key alone, and is the end at once for a key above all.
  template <class V>
  const_iterator emplace_hint(const_iterator, const Key& key, V&& value) {
    return emplace(key, std::forward<V>(value)).first;
  }
  // Sets the value of `key`, adding it when it is not there.
  template <class V>
  std::pair<const_iterator, bool> insert_or_assign(const Key& key, V&& value) {
    const auto at = slotOf(key);
    if (at != entries_.end() && !(key < at->first)) {
      at->second = std::forward<V>(value);
      return {at, false};
    }
    return {entries_.emplace(at, key, std::forward<V>(value)), true};
  }

  // The value of `key`, added as a value made by default when it is not there.
  Value& operator[](const Key& key) {
    auto at = slotOf(key);
    if (at == entries_.end() || key < at->first) at = entries_.emplace(at, key, Value());
    return at->second;
  }

  const_iterator erase(const_iterator at) { return entries_.erase(at); }
  size_type erase(const Key& key) {
    const const_iterator found = find(key);
    if (found == end()) return 0;
    entries_.erase(found);
    return 1;
  }

  bool operator==(const FlatMap&) const = default;

 private:
  // Where an entry of `key` is or would go: the end at once when it goes after the last.
  typename std::vector<value_type>::iterator slotOf(const Key& key) {
    if (entries_.empty() || entries_.back().first < key) return entries_.end();
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& entry, const Key& k) { return entry.first < k; });
  }

  std::vector<value_type> entries_;
};

}  // namespace kf
