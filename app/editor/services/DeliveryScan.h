#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::editor {

// What the services decorating the page need to know of a synced document's items, gathered in
// one pass: media items, whether there is a find item, the lines holding only the find prefix,
// and the lines of items that directives removed. Lists keep the order of the visits; lines
// count from 0.
struct DeliveryScan {
  kf::Text findPrefix;
  bool containsFindItem = false;
  std::vector<int64_t> bareFindPrefixLines;
  std::vector<int64_t> removedLines;
  std::vector<document::ItemNode*> topLevelMediaItems;
  std::vector<document::ItemNode*> mediaItems;

  void visit(document::ItemNode& item);

  [[nodiscard]] static DeliveryScan scan(std::span<document::ItemNode* const> items,
                                         kf::TextView findPrefix);
};

}  // namespace kestrow::editor
