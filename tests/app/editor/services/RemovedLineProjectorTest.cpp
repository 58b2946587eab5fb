/*
 * Tests how the projector reports removed items to the page as one-based line numbers, and when it
 * can leave a message out. The zero-based lines come either from the document's items or from a
 * list the caller has gathered. A message goes out when the result differs from what the page
 * already holds, and that takes into account how an edit has moved the page's own lines.
 */
#include <algorithm>
#include <memory>
#include <optional>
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
  // No item of this document is removed, so without the given list the call would send an empty
  // one. The list is unsorted, which must not make it look like a change.
  projector.update(*plain, &gathered);
  EXPECT_EQ(bridge->removedLines.size(), 2u) << "the caller's lines are the same list";
  const std::vector<int64_t> none;
  // An empty list is not the same as null: it is taken as given, although three items of the
  // document are still marked removed.
  projector.update(*withBlock, &none);
  EXPECT_EQ(bridge->removedLines.back(), std::vector<int64_t>{});
  EXPECT_EQ(projector.updateCount(), 5);
  EXPECT_EQ(projector.dispatchCount(), 3);
}

TEST_F(RemovedLineProjectorTest, aListThePageMovedWithItsLinesIsNotSentAgain) {
  RemovedLineProjector projector(bridge);
  const auto document = build(u"a");
  // The page's starts, moved as it moves them; those on replaced lines land somewhere among the
  // new ones (here: on no line a list names).
  std::vector<int64_t> page;
  std::size_t messages = 0;
  const auto received = [&] {
    if (bridge->removedLines.size() > messages) page = bridge->removedLines.back();
    messages = bridge->removedLines.size();
  };
  const std::vector<int64_t> first{2, 5, 9};
  projector.update(*document, &first);
  received();
  struct Step {
    const char* name;
    std::vector<int64_t> lines0;
    std::optional<LineMove> moved;
    bool sent = false;
  };
  // One projector and one page run through all steps, so their order matters. The page starts with
  // 3, 6 and 10; the line inserted above moves them to 4, 7 and 11, which is what the first step's
  // list gives counted from one, so nothing is sent.
  const std::vector<Step> steps = {
      {.name = "a line inserted above", .lines0 = {3, 6, 10}, .moved = LineMove{0, 1, 1}},
      {.name = "a line edited in place", .lines0 = {3, 6, 10}, .moved = LineMove{}},
      {.name = "a line removed between", .lines0 = {3, 5, 9}, .moved = LineMove{4, 5, -1}},
      {.name = "a line inserted below all", .lines0 = {3, 5, 9}, .moved = LineMove{12, 13, 1}},
      {.name = "a removed line split",
       .lines0 = {3, 5, 10},
       .moved = LineMove{5, 6, 1},
       .sent = true},
      {.name = "another item removed", .lines0 = {0, 3, 5, 10}, .moved = LineMove{}, .sent = true},
      {.name = "lines moved in a way not told", .lines0 = {1, 4, 6, 11}, .sent = true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.moved) {
      for (int64_t& line : page) {
        const std::optional<int64_t> moved = movedLine(*step.moved, line - 1);
        // A line for which movedLine gives no new place becomes -1, which no list names. In the
        // split step the page holds 4, -1 and 11 before the update, so the full list 4, 6, 11 has
        // to be sent.
        line = moved ? *moved + 1 : -1;
      }
    }
    const int64_t sentBefore = projector.dispatchCount();
    projector.update(*document, &step.lines0, step.moved);
    received();
    EXPECT_EQ(projector.dispatchCount() - sentBefore, step.sent ? 1 : 0);
    std::vector<int64_t> expected;
    for (const int64_t line : step.lines0) expected.push_back(line + 1);
    EXPECT_EQ(page, expected) << "the page holds what a full list says";
  }
}

}  // namespace
}  // namespace kestrow::editor
