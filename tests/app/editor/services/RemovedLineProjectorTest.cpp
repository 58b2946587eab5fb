#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/RemovedLineProjector.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/RecordingBridge.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

std::shared_ptr<document::DocumentNode> build(const std::u16string& text) {
  return std::shared_ptr<document::DocumentNode>(document::testing::build(text).release());
}

void markRemoved(document::DocumentNode& document, std::vector<int64_t> lines0) {
  document.forEachItem([&](document::ItemNode& item) {
    if (std::find(lines0.begin(), lines0.end(), item.range().start.line) != lines0.end()) {
      item.setIsRemoved(true);
    }
  });
}

class RemovedLineProjectorTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock mainThread;
  std::shared_ptr<testing::RecordingBridge> bridge = std::make_shared<testing::RecordingBridge>();
};

TEST_F(RemovedLineProjectorTest, sendsRemovedLinesAscendingAndOnlyWhenTheyChange) {
  RemovedLineProjector projector(bridge);
  const auto plain = build(u"a\nb");
  projector.update(*plain);
  projector.update(*plain);
  EXPECT_EQ(bridge->removedLines, (std::vector<std::vector<int64_t>>{{}}))
      << "the first update sends an empty list, later equal ones nothing";

  const auto withBlock = build(u"x\n++\n+ one\n+ two\n++\ny");
  markRemoved(*withBlock, {5, 3, 0});
  projector.update(*withBlock);
  EXPECT_EQ(bridge->removedLines.back(), (std::vector<int64_t>{1, 4, 6}))
      << "an item inside a block is reported with its own line";

  const std::vector<int64_t> gathered{5, 3, 0};
  projector.update(*plain, &gathered);
  EXPECT_EQ(bridge->removedLines.size(), 2u) << "the caller's lines are the same list";
  const std::vector<int64_t> none;
  projector.update(*withBlock, &none);
  EXPECT_EQ(bridge->removedLines.back(), std::vector<int64_t>{});
  EXPECT_EQ(projector.updateCount(), 5);
  EXPECT_EQ(projector.dispatchCount(), 3);
}

}  // namespace
}  // namespace kestrow::editor
