#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrow::resolution {

// A map from an identity to the line it stands on, read and written like a
// `std::unordered_map<ID, int64_t>`, whose lines lie side by side in one list: moving every line
// below an edit (`moveLines`) walks that list instead of every node of a hash table, each its
// own allocation. The table only finds an identity's row: one slot of four bytes per row or two,
// not a node per identity, as the maps of a long note's tasks and directives are kept between
// resolves. Taking a row out moves the last row into its place, so the order of iteration is
// unspecified, as in `std::unordered_map`.
// There are no mutable iterators: a line is written through `operator[]` or `moveLines`.
template <class ID, class Hash = std::hash<ID>>
class IdLineMap {
 public:
  using key_type = ID;
  using mapped_type = int64_t;
  using value_type = std::pair<ID, int64_t>;
  using size_type = std::size_t;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  [[nodiscard]] size_type size() const { return rows_.size(); }
  [[nodiscard]] bool empty() const { return rows_.empty(); }
  [[nodiscard]] const_iterator begin() const { return rows_.begin(); }
  [[nodiscard]] const_iterator end() const { return rows_.end(); }

  [[nodiscard]] const_iterator find(const ID& id) const {
    const std::size_t slot = slotOf(id);
    return slot == noSlot || slots_[slot] == emptySlot
               ? end()
               : begin() + static_cast<std::ptrdiff_t>(slots_[slot] - 1);
  }
  [[nodiscard]] bool contains(const ID& id) const { return find(id) != end(); }
  [[nodiscard]] size_type count(const ID& id) const { return contains(id) ? 1 : 0; }
  [[nodiscard]] int64_t at(const ID& id) const {
    const auto found = find(id);
    if (found == end()) throw std::out_of_range("IdLineMap::at");
    return found->second;
  }

  // The line of `id`, zero first when absent. The reference stays valid until the next write.
  int64_t& operator[](const ID& id) {
    if ((rows_.size() + 1) * 2 > slots_.size()) fileRows(slotCountFor(rows_.size() + 1));
    const std::size_t slot = slotOf(id);
    if (slots_[slot] != emptySlot) return rows_[slots_[slot] - 1].second;
    rows_.push_back({id, 0});
    slots_[slot] = static_cast<uint32_t>(rows_.size());
    return rows_.back().second;
  }

  // Takes out the row at `row`; answers the row that now stands there (the former last one),
  // or the end.
  const_iterator erase(const_iterator row) {
    const auto at = static_cast<std::size_t>(row - rows_.cbegin());
    // Both slots are found while every row still holds its identity.
    emptySlotAt(slotOf(rows_[at].first));
    if (at + 1 != rows_.size()) {
      slots_[slotOf(rows_.back().first)] = static_cast<uint32_t>(at + 1);
      rows_[at] = std::move(rows_.back());
    }
    rows_.pop_back();
    return begin() + static_cast<std::ptrdiff_t>(at);
  }
  size_type erase(const ID& id) {
    const auto found = find(id);
    if (found == end()) return 0;
    erase(found);
    return 1;
  }
  void clear() {
    rows_.clear();
    slots_.clear();
  }
  // Room for `count` rows without growing the list or the table.
  void reserve(size_type count) {
    rows_.reserve(count);
    if (count * 2 > slots_.size()) fileRows(slotCountFor(count));
  }

  // Every line from `firstMoved` on moved by `delta`.
  void moveLines(int64_t firstMoved, int64_t delta) {
    if (delta == 0) return;
    // Without a branch: the rows lie in no line order, so a branch on each would be
    // mispredicted about as often as not, and the compiler can vectorise the plain add.
    for (value_type& row : rows_) {
      row.second += delta & -static_cast<int64_t>(row.second >= firstMoved);
    }
  }

  // The same identities on the same lines, whatever the order of the rows.
  bool operator==(const IdLineMap& other) const { return sameRowsAs(other); }
  bool operator==(const std::unordered_map<ID, int64_t, Hash>& other) const {
    return sameRowsAs(other);
  }

 private:
  template <class Map>
  bool sameRowsAs(const Map& other) const {
    if (size() != other.size()) return false;
    for (const auto& [id, line] : rows_) {
      const auto found = other.find(id);
      if (found == other.end() || found->second != line) return false;
    }
    return true;
  }

  static constexpr uint32_t emptySlot = 0;
  static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);

  // A power of two of slots, at least twice `count`.
  static std::size_t slotCountFor(std::size_t count) {
    std::size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    return slots;
  }

  // Where `id`'s probe starts: the hash mixed, as identities often hash to themselves and
  // would otherwise crowd the low slots in runs.
  [[nodiscard]] std::size_t homeOf(const ID& id) const {
    const auto mixed = static_cast<uint64_t>(Hash{}(id)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>((mixed >> 32) ^ mixed) & (slots_.size() - 1);
  }

  // The slot holding `id`'s row, else the empty slot where it would go; `noSlot` while the
  // table has none.
  [[nodiscard]] std::size_t slotOf(const ID& id) const {
    if (slots_.empty()) return noSlot;
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = homeOf(id);
    while (slots_[slot] != emptySlot && !(rows_[slots_[slot] - 1].first == id)) {
      slot = (slot + 1) & mask;
    }
    return slot;
  }

  // Empties `hole` and closes the gap it leaves in the probe runs after it, so that every
  // identity stays reachable from its home without marks for taken-out slots.
  void emptySlotAt(std::size_t hole) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t next = (hole + 1) & mask; slots_[next] != emptySlot;
         next = (next + 1) & mask) {
      const std::size_t home = homeOf(rows_[slots_[next] - 1].first);
      // The row at `next` may fill the hole unless its home lies after the hole, up to `next`.
      if (((next - home) & mask) >= ((next - hole) & mask)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = emptySlot;
  }

  // A table of `slotCount` slots holding every row.
  void fileRows(std::size_t slotCount) {
    slots_.assign(slotCount, emptySlot);
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      slots_[slotOf(rows_[row].first)] = static_cast<uint32_t>(row + 1);
    }
  }

  std::vector<value_type> rows_;
  // Each identity's row in `rows_`, plus one (`emptySlot` marks a free slot), found by linear
  // probing from the identity's home; at most half the slots are in use.
  std::vector<uint32_t> slots_;
};

}  // namespace kestrow::resolution
