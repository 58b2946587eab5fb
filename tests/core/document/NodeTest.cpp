#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/Node.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::document {
namespace {

using testing::build;

enum class ChildKind { item, block };

// Each child reads back as its own kind only, and the shared pointers it gives hold the very
// object, counted: a copy of a Node is one more holder, and a Node alone keeps its object alive.
TEST(Node, readsBackItsItemOrBlockAndSharesItsCount) {
  auto document = build(u"# Notes\n+ first\n``\nlet x\n``\n+ after");
  const struct {
    ChildKind kind;
    int64_t startLine;
  } cases[] = {
      {ChildKind::item, 0}, {ChildKind::item, 1}, {ChildKind::block, 2}, {ChildKind::item, 5}};
  const std::vector<Node>& children = document->children();
  ASSERT_EQ(children.size(), std::size(cases));
  std::vector<Node> kept;
  std::vector<NodeID> keptIds;
  for (std::size_t at = 0; at < children.size(); ++at) {
    SCOPED_TRACE(at);
    const Node& node = children[at];
    EXPECT_EQ(node.startLine(), cases[at].startLine);
    if (cases[at].kind == ChildKind::item) {
      ASSERT_NE(node.item(), nullptr);
      EXPECT_EQ(node.block(), nullptr);
      EXPECT_EQ(node.sharedBlock(), nullptr);
      EXPECT_EQ(node.id(), node.item()->id());
      EXPECT_EQ(node.range(), node.item()->range());
      const ItemPtr item = node.sharedItem();
      EXPECT_EQ(item.get(), node.item());
      const long holders = item.use_count();
      {
        const Node copy = node;
        EXPECT_EQ(item.use_count(), holders + 1);
        EXPECT_EQ(copy, node);
        EXPECT_EQ(copy.item(), node.item());
      }
      EXPECT_EQ(item.use_count(), holders);
      // A Node made again from the item's pointer is the same Node.
      EXPECT_EQ(Node(item), node);
    } else {
      ASSERT_NE(node.block(), nullptr);
      EXPECT_EQ(node.item(), nullptr);
      EXPECT_EQ(node.sharedItem(), nullptr);
      EXPECT_EQ(node.id(), node.block()->id());
      EXPECT_EQ(node.range(), node.block()->range());
      const std::shared_ptr<BlockNode> block = node.sharedBlock();
      EXPECT_EQ(block.get(), node.block());
      const long holders = block.use_count();
      {
        const Node copy = node;
        EXPECT_EQ(block.use_count(), holders + 1);
        EXPECT_EQ(copy, node);
        EXPECT_EQ(copy.block(), node.block());
      }
      EXPECT_EQ(block.use_count(), holders);
      EXPECT_EQ(Node(block), node);
    }
    for (std::size_t other = 0; other < children.size(); ++other) {
      if (other != at) {
        EXPECT_FALSE(children[other] == node) << other;
      }
    }
    kept.push_back(node);
    keptIds.push_back(node.id());
  }

  // The kept Nodes alone hold the tree's objects once the tree is gone.
  document.reset();
  for (std::size_t at = 0; at < kept.size(); ++at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(kept[at].id(), keptIds[at]);
    EXPECT_EQ(kept[at].startLine(), cases[at].startLine);
  }
  ASSERT_NE(kept[2].block(), nullptr);
  ASSERT_EQ(kept[2].block()->innerItems().size(), 1u);
  EXPECT_EQ(kept[2].sharedBlock().use_count(), 2);
  EXPECT_EQ(kept[1].sharedItem().use_count(), 2);
}

// A Node made from a null pointer holds nothing of either kind, and the two kinds stay apart.
TEST(Node, madeFromANullPointerHoldsNothing) {
  const Node item{ItemPtr()};
  const Node block{std::shared_ptr<BlockNode>()};
  for (const Node* node : {&item, &block}) {
    EXPECT_EQ(node->item(), nullptr);
    EXPECT_EQ(node->block(), nullptr);
    EXPECT_EQ(node->sharedItem(), nullptr);
    EXPECT_EQ(node->sharedBlock(), nullptr);
  }
  EXPECT_FALSE(item == block);
}

}  // namespace
}  // namespace kestrow::document
