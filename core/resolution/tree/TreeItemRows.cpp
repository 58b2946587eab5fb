#include "core/resolution/tree/TreeItemRows.h"

#include "core/document/ItemNode.h"

namespace kestrow::resolution {

TreeItemRow treeItemRow(document::ItemNode& item) {
  return {.item = &item,
          .id = item.id(),
          .heldStatus = item.isCompleted() || item.isRemoved() || item.isIgnored() ||
                        item.removedByLine() || item.completedByLine(),
          .hasReferences = !item.references().empty()};
}

}  // namespace kestrow::resolution
