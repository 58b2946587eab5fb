#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/document/NodeID.h"

namespace kestrow::document {

class ItemNode;

// The items of a tree by identifier, for `DocumentNode::item`: an open-addressing table of
// (identifier, item) slots probed in line, so that a lookup reads one slot, mostly one cache
// line, where a node-based map reads a bucket and a node. Identifiers handed out in order are
// spread over the table by a multiplicative hash. It borrows the items; whoever fills it keeps it
// in step with the tree. Not thread-safe, like the tree.
class ItemIndex {
 public:
  ItemIndex() = default;
  // Room for `count` items without growing.
  explicit ItemIndex(std::size_t count);

  [[nodiscard]] std::size_t size() const { return size_; }
  // The item held for `id`; null for none.
  [[nodiscard]] ItemNode* find(NodeID id) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t at = home(id);; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.item == nullptr) return nullptr;
      if (slot.id == id.raw) return slot.item;
    }
  }
  // Holds `item` (not null) for `id`, in place of what was held; true when nothing was.
  bool assign(NodeID id, ItemNode* item);
  // Holds `item` (not null) for `id` when nothing is held for it; true then.
  bool insert(NodeID id, ItemNode* item);
  // Drops what is held for `id` when it is `item`; true then, false (nothing dropped) when
  // nothing or another item is held.
  bool erase(NodeID id, const ItemNode* item);

 private:
  // An empty slot holds no item; every identifier, 0 included, can be held.
  struct Slot {
    uint64_t id = 0;
    ItemNode* item = nullptr;
  };
  [[nodiscard]] std::size_t home(NodeID id) const {
    return static_cast<std::size_t>((id.raw * 0x9E3779B97F4A7C15ULL) >> shift_);
  }
  // The slot holding `id`, else the empty slot where it would go; the table is not empty.
  [[nodiscard]] std::size_t slotOf(NodeID id) const;
  // Grows the table, when needed, so that one more item keeps the load at most 3/4.
  void makeRoomForOne();
  void rehash(std::size_t capacity);

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t size_ = 0;
};

}  // namespace kestrow::document
