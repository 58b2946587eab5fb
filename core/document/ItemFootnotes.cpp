/*
 * Walks the items in the order given, feeds their stored sentinels and definition lines to one
 * FootnoteTally, and takes the pairs from it at the end.
 */
#include "core/document/ItemFootnotes.h"

#include "core/document/DocumentNode.h"

namespace kestrow::document::FootnotePairing {

std::vector<search::FootnotePair> pairsOnly(const std::vector<ItemNode*>& items) {
  search::FootnoteTally tally;
  for (const ItemNode* item : items) {
    if (item->isExcludedFromFootnotes()) continue;
    const search::FootnoteRole role = search::footnoteRoleOf(item->type());
    if (role != search::FootnoteRole::sentinelFree) {
      tally.addSentinels(item->lineNumber(), item->contentSentinels());
    }
    // A definition can add sentinels as well, hence a second test rather than an else.
    if (role == search::FootnoteRole::definition) {
      tally.addDefinition(item->lineNumber(), item->blockGroupId(), item->isInBlock());
    }
  }
  return tally.pairs();
}

std::vector<search::FootnotePair> pairsOnly(const DocumentNode& document) {
  return pairsOnly(document.flattenedItems());
}

}  // namespace kestrow::document::FootnotePairing
