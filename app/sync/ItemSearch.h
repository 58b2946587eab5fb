#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"

namespace kestrow::sync {

// The index of the item whose first line is `line`, in items ordered by first line (binary
// search); none when no item starts there. Main thread: reads the nodes.
template <class Pointer>
std::optional<std::size_t> itemIndexStartingAt(const std::vector<Pointer>& items, int64_t line) {
  const auto found = std::lower_bound(
      items.begin(), items.end(), line,
      [](const Pointer& item, int64_t wanted) { return item->range().start.line < wanted; });
  if (found == items.end() || (*found)->range().start.line != line) return std::nullopt;
  return static_cast<std::size_t>(found - items.begin());
}

struct LocatedItem {
  document::ItemPtr item;
  const document::BlockNode* block = nullptr;
};

// How many items `document` holds, inside blocks or not: the rows of its projection.
inline std::size_t itemCount(const document::DocumentNode& document) {
  std::size_t count = 0;
  for (const document::Node& node : document.children())
    count += node.item() != nullptr ? 1 : node.block()->innerItems().size();
  return count;
}

// The document's own item starting at `line` (top-level or inside a block, with its block), by
// bisection over the line-ordered children.
inline LocatedItem locateItem(const document::DocumentNode& document, int64_t line) {
  const std::vector<document::Node>& children = document.children();
  auto found = std::upper_bound(
      children.begin(), children.end(), line,
      [](int64_t wanted, const document::Node& node) { return wanted < node.startLine(); });
  if (found == children.begin()) return {};
  --found;
  if (const document::ItemNode* item = found->item()) {
    if (item->range().start.line == line) return {.item = found->sharedItem()};
    return {};
  }
  if (const document::BlockNode* block = found->block()) {
    if (const auto index = itemIndexStartingAt(block->innerItems(), line))
      return {.item = block->innerItems()[*index], .block = block};
  }
  return {};
}

// The document's items starting strictly between the two lines, in order, with their blocks:
// a walk over the children from the node holding the line after `after`.
inline std::vector<LocatedItem> itemsBetween(const document::DocumentNode& document, int64_t after,
                                             int64_t before) {
  std::vector<LocatedItem> items;
  const std::vector<document::Node>& children = document.children();
  // The node holding the line after `after` may start above it (a block edited inside).
  auto node = std::upper_bound(
      children.begin(), children.end(), after,
      [](int64_t wanted, const document::Node& child) { return wanted < child.startLine(); });
  if (node != children.begin()) --node;
  for (; node != children.end() && node->startLine() < before; ++node) {
    if (const document::ItemNode* item = node->item()) {
      const int64_t line = item->range().start.line;
      if (line > after && line < before) items.push_back(LocatedItem{.item = node->sharedItem()});
    } else if (const document::BlockNode* block = node->block()) {
      const auto& inner = block->innerItems();
      auto at = std::upper_bound(inner.begin(), inner.end(), after,
                                 [](int64_t wanted, const document::ItemPtr& i) {
                                   return wanted < i->range().start.line;
                                 });
      for (; at != inner.end() && (*at)->range().start.line < before; ++at)
        items.push_back(LocatedItem{.item = *at, .block = block});
    }
  }
  return items;
}

}  // namespace kestrow::sync
