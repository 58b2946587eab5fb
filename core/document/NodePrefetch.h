#pragma once

#include <cstddef>
#include <vector>

#include "core/document/BlockNode.h"
#include "core/document/Node.h"

namespace kestrow::document {

// For a walk over a document's top-level nodes in order, at node `k`: starts fetching the block
// `blocksAhead` nodes on (the block and the headers of its item list and group text), and the
// contents of the list and of the text of the block `itemsAhead` nodes on, whose headers the
// first fetch brought in some nodes earlier. A long note's blocks lie all over the heap and do
// not fit the caches; fetched ahead, their loads overlap instead of each waiting on memory.
// Only a hint: nothing is read or written.
inline void prefetchBlocksAhead(const std::vector<Node>& children, std::size_t k,
                                std::size_t blocksAhead, std::size_t itemsAhead) {
  if (k + blocksAhead < children.size()) {
    if (const BlockNode* next = children[k + blocksAhead].block()) {
      __builtin_prefetch(next);
      __builtin_prefetch(&next->innerItems());
      __builtin_prefetch(&next->groupId());
    }
  }
  if (k + itemsAhead < children.size()) {
    if (const BlockNode* next = children[k + itemsAhead].block()) {
      __builtin_prefetch(next->innerItems().data());
      __builtin_prefetch(next->groupId().data());
    }
  }
}

}  // namespace kestrow::document
