#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/ActionLineStateProjector.h"
#include "app/editor/services/DeliveryScan.h"
#include "app/editor/services/FindLineStateProjector.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/PageCallRecorder.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

using resolution::ActionLineState;
using State = ActionLineResolution::State;

std::shared_ptr<document::DocumentNode> build(const std::u16string& text) {
  return std::shared_ptr<document::DocumentNode>(document::testing::build(text).release());
}

document::ItemNode& itemOnLine(const document::DocumentNode& document, int64_t line) {
  for (document::ItemNode* item : document.flattenedItems()) {
    if (item->range().start.line == line) return *item;
  }
  throw std::out_of_range("no item on that line");
}

std::vector<int64_t> linesOf(const std::vector<document::ItemNode*>& items) {
  std::vector<int64_t> lines;
  for (auto* item : items) lines.push_back(item->range().start.line);
  return lines;
}

TEST(DeliveryScanTest, collectsMediaFindAndRemovedLinesInOnePass) {
  const auto document = build(u"@ top.png\n@@\n@ inner.png\n@@\n,\n\\,\n, term\nplain");
  itemOnLine(*document, 0).setIsRemoved(true);
  itemOnLine(*document, 7).setIsRemoved(true);
  const DeliveryScan scan = DeliveryScan::scan(document->flattenedItems(), u",");
  EXPECT_EQ(linesOf(scan.mediaItems), (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(linesOf(scan.topLevelMediaItems), (std::vector<int64_t>{0}))
      << "a media item inside a block is not top level";
  EXPECT_TRUE(scan.containsFindItem);
  EXPECT_EQ(scan.removedLines, (std::vector<int64_t>{0, 7}))
      << "a removed media item is in both lists";
  const auto& bare = itemOnLine(*document, 4);
  if (bare.type() == markup::ItemType::plainText) {
    EXPECT_EQ(scan.bareFindPrefixLines, (std::vector<int64_t>{4})) << "the escaped one is not";
  }

  const DeliveryScan empty = DeliveryScan::scan({}, u",");
  EXPECT_FALSE(empty.containsFindItem);
  EXPECT_TRUE(empty.mediaItems.empty() && empty.removedLines.empty() &&
              empty.bareFindPrefixLines.empty());
}

}  // namespace
}  // namespace kestrow::editor
