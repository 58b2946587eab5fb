#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrow::resolution {

// A hash map whose copies share storage. Keys are spread by their hash over a fixed number of
// shards, runs of `runLength` neighbouring hashes to a shard (identities handed out in order
// have neighbouring hashes, so the items of a stretch of a note share a few shards); each shard
// that holds an entry is shared between the copies, and a write copies only the shard it lands
// in, once per copy. So a result handed on (published, kept as the next
// run's seed) costs a copy of the shard table, and the next run pays for the shards it writes.
// Two maps can also name the entries that may differ between them without comparing the rest
// (`forEachInShardsNotSharedWith`). There are no mutable iterators: a write goes through the map
// (`operator[]`, `insert_or_assign`, `erase`, `rewriteEach`), which is what detaches a shard.
// The order of iteration is unspecified, as in `std::unordered_map`.
//
// A shard is a flat list of its entries ascending by key: copying one (the cost of the first
// write after a copy) is one allocation, not one per entry, and a shard shared by no copy is
// freed at once. Its keys are a run of neighbouring hashes, found by a binary search; keys
// handed out in order are appended.
//
// `ShardCount` sizes the shard table, which a copy or a move goes through whole: a map of a few
// hundred entries spread over a long note wants a small table, a map with an entry for most items
// a large one.
//
// Thread: a copy may be handed to another thread; a shard is written only while this map is its
// sole owner, so two maps sharing shards never write the same one.
template <std::totally_ordered Key, class Value, class Hash = std::hash<Key>,
          std::size_t ShardCount = 1024>
class IdShardedMap {
 public:
  using key_type = Key;
  using mapped_type = Value;
  using value_type = std::pair<Key, Value>;
  using Shard = std::vector<value_type>;
  using size_type = std::size_t;

  static constexpr std::size_t shardCount = ShardCount;
  // How many neighbouring hashes go to one shard before the next shard's turn.
  static constexpr std::size_t runLength = 64;

 private:
  using Shards = std::array<std::shared_ptr<Shard>, shardCount>;
  // The shard table, held apart: a map is moved (a result handed from one step of a run to the
  // next) at the cost of a pointer, and an empty map holds no table. A copy copies the table.
  class Table {
   public:
    Table() = default;
    Table(const Table& other)
        : shards_(other.shards_ ? std::make_unique<Shards>(*other.shards_) : nullptr) {}
    Table(Table&& other) noexcept = default;
    Table& operator=(const Table& other) {
      if (this != &other) *this = Table(other);
      return *this;
    }
    Table& operator=(Table&& other) noexcept = default;

    // The shard at `index`; null where the map holds none.
    const std::shared_ptr<Shard>& operator[](std::size_t index) const {
      static const std::shared_ptr<Shard> none;
      return shards_ ? (*shards_)[index] : none;
    }
    // The slot of the shard at `index`, for a write; the table is made when absent.
    std::shared_ptr<Shard>& slot(std::size_t index) {
      if (!shards_) shards_ = std::make_unique<Shards>();
      return (*shards_)[index];
    }
    [[nodiscard]] bool empty() const { return !shards_; }

   private:
    std::unique_ptr<Shards> shards_;
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = IdShardedMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;

    reference operator*() const { return *entry_; }
    pointer operator->() const { return &*entry_; }
    const_iterator& operator++() {
      ++entry_;
      settle();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return shard_ == other.shard_ && (shard_ == shardCount || entry_ == other.entry_);
    }

   private:
    friend class IdShardedMap;
    const_iterator(const Table* shards, std::size_t shard, typename Shard::const_iterator entry)
        : shards_(shards), shard_(shard), entry_(entry) {}
    // Steps past the end of each shard to the next shard's first entry.
    void settle() {
      while (shard_ < shardCount && entry_ == (*shards_)[shard_]->end()) {
        do {
          ++shard_;
        } while (shard_ < shardCount && !(*shards_)[shard_]);
        if (shard_ < shardCount) entry_ = (*shards_)[shard_]->begin();
      }
    }

    const Table* shards_ = nullptr;
    std::size_t shard_ = shardCount;
    typename Shard::const_iterator entry_{};
  };
  using iterator = const_iterator;

  IdShardedMap() = default;
  IdShardedMap(const IdShardedMap&) = default;
  IdShardedMap& operator=(const IdShardedMap&) = default;
  // The map moved from is left empty.
  IdShardedMap(IdShardedMap&& other) noexcept
      : shards_(std::move(other.shards_)), size_(std::exchange(other.size_, 0)) {}
  IdShardedMap& operator=(IdShardedMap&& other) noexcept {
    shards_ = std::move(other.shards_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  IdShardedMap(std::initializer_list<value_type> entries) {
    for (const auto& [key, value] : entries) insert_or_assign(key, value);
  }
  // Implicit both ways, so that code written against `std::unordered_map` reads and fills it
  // unchanged; either conversion copies every entry.
  IdShardedMap(const std::unordered_map<Key, Value, Hash>& entries) {  // NOLINT
    for (const auto& [key, value] : entries) insert_or_assign(key, value);
  }
  operator std::unordered_map<Key, Value, Hash>() const {  // NOLINT
    return {begin(), end()};
  }

  [[nodiscard]] size_type size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  [[nodiscard]] const_iterator begin() const {
    if (shards_.empty()) return end();
    std::size_t shard = 0;
    while (shard < shardCount && !shards_[shard]) ++shard;
    if (shard == shardCount) return end();
    const_iterator first(&shards_, shard, shards_[shard]->begin());
    first.settle();
    return first;
  }
  [[nodiscard]] const_iterator end() const { return {&shards_, shardCount, {}}; }
  [[nodiscard]] const_iterator cbegin() const { return begin(); }
  [[nodiscard]] const_iterator cend() const { return end(); }

  [[nodiscard]] const_iterator find(const Key& key) const {
    const std::size_t shard = shardOf(key);
    if (!shards_[shard]) return end();
    const auto found = locate(*shards_[shard], key);
    if (found == shards_[shard]->end() || !(found->first == key)) return end();
    return {&shards_, shard, found};
  }
  [[nodiscard]] bool contains(const Key& key) const { return find(key) != end(); }
  [[nodiscard]] size_type count(const Key& key) const { return contains(key) ? 1 : 0; }
  [[nodiscard]] const Value& at(const Key& key) const {
    const auto found = find(key);
    if (found == end()) throw std::out_of_range("IdShardedMap::at");
    return found->second;
  }

  // The value of `key`, value-initialised first when absent.
  Value& operator[](const Key& key) { return try_emplace(key).first; }
  // The value of `key`, made from `args` when absent (else left as it is), and whether it was
  // made. The reference stays valid until the next write to this map.
  template <class... Args>
  std::pair<Value&, bool> try_emplace(const Key& key, Args&&... args) {
    Shard& shard = writable(shardOf(key));
    auto entry = locate(shard, key);
    if (entry != shard.end() && entry->first == key) return {entry->second, false};
    entry = shard.emplace(entry, std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    ++size_;
    return {entry->second, true};
  }
  // Sets `key` to `value`; answers whether the key was new.
  bool insert_or_assign(const Key& key, Value value) {
    auto [slot, inserted] = try_emplace(key);
    slot = std::move(value);
    return inserted;
  }
  bool emplace(const Key& key, Value value) { return try_emplace(key, std::move(value)).second; }
  bool insert(const value_type& entry) { return try_emplace(entry.first, entry.second).second; }

  // Removes `key`; answers how many entries went (0 or 1). A shard is copied only when the key
  // is there.
  size_type erase(const Key& key) {
    const std::size_t index = shardOf(key);
    if (!shards_[index]) return 0;
    const auto found = locate(*shards_[index], key);
    if (found == shards_[index]->end() || !(found->first == key)) return 0;
    const auto position = found - shards_[index]->cbegin();
    Shard& shard = writable(index);
    shard.erase(shard.begin() + position);
    if (shard.empty()) shards_.slot(index).reset();
    --size_;
    return 1;
  }
  void clear() {
    shards_ = {};
    size_ = 0;
  }

  // Lets `edit(value)` change the value of `key` in place, when there is one; answers whether
  // the value changed. Found once: its shard is copied only when the value changes, and only
  // when this map shares the shard, and is searched again only then.
  template <class Edit>
  bool rewrite(const Key& key, Edit&& edit) {
    const std::size_t index = shardOf(key);
    if (!shards_[index]) return false;
    std::shared_ptr<Shard>& shard = shards_.slot(index);
    const auto found = locate(std::as_const(*shard), key);
    if (found == shard->cend() || !(found->first == key)) return false;
    Value edited = found->second;
    edit(edited);
    if (edited == found->second) return false;
    // The copy holds the entries in the same places.
    const auto position = found - shard->cbegin();
    writable(index)[static_cast<std::size_t>(position)].second = std::move(edited);
    return true;
  }

  // Lets `edit(key, value)` change each value in place; the entry goes when it answers false.
  // A shard is copied only when an edit changes or drops one of its entries: each shard is first
  // tried on copies of its values, so `edit` may see an entry twice and must answer alike.
  template <class Edit>
  void rewriteEach(Edit&& edit) {
    if (shards_.empty()) return;
    for (std::size_t index = 0; index < shardCount; ++index) {
      if (!shards_[index]) continue;
      bool changes = false;
      for (const auto& [key, value] : *shards_[index]) {
        Value edited = value;
        if (!edit(key, edited) || !(edited == value)) {
          changes = true;
          break;
        }
      }
      if (!changes) continue;
      Shard& shard = writable(index);
      // The entries kept close up in their order, each edited once.
      auto kept = shard.begin();
      for (auto entry = shard.begin(); entry != shard.end(); ++entry) {
        if (!edit(std::as_const(entry->first), entry->second)) continue;
        if (kept != entry) *kept = std::move(*entry);
        ++kept;
      }
      size_ -= static_cast<size_type>(shard.end() - kept);
      shard.erase(kept, shard.end());
      if (shard.empty()) shards_.slot(index).reset();
    }
  }

  // Lets `edit(value)` change in place the value of each entry for which `select(key, value)`
  // answers true; other entries are left as they are. Only shards holding a selected entry are
  // copied, and no value is copied to be tried.
  template <class Select, class Edit>
  void rewriteWhere(Select&& select, Edit&& edit) {
    if (shards_.empty()) return;
    for (std::size_t index = 0; index < shardCount; ++index) {
      if (!shards_[index]) continue;
      const Shard& entries = *shards_[index];
      if (std::none_of(entries.begin(), entries.end(),
                       [&](const value_type& entry) { return select(entry.first, entry.second); }))
        continue;
      for (auto& [key, value] : writable(index)) {
        if (select(std::as_const(key), std::as_const(value))) edit(value);
      }
    }
  }

  // Calls `visit(key, value)` for every entry of this map in a shard it does not share with
  // `other`: every entry that is not also `other`'s, unchanged, is among them.
  template <class Visit>
  void forEachInShardsNotSharedWith(const IdShardedMap& other, Visit&& visit) const {
    if (shards_.empty()) return;
    for (std::size_t index = 0; index < shardCount; ++index) {
      if (!shards_[index] || shards_[index] == other.shards_[index]) continue;
      for (const auto& [key, value] : *shards_[index]) visit(key, value);
    }
  }

  // Calls `visit(mine, theirs)` for each shard index at which this map and `other` hold
  // different shards, with the two shards' entry lists, each ascending by key (null where a map
  // holds none there).
  template <class Visit>
  void forEachShardNotSharedWith(const IdShardedMap& other, Visit&& visit) const {
    if (shards_.empty() && other.shards_.empty()) return;
    for (std::size_t index = 0; index < shardCount; ++index) {
      if (shards_[index] != other.shards_[index])
        visit(shards_[index].get(), other.shards_[index].get());
    }
  }

  // Equal entries. Shards the two maps share are equal without being read.
  bool operator==(const IdShardedMap& other) const {
    if (size_ != other.size_) return false;
    for (std::size_t index = 0; index < shardCount; ++index) {
      const auto& mine = shards_[index];
      const auto& theirs = other.shards_[index];
      if (mine == theirs) continue;
      if (!mine || !theirs || !(*mine == *theirs)) return false;
    }
    return true;
  }
  bool operator==(const std::unordered_map<Key, Value, Hash>& other) const {
    if (size_ != other.size()) return false;
    for (const auto& [key, value] : other) {
      const auto found = find(key);
      if (found == end() || !(found->second == value)) return false;
    }
    return true;
  }

 private:
  static std::size_t shardOf(const Key& key) {
    // A run of neighbouring hashes shares a shard, so that the keys of one stretch of a note
    // (written together by a run over that stretch) are found and copied in a few shards
    // instead of one shard each. A shard's own table takes the whole hash modulo a prime bucket
    // count, which the bits chosen here do not crowd.
    const auto hash = static_cast<uint64_t>(Hash{}(key));
    return static_cast<std::size_t>(hash / runLength) % shardCount;
  }
  // The first entry of `shard` whose key is not below `key`.
  template <class Entries>
  static auto locate(Entries& shard, const Key& key) {
    return std::partition_point(shard.begin(), shard.end(),
                                [&](const value_type& entry) { return entry.first < key; });
  }
  // The shard at `index`, made when absent and copied first unless this map is its only owner.
  Shard& writable(std::size_t index) {
    std::shared_ptr<Shard>& shard = shards_.slot(index);
    if (!shard) {
      shard = std::make_shared<Shard>();
    } else if (shard.use_count() != 1) {
      shard = std::make_shared<Shard>(*shard);
    }
    return *shard;
  }

  Table shards_;
  size_type size_ = 0;
};

}  // namespace kestrow::resolution
