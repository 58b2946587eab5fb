#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kestrow::resolution {

// An ordered map from a line to a value whose copies share storage. The entries are cut into
// chunks of at most `chunkLines` consecutive entries; each chunk is shared between the copies,
// and a write copies only the chunk it lands in, once per copy. So a result handed on
// (published, kept as the next run's seed) costs a copy of the chunk list, and the next run pays
// for the chunks it writes, not for the note. A chunk holds its lines relative to an offset kept
// in the chunk list, so that moving every line below an edit (`moveLines`) changes the offsets
// of the chunks below, not their entries: a copy of the chunk list, not of the note. Reads and
// iteration see plain ascending (line, value) pairs, made on the fly (an iterator yields a pair
// of the line and a reference to the stored value); there are no mutable iterators (a write
// goes through the map, which is what detaches a shared chunk).
//
// Thread: a copy may be handed to another thread; a chunk is written only while this map is its
// sole owner, so two maps sharing chunks never write the same one.
template <class Value>
class LineChunkedMap {
 public:
  using key_type = int64_t;
  using mapped_type = Value;
  using value_type = std::pair<int64_t, Value>;
  using size_type = std::size_t;

  // A chunk holds at most this many entries: the most a first write to a shared chunk copies.
  static constexpr int chunkBits = 7;
  static constexpr int64_t chunkLines = int64_t{1} << chunkBits;

 private:
  struct Chunk {
    // Ascending by stored line (the line less the slot's offset), never empty while listed.
    std::vector<value_type> entries;
  };
  // A listed chunk: the lines of its first and last entries, and what its stored lines are
  // moved by. Slots ascend and never overlap.
  struct Slot {
    int64_t first = 0;
    int64_t last = 0;
    int64_t offset = 0;
    std::shared_ptr<Chunk> chunk;

    bool operator==(const Slot&) const = default;
  };
  using Slots = std::vector<Slot>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = LineChunkedMap::value_type;
    using difference_type = std::ptrdiff_t;
    // The line and the stored value: a line is made from its chunk's offset, not stored.
    using reference = std::pair<int64_t, const Value&>;
    struct pointer {
      reference entry;
      const reference* operator->() const { return &entry; }
    };

    const_iterator() = default;

    reference operator*() const {
      const Slot& slot = (*slots_)[slot_];
      const value_type& entry = slot.chunk->entries[entry_];
      return {entry.first + slot.offset, entry.second};
    }
    pointer operator->() const { return {**this}; }
    const_iterator& operator++() {
      if (++entry_ == (*slots_)[slot_].chunk->entries.size()) {
        ++slot_;
        entry_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    const_iterator& operator--() {
      if (entry_ == 0) {
        --slot_;
        entry_ = (*slots_)[slot_].chunk->entries.size();
      }
      --entry_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator before = *this;
      --*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return slot_ == other.slot_ && entry_ == other.entry_;
    }

   private:
    friend class LineChunkedMap;
    const_iterator(const Slots* slots, std::size_t slot, std::size_t entry)
        : slots_(slots), slot_(slot), entry_(entry) {}

    const Slots* slots_ = nullptr;
    std::size_t slot_ = 0;
    std::size_t entry_ = 0;
  };
  using iterator = const_iterator;

  LineChunkedMap() = default;
  LineChunkedMap(std::initializer_list<std::pair<const int64_t, Value>> entries) {
    for (const auto& [line, value] : entries) insert_or_assign(line, value);
  }
  // Implicit both ways, so that code written against `std::map` reads and fills it unchanged;
  // either conversion copies every entry.
  LineChunkedMap(const std::map<int64_t, Value>& entries) {  // NOLINT(google-explicit-*)
    for (const auto& [line, value] : entries) emplace_hint(end(), line, value);
  }
  operator std::map<int64_t, Value>() const {  // NOLINT(google-explicit-*)
    std::map<int64_t, Value> entries;
    for (const auto& [line, value] : *this) entries.emplace_hint(entries.end(), line, value);
    return entries;
  }

  [[nodiscard]] size_type size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  [[nodiscard]] const_iterator begin() const { return {&slots_, 0, 0}; }
  [[nodiscard]] const_iterator end() const { return {&slots_, slots_.size(), 0}; }
  [[nodiscard]] const_iterator cbegin() const { return begin(); }
  [[nodiscard]] const_iterator cend() const { return end(); }

  [[nodiscard]] const_iterator find(int64_t line) const {
    const std::size_t slot = slotAt(line);
    if (slot == slots_.size() || slots_[slot].first > line) return end();
    const auto& entries = slots_[slot].chunk->entries;
    const int64_t stored = line - slots_[slot].offset;
    const auto found = entryAt(entries, stored);
    if (found == entries.end() || found->first != stored) return end();
    return {&slots_, slot, static_cast<std::size_t>(found - entries.begin())};
  }
  [[nodiscard]] bool contains(int64_t line) const { return find(line) != end(); }
  [[nodiscard]] size_type count(int64_t line) const { return contains(line) ? 1 : 0; }
  [[nodiscard]] const Value& at(int64_t line) const {
    const auto found = find(line);
    if (found == end()) throw std::out_of_range("LineChunkedMap::at");
    return (*found).second;
  }
  // The first entry at or after `line`.
  [[nodiscard]] const_iterator lower_bound(int64_t line) const {
    const std::size_t slot = slotAt(line);
    if (slot == slots_.size()) return end();
    const auto& entries = slots_[slot].chunk->entries;
    const auto found = entryAt(entries, line - slots_[slot].offset);
    return {&slots_, slot, static_cast<std::size_t>(found - entries.begin())};
  }
  [[nodiscard]] const_iterator upper_bound(int64_t line) const {
    auto found = lower_bound(line);
    if (found != end() && (*found).first == line) ++found;
    return found;
  }

  // The value at `line`, value-initialised first when absent.
  Value& operator[](int64_t line) { return try_emplace(line).first; }

  // Sets `line` to `value`; answers whether the line was new.
  bool insert_or_assign(int64_t line, Value value) {
    auto [slot, inserted] = try_emplace(line);
    slot = std::move(value);
    return inserted;
  }
  // The value at `line`, made from `args` when absent (else left as it is), and whether it was
  // made. The reference stays valid until the next write to this map.
  template <class... Args>
  std::pair<Value&, bool> try_emplace(int64_t line, Args&&... args) {
    std::size_t slot = slotAt(line);
    if (slot != slots_.size() && slots_[slot].first <= line) {
      const int64_t stored = line - slots_[slot].offset;
      const auto& entries = slots_[slot].chunk->entries;
      const auto found = entryAt(entries, stored);
      if (found != entries.end() && found->first == stored) {
        return {entryOf(writable(slot), stored).second, false};
      }
    } else {
      slot = slotForNewLine(slot, line);
    }
    if (slots_[slot].chunk->entries.size() >= static_cast<std::size_t>(chunkLines)) {
      slot = splitFor(slot, line);
    }
    Slot& target = slots_[slot];
    std::vector<value_type>& entries = writable(slot).entries;
    const int64_t stored = line - target.offset;
    const auto made = entries.emplace(entryAt(entries, stored), std::piecewise_construct,
                                      std::forward_as_tuple(stored),
                                      std::forward_as_tuple(std::forward<Args>(args)...));
    target.first = std::min(target.first, line);
    target.last = std::max(target.last, line);
    ++size_;
    return {made->second, true};
  }
  bool emplace(int64_t line, Value value) { return try_emplace(line, std::move(value)).second; }
  bool insert(const value_type& entry) { return try_emplace(entry.first, entry.second).second; }
  // For code that fills a map in order; the hint is not needed.
  const_iterator emplace_hint(const_iterator /*hint*/, int64_t line, Value value) {
    try_emplace(line, std::move(value));
    return find(line);
  }

  // Removes `line`; answers how many entries went (0 or 1). A chunk that holds the line is
  // copied only when the line is there.
  size_type erase(int64_t line) {
    const std::size_t slot = slotAt(line);
    if (slot == slots_.size() || slots_[slot].first > line) return 0;
    const int64_t stored = line - slots_[slot].offset;
    {
      const auto& entries = slots_[slot].chunk->entries;
      const auto found = entryAt(entries, stored);
      if (found == entries.end() || found->first != stored) return 0;
    }
    std::vector<value_type>& entries = writable(slot).entries;
    entries.erase(entryAt(entries, stored));
    --size_;
    if (entries.empty()) {
      slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(slot));
    } else {
      slots_[slot].first = entries.front().first + slots_[slot].offset;
      slots_[slot].last = entries.back().first + slots_[slot].offset;
    }
    return 1;
  }
  void clear() {
    slots_.clear();
    size_ = 0;
  }

  // The lines from `removedFrom` up to `firstMoved` taken out and every line from `firstMoved`
  // on moved by `delta`, as lines deleted and inserted above them do. The chunks wholly above
  // `removedFrom` stay as they are; those wholly from `firstMoved` on stay shared with the
  // copies, only their offsets moved; only a chunk reaching into the lines taken out, or over
  // `firstMoved`, is made again. The moved lines must stay below the lines kept above them:
  // `firstMoved + delta >= removedFrom`.
  void moveLines(int64_t removedFrom, int64_t firstMoved, int64_t delta) {
    assert(removedFrom <= firstMoved && firstMoved + delta >= removedFrom &&
           "the moved lines stay below the lines kept above them");
    if (removedFrom == firstMoved && delta == 0) return;
    std::size_t kept = slotAt(removedFrom);
    for (std::size_t slot = kept; slot < slots_.size(); ++slot) {
      Slot& moving = slots_[slot];
      if (moving.first >= firstMoved) {
        moving.first += delta;
        moving.last += delta;
        moving.offset += delta;
      } else if (!remake(moving, removedFrom, firstMoved, delta)) {
        continue;
      }
      if (kept != slot) slots_[kept] = std::move(moving);
      ++kept;
    }
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(kept), slots_.end());
  }

  // How many chunks of this map `other` holds too, whatever their offsets: what a copy and the
  // map it was taken from still share after writes and moves.
  [[nodiscard]] size_type chunksSharedWith(const LineChunkedMap& other) const {
    size_type shared = 0;
    for (const Slot& slot : slots_) {
      shared += static_cast<size_type>(
          std::any_of(other.slots_.begin(), other.slots_.end(),
                      [&](const Slot& theirs) { return theirs.chunk == slot.chunk; }));
    }
    return shared;
  }

  // Equal entries. Chunks the two maps share at the same offset are equal without being read.
  // A slot both maps list alike (the same shared chunk at the same lines) holds the same entries
  // in both, so only the entries between the slots they share at the start and at the end are
  // compared: after a write to one chunk of a copy, that chunk's.
  bool operator==(const LineChunkedMap& other) const {
    if (size_ != other.size_) return false;
    const std::size_t shared = std::min(slots_.size(), other.slots_.size());
    std::size_t head = 0;
    while (head < shared && slots_[head] == other.slots_[head]) ++head;
    if (head == slots_.size() && head == other.slots_.size()) return true;
    std::size_t tail = 0;
    while (tail < shared - head &&
           slots_[slots_.size() - 1 - tail] == other.slots_[other.slots_.size() - 1 - tail])
      ++tail;
    // The entries outside the shared slots are as many in both: the sizes are equal.
    const const_iterator mineEnd{&slots_, slots_.size() - tail, 0};
    return std::equal(const_iterator{&slots_, head, 0}, mineEnd,
                      const_iterator{&other.slots_, head, 0},
                      [](const auto& mine, const auto& theirs) {
                        return mine.first == theirs.first && mine.second == theirs.second;
                      });
  }
  bool operator==(const std::map<int64_t, Value>& other) const {
    return size_ == other.size() &&
           std::equal(begin(), end(), other.begin(), [](const auto& mine, const auto& theirs) {
             return mine.first == theirs.first && mine.second == theirs.second;
           });
  }

 private:
  // The index of the first slot whose last line is at or after `line`.
  std::size_t slotAt(int64_t line) const {
    const auto found =
        std::lower_bound(slots_.begin(), slots_.end(), line,
                         [](const Slot& slot, int64_t wanted) { return slot.last < wanted; });
    return static_cast<std::size_t>(found - slots_.begin());
  }
  template <class Entries>
  static auto entryAt(Entries& entries, int64_t stored) {
    return std::lower_bound(
        entries.begin(), entries.end(), stored,
        [](const value_type& entry, int64_t wanted) { return entry.first < wanted; });
  }
  static value_type& entryOf(Chunk& chunk, int64_t stored) {
    return *entryAt(chunk.entries, stored);
  }
  // The slot a line outside every chunk joins: the one ending before it (whose last line it
  // becomes), else the one after it; a first slot for an empty map. `after` is the first slot
  // past the line (`slotAt`).
  std::size_t slotForNewLine(std::size_t after, int64_t line) {
    if (after > 0) return after - 1;
    if (!slots_.empty()) return 0;
    slots_.push_back({.first = line, .last = line, .chunk = std::make_shared<Chunk>()});
    return 0;
  }
  // Makes room for `line` beside the full chunk of `slot`: a line past the last chunk's end
  // starts a new chunk (a map filled in order keeps full chunks), any other splits the chunk in
  // two. Answers the slot the line goes in.
  std::size_t splitFor(std::size_t slot, int64_t line) {
    const auto at = slots_.begin() + static_cast<std::ptrdiff_t>(slot);
    if (line > at->last && slot + 1 == slots_.size()) {
      slots_.push_back({.first = line, .last = line, .chunk = std::make_shared<Chunk>()});
      return slot + 1;
    }
    const Slot& full = *at;
    const auto& entries = full.chunk->entries;
    const auto half = entries.begin() + static_cast<std::ptrdiff_t>(entries.size() / 2);
    Slot low{.offset = full.offset, .chunk = std::make_shared<Chunk>()};
    Slot high{.offset = full.offset, .chunk = std::make_shared<Chunk>()};
    low.chunk->entries.assign(entries.begin(), half);
    high.chunk->entries.assign(half, entries.end());
    low.first = full.first;
    low.last = low.chunk->entries.back().first + full.offset;
    high.first = high.chunk->entries.front().first + full.offset;
    high.last = full.last;
    const bool inHigh = line >= high.first;
    *at = std::move(low);
    slots_.insert(at + 1, std::move(high));
    return inHigh ? slot + 1 : slot;
  }
  // The chunk of `slot` with the lines taken out dropped and those from `firstMoved` on moved,
  // made again with its lines as they are (offset 0); false when none is left. The values of a
  // chunk no copy shares move into the new one: an edit inside a chunk of word lists would
  // otherwise copy every list of it.
  bool remake(Slot& slot, int64_t removedFrom, int64_t firstMoved, int64_t delta) {
    auto chunk = std::make_shared<Chunk>();
    chunk->entries.reserve(slot.chunk->entries.size());
    const bool heldAlone = slot.chunk.use_count() == 1;
    for (auto& [stored, value] : slot.chunk->entries) {
      const int64_t line = stored + slot.offset;
      if (line >= removedFrom && line < firstMoved) {
        --size_;
        continue;
      }
      const int64_t movedLine = line < removedFrom ? line : line + delta;
      if (heldAlone) {
        chunk->entries.emplace_back(movedLine, std::move(value));
      } else {
        chunk->entries.emplace_back(movedLine, std::as_const(value));
      }
    }
    if (chunk->entries.empty()) return false;
    slot = {.first = chunk->entries.front().first,
            .last = chunk->entries.back().first,
            .offset = 0,
            .chunk = std::move(chunk)};
    return true;
  }
  // The chunk of the slot at `index`, copied first unless this map is its only owner.
  Chunk& writable(std::size_t index) {
    std::shared_ptr<Chunk>& chunk = slots_[index].chunk;
    if (chunk.use_count() != 1) chunk = std::make_shared<Chunk>(*chunk);
    return *chunk;
  }

  Slots slots_;
  size_type size_ = 0;
};

}  // namespace kestrow::resolution
