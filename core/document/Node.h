#pragma once

#include <memory>
#include <variant>

#include "core/document/BlockNode.h"
#include "core/document/ItemNode.h"

namespace kestrow::document {

// A top-level node of a document: one item or one block. It holds the node object; copying a
// Node shares the object. Two Nodes are equal when they hold the same object.
class Node {
 public:
  Node(std::shared_ptr<ItemNode> item) : value_(std::move(item)) {}     // NOLINT: a Node is either
  Node(std::shared_ptr<BlockNode> block) : value_(std::move(block)) {}  // NOLINT

  [[nodiscard]] ItemNode* item() const {
    const auto* item = std::get_if<std::shared_ptr<ItemNode>>(&value_);
    return item != nullptr ? item->get() : nullptr;
  }
  [[nodiscard]] BlockNode* block() const {
    const auto* block = std::get_if<std::shared_ptr<BlockNode>>(&value_);
    return block != nullptr ? block->get() : nullptr;
  }
  [[nodiscard]] const std::shared_ptr<ItemNode>* itemPointer() const {
    return std::get_if<std::shared_ptr<ItemNode>>(&value_);
  }
  [[nodiscard]] const std::shared_ptr<BlockNode>* blockPointer() const {
    return std::get_if<std::shared_ptr<BlockNode>>(&value_);
  }

  [[nodiscard]] NodeID id() const { return item() != nullptr ? item()->id() : block()->id(); }
  [[nodiscard]] SourceRange range() const {
    return item() != nullptr ? item()->range() : block()->range();
  }
  [[nodiscard]] int64_t startLine() const { return range().start.line; }

  bool operator==(const Node&) const = default;

 private:
  std::variant<std::shared_ptr<ItemNode>, std::shared_ptr<BlockNode>> value_;
};

}  // namespace kestrow::document
