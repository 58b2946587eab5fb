#include "core/resolution/run/ExactNameIndexCache.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrow::resolution::ResolutionCore {

namespace {

// Below this many slots a comparison sort is as quick; above it the sort's mispredicted
// comparisons of random hashes cost more than the radix passes.
constexpr std::size_t radixSortedFrom = 2048;

// Sorts `slots` by hash, then position: a stable radix sort by the hash's bytes from the lowest
// on, over slots in position order. Equal hashes then keep their positions ascending.
void sortByHashFromPositionOrder(std::vector<ExactNameTable::Slot>& slots) {
  constexpr std::size_t digits = sizeof(uint64_t);
  std::array<std::array<uint32_t, 256>, digits> counts{};
  for (const ExactNameTable::Slot& slot : slots) {
    for (std::size_t digit = 0; digit < digits; ++digit) {
      ++counts[digit][(slot.hash >> (8 * digit)) & 0xFF];
    }
  }
  std::vector<ExactNameTable::Slot> sorted(slots.size());
  for (std::size_t digit = 0; digit < digits; ++digit) {
    std::array<uint32_t, 256>& offsets = counts[digit];
    // A byte that every hash shares moves nothing.
    if (std::find(offsets.begin(), offsets.end(), slots.size()) != offsets.end()) continue;
    uint32_t next = 0;
    for (uint32_t& offset : offsets) next += std::exchange(offset, next);
    for (const ExactNameTable::Slot& slot : slots) {
      sorted[offsets[(slot.hash >> (8 * digit)) & 0xFF]++] = slot;
    }
    slots.swap(sorted);
  }
}

}  // namespace

ExactNameTable::ExactNameTable(std::vector<Slot> slots) : slots_(std::move(slots)) {
  const bool inPositionOrder =
      std::is_sorted(slots_.begin(), slots_.end(),
                     [](const Slot& a, const Slot& b) { return a.position < b.position; });
  if (slots_.size() >= radixSortedFrom && inPositionOrder) {
    sortByHashFromPositionOrder(slots_);
  } else {
    std::sort(slots_.begin(), slots_.end());
  }
}

}  // namespace kestrow::resolution::ResolutionCore
