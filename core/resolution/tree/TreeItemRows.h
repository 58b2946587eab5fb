#pragma once

#include <cstdint>
#include <vector>

#include "core/document/NodeID.h"

namespace kestrow::document {
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::resolution {

// An item as the extraction of a full resolve read it: the node (borrowed from the tree), its
// id, and what it held of what the apply writes, so that the apply can pass over an item the
// result leaves as it is without reading the node again.
struct TreeItemRow {
  document::ItemNode* item = nullptr;
  document::NodeID id;
  // A status flag set or a stamping line present.
  bool heldStatus = false;
  // Any reference at all: without one no verdict can be written into the item.
  bool hasReferences = false;
};

// Every item of a tree in the order `DocumentNode::forEachItem` visits them, read at tree
// revision `revision`. Main thread. It describes the tree only while the tree stays at that
// revision and nothing but the apply writes a status or a reference into its items: a resolve
// that reads the tree, runs and applies in one go.
struct TreeItemRows {
  std::vector<TreeItemRow> rows;
  uint64_t revision = 0;
};

// The row of `item` as it is now.
[[nodiscard]] TreeItemRow treeItemRow(document::ItemNode& item);

}  // namespace kestrow::resolution
