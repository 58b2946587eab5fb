/*
 * Records each visited item as a row and notes the positions of those already holding a status.
 */
#include "core/resolution/tree/TreeItemRows.h"

#include "core/document/ItemNode.h"

namespace kestrow::resolution {

void TreeItemRows::add(document::ItemNode& item) {
  if (item.isCompleted() || item.isRemoved() || item.isIgnored() || item.removedByLine() ||
      item.completedByLine()) {
    // Read before the push below, the size is this item's own position: 0 for the first.
    statusHolders.push_back(static_cast<uint32_t>(rows.size()));
  }
  rows.push_back({.item = &item, .id = item.id()});
}

}  // namespace kestrow::resolution
