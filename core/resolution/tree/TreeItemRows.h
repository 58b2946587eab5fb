#pragma once

#include <cstdint>
#include <vector>

#include "core/document/NodeID.h"

namespace kestrow::document {
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::resolution {

// An item as the extraction of a full resolve read it: the node, borrowed from the tree, and
// its id, so that the apply can tell whether the result names the item without reading it.
struct TreeItemRow {
  document::ItemNode* item = nullptr;
  document::NodeID id;
};

// Every item of a tree in the order `DocumentNode::forEachItem` visits them, read at tree
// revision `revision`, and which of them held a status: what an apply must look at besides the
// items its result names. Main thread. It describes the tree only while the tree stays at that
// revision and nothing but the apply writes a status into its items: a resolve that reads the
// tree, runs and applies in one go.
struct TreeItemRows {
  std::vector<TreeItemRow> rows;
  // Ascending positions in `rows` of the items with a status flag set or a stamping line.
  std::vector<uint32_t> statusHolders;
  uint64_t revision = 0;

  // Adds `item` as the next row.
  void add(document::ItemNode& item);
};

}  // namespace kestrow::resolution
