#pragma once

#include <cstdint>
#include <memory>

#include "core/document/BlockNode.h"
#include "core/document/ItemNode.h"

namespace kestrow::document {

// A top-level node of a document: one item or one block. It holds the node object; copying a
// Node shares the object. Two Nodes are equal when they hold the same object.
//
// One shared pointer (16 bytes, where a variant of the two pointers takes 24): its stored
// pointer is the object's address with the lowest bit set for a block, made by the aliasing
// constructor so that the block's own count keeps it alive. An item keeps its count in itself
// (`SharedItem`): the pointer then has no owner, and the node holds the item's count. A long
// note keeps one Node a top-level line in each of its trees.
class Node {
 public:
  Node(ItemPtr item)  // NOLINT: a Node is either
      : held_(std::shared_ptr<void>(), item.letGo()) {}
  Node(std::shared_ptr<BlockNode> block)  // NOLINT
      : held_(holding(std::move(block))) {}
  Node(const Node& other) noexcept : held_(other.held_) { retainItem(); }
  Node(Node&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  Node& operator=(const Node& other) noexcept {
    Node(other).swap(*this);
    return *this;
  }
  Node& operator=(Node&& other) noexcept {
    Node(std::move(other)).swap(*this);
    return *this;
  }
  ~Node() {
    if (!isBlock()) ItemPtr::dropHold(item());
  }

  // Null for a block (or for a Node made from a null item).
  [[nodiscard]] ItemNode* item() const {
    return isBlock() ? nullptr : static_cast<ItemNode*>(held_.get());
  }
  // Null for an item (or for a Node made from a null block).
  [[nodiscard]] BlockNode* block() const {
    return isBlock() ? static_cast<BlockNode*>(untagged()) : nullptr;
  }
  // The item, sharing its count; null for a block.
  [[nodiscard]] ItemPtr sharedItem() const { return ItemPtr::share(item()); }
  // The block, sharing its count; null for an item.
  [[nodiscard]] std::shared_ptr<BlockNode> sharedBlock() const {
    return isBlock() ? std::shared_ptr<BlockNode>(held_, block()) : nullptr;
  }

  [[nodiscard]] NodeID id() const { return isBlock() ? block()->id() : item()->id(); }
  [[nodiscard]] SourceRange range() const { return isBlock() ? block()->range() : item()->range(); }
  [[nodiscard]] int64_t startLine() const { return range().start.line; }

  // By the object held and its kind, as the stored pointers carry both.
  friend bool operator==(const Node& a, const Node& b) { return a.held_ == b.held_; }

 private:
  static_assert(alignof(ItemNode) > 1 && alignof(BlockNode) > 1,
                "the lowest bit of a node's address is free for the kind");
  static constexpr std::uintptr_t blockBit = 1;

  static std::shared_ptr<void> holding(std::shared_ptr<BlockNode> block) {
    void* stored =
        reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(block.get()) | blockBit);
    return {std::move(block), stored};
  }
  void swap(Node& other) noexcept { held_.swap(other.held_); }
  void retainItem() const {
    if (!isBlock()) ItemPtr::addHold(item());
  }
  [[nodiscard]] bool isBlock() const {
    return (reinterpret_cast<std::uintptr_t>(held_.get()) & blockBit) != 0;
  }
  [[nodiscard]] void* untagged() const {
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(held_.get()) & ~blockBit);
  }

  // A block's count, or (no count) the item the node holds a count of.
  std::shared_ptr<void> held_;
};

static_assert(sizeof(Node) == sizeof(std::shared_ptr<void>), "a node is one shared pointer");

}  // namespace kestrow::document
