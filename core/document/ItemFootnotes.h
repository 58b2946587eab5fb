#pragma once

#include <vector>

#include "core/search/FootnotePairing.h"

namespace kestrow::document {

class DocumentNode;
class ItemNode;

// Footnote pairing over a live tree. It reads the sentinels the builder stored in each item's
// content instead of scanning the text again; removed and ignored items take no part, and the
// definition items of one block group count once. Main thread only, like the nodes.
namespace FootnotePairing {

// The items in document order.
std::vector<search::FootnotePair> pairsOnly(const std::vector<ItemNode*>& items);
std::vector<search::FootnotePair> pairsOnly(const DocumentNode& document);

}  // namespace FootnotePairing

}  // namespace kestrow::document
