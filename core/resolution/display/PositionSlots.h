#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrow::resolution {

// An index from 32 bits of a key's hash to positions in a list its owner keeps: open addressing
// with linear probing over a power-of-two table. A slot is 32 bits: 0 when empty, else the high
// bits of the hash above the position plus one, so that a probe reads slots and then only the
// entries whose high bits match (the owner confirms each by its key), where a node-based map
// follows a chain of separately allocated nodes. A slot keeps too few bits to place its
// position in another table, so laying the table out again asks the owner for each position's
// bits (`refile`).
class PositionSlots {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // The bits of a slot that name its position (plus one); the rest hold the hash's high bits.
  static constexpr unsigned positionBits = 22;
  // Positions at or past this have no slot (see `insert`).
  static constexpr std::size_t maxPositions = (std::size_t{1} << positionBits) - 1;

  // The position filed under `bits` for which `matches(position)` holds, or npos.
  template <class Matches>
  [[nodiscard]] std::size_t find(uint32_t bits, Matches&& matches) const {
    if (slots_.empty()) return npos;
    const std::size_t mask = slots_.size() - 1;
    const uint32_t tag = tagOf(bits);
    for (std::size_t index = bits & mask;; index = (index + 1) & mask) {
      const uint32_t slot = slots_[index];
      if (slot == 0) return npos;
      if ((slot >> positionBits) == tag && matches(positionOf(slot))) return positionOf(slot);
    }
  }

  // Whether `count` positions would fill more than half of the table.
  [[nodiscard]] bool needsRoomFor(std::size_t count) const { return 2 * count > slots_.size(); }

  // Files `position` (below `maxPositions`) under `bits`; the table has an empty slot (see
  // `needsRoomFor`).
  void insert(uint32_t bits, std::size_t position) {
    assert(position < maxPositions && "a slot names its entry in 22 bits");
    const std::size_t mask = slots_.size() - 1;
    std::size_t index = bits & mask;
    while (slots_[index] != 0) index = (index + 1) & mask;
    slots_[index] = slotOf(bits, position);
  }

  // Lays the table out again over `slotCount` slots (a power of two), with the positions from 0
  // to `count` (exclusive) each filed under `bitsAt(position)`: the owner's list as it is now.
  template <class BitsAt>
  void refile(std::size_t slotCount, std::size_t count, BitsAt&& bitsAt) {
    slots_.assign(slotCount, 0);
    for (std::size_t position = 0; position < count; ++position) insert(bitsAt(position), position);
  }

  // Twice the slots, at least `minimum` (a power of two), with the `count` positions filed as
  // `refile` files them.
  template <class BitsAt>
  void grow(std::size_t minimum, std::size_t count, BitsAt&& bitsAt) {
    refile(std::max(minimum, 2 * slots_.size()), count, bitsAt);
  }

  // Empties every slot, keeping the table's size.
  void clear() { std::fill(slots_.begin(), slots_.end(), 0); }

  [[nodiscard]] std::size_t size() const { return slots_.size(); }
  [[nodiscard]] const uint32_t* data() const { return slots_.data(); }
  [[nodiscard]] std::size_t mask() const { return slots_.empty() ? 0 : slots_.size() - 1; }

 private:
  static constexpr uint32_t tagOf(uint32_t bits) { return bits >> positionBits; }
  static constexpr uint32_t slotOf(uint32_t bits, std::size_t position) {
    return (tagOf(bits) << positionBits) | static_cast<uint32_t>(position + 1);
  }
  static constexpr std::size_t positionOf(uint32_t slot) {
    return static_cast<std::size_t>(slot & maxPositions) - 1;
  }

  std::vector<uint32_t> slots_;
};

}  // namespace kestrow::resolution
