#include "app/editor/services/DeliveryScan.h"

#include "core/document/ItemNode.h"

namespace kestrow::editor {

using markup::ItemType;

void DeliveryScan::visit(document::ItemNode& item) {
  const ItemType type = item.type();
  if (type == ItemType::media) {
    mediaItems.push_back(&item);
    if (!item.parentBlockId()) topLevelMediaItems.push_back(&item);
  }
  if (type == ItemType::find) containsFindItem = true;
  if (type == ItemType::plainText && !item.isEscaped() && item.contentRawText() == findPrefix) {
    bareFindPrefixLines.push_back(item.range().start.line);
  }
  if (item.isRemoved()) removedLines.push_back(item.range().start.line);
}

DeliveryScan DeliveryScan::scan(std::span<document::ItemNode* const> items,
                                kf::TextView findPrefix) {
  DeliveryScan result;
  result.findPrefix = kf::Text(findPrefix);
  for (document::ItemNode* item : items) result.visit(*item);
  return result;
}

}  // namespace kestrow::editor
