#include "core/document/ItemIndex.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>

namespace kestrow::document {

namespace {

constexpr std::size_t smallestCapacity = 16;

// The smallest power of two holding `count` items at a load of at most 3/4.
std::size_t capacityFor(std::size_t count) {
  return std::bit_ceil(std::max(smallestCapacity, count + count / 3 + 1));
}

}  // namespace

ItemIndex::ItemIndex(std::size_t count) { rehash(capacityFor(count)); }

std::size_t ItemIndex::slotOf(NodeID id) const {
  std::size_t at = home(id);
  while (slots_[at].item != nullptr && slots_[at].id != id.raw) at = (at + 1) & mask_;
  return at;
}

bool ItemIndex::assign(NodeID id, ItemNode* item) {
  assert(item != nullptr);
  makeRoomForOne();
  Slot& slot = slots_[slotOf(id)];
  const bool added = slot.item == nullptr;
  slot = {.id = id.raw, .item = item};
  if (added) ++size_;
  return added;
}

bool ItemIndex::insert(NodeID id, ItemNode* item) {
  assert(item != nullptr);
  makeRoomForOne();
  Slot& slot = slots_[slotOf(id)];
  if (slot.item != nullptr) return false;
  slot = {.id = id.raw, .item = item};
  ++size_;
  return true;
}

bool ItemIndex::erase(NodeID id, const ItemNode* item) {
  if (slots_.empty()) return false;
  std::size_t hole = slotOf(id);
  if (item == nullptr || slots_[hole].item != item) return false;
  // Backward shift: each later slot of the probe run whose home does not lie cyclically in
  // (hole, slot] moves into the hole, so that no lookup meets an empty slot before its item.
  for (std::size_t at = (hole + 1) & mask_; slots_[at].item != nullptr; at = (at + 1) & mask_) {
    const std::size_t wanted = home(NodeID{slots_[at].id});
    const bool staysPut = hole < at ? hole < wanted && wanted <= at : hole < wanted || wanted <= at;
    if (staysPut) continue;
    slots_[hole] = slots_[at];
    hole = at;
  }
  slots_[hole] = Slot{};
  --size_;
  return true;
}

void ItemIndex::makeRoomForOne() {
  if ((size_ + 1) * 4 > slots_.size() * 3) rehash(capacityFor(size_ + 1));
}

void ItemIndex::rehash(std::size_t capacity) {
  assert(std::has_single_bit(capacity) && capacity >= smallestCapacity);
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
  mask_ = capacity - 1;
  shift_ = 64 - std::countr_zero(capacity);
  for (const Slot& slot : old) {
    if (slot.item != nullptr) slots_[slotOf(NodeID{slot.id})] = slot;
  }
}

}  // namespace kestrow::document
