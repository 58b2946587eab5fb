#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrow::resolution {

// An index from 32 bits of a key's hash to positions in a list its owner keeps: open addressing
// with linear probing over a power-of-two table. A slot is 0 when empty, else the hash bits
// above the position plus one, so that a probe reads slots and then only the entries whose bits
// match (the owner confirms each by its key), where a node-based map follows a chain of
// separately allocated nodes; and laying the table out again hashes no key.
class PositionSlots {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // The position filed under `bits` for which `matches(position)` holds, or npos.
  template <class Matches>
  [[nodiscard]] std::size_t find(uint32_t bits, Matches&& matches) const {
    if (slots_.empty()) return npos;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t index = bits & mask;; index = (index + 1) & mask) {
      const uint64_t slot = slots_[index];
      if (slot == 0) return npos;
      if (bitsOf(slot) == bits && matches(positionOf(slot))) return positionOf(slot);
    }
  }

  // Whether `count` positions would fill more than half of the table.
  [[nodiscard]] bool needsRoomFor(std::size_t count) const { return 2 * count > slots_.size(); }

  // Files `position` under `bits`; the table has an empty slot (see `needsRoomFor`).
  void insert(uint32_t bits, std::size_t position) {
    assert(position < UINT32_MAX && "a slot names its entry in 32 bits");
    const std::size_t mask = slots_.size() - 1;
    std::size_t index = bits & mask;
    while (slots_[index] != 0) index = (index + 1) & mask;
    slots_[index] = slotOf(bits, position);
  }

  // Lays the table out again over `slotCount` slots (a power of two), each filed position
  // passed through `moved` (npos drops its slot).
  template <class Moved>
  void relay(std::size_t slotCount, Moved&& moved) {
    const std::vector<uint64_t> old = std::exchange(slots_, std::vector<uint64_t>(slotCount, 0));
    for (const uint64_t slot : old) {
      if (slot == 0) continue;
      const std::size_t position = moved(positionOf(slot));
      if (position != npos) insert(bitsOf(slot), position);
    }
  }

  // Twice the slots, at least `minimum` (a power of two), every position kept.
  void grow(std::size_t minimum) {
    relay(std::max(minimum, 2 * slots_.size()), [](std::size_t position) { return position; });
  }

  // Empties every slot, keeping the table's size.
  void clear() { std::fill(slots_.begin(), slots_.end(), 0); }

  [[nodiscard]] std::size_t size() const { return slots_.size(); }
  [[nodiscard]] const uint64_t* data() const { return slots_.data(); }
  [[nodiscard]] std::size_t mask() const { return slots_.empty() ? 0 : slots_.size() - 1; }

 private:
  static constexpr uint64_t slotOf(uint32_t bits, std::size_t position) {
    return (uint64_t{bits} << 32) | (position + 1);
  }
  static constexpr uint32_t bitsOf(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }
  static constexpr std::size_t positionOf(uint64_t slot) {
    return static_cast<std::size_t>(static_cast<uint32_t>(slot)) - 1;
  }

  std::vector<uint64_t> slots_;
};

}  // namespace kestrow::resolution
