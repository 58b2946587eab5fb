/*
 * Checks that a ChunkItems behaves like a vector of shared nodes and neither leaks nor loses a
 * reference. The means is use_count: the source vector holds each node once, each live list adds
 * one, and the count must fall back when a list is overwritten or destroyed. Lengths are chosen
 * around one node, which is kept in place, so the tests cross between that form and the longer
 * one.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "RenderedTestItems.h"
#include "app/rendered/ChunkItems.h"

namespace kestrow::rendered {
namespace {

using test::makeItem;

std::vector<ItemNodePtr> madeNodes(int64_t count, int64_t firstLine) {
  std::vector<ItemNodePtr> made;
  for (int64_t i = 0; i < count; ++i) made.push_back(makeItem({.line = firstLine + i}));
  return made;
}

std::vector<int64_t> heldLines(const ChunkItems& items) {
  std::vector<int64_t> lines;
  for (const ItemNodePtr& item : items) lines.push_back(item->range().start.line);
  return lines;
}

std::vector<int64_t> heldLines(const std::vector<ItemNodePtr>& items) {
  std::vector<int64_t> lines;
  for (const ItemNodePtr& item : items) lines.push_back(item->range().start.line);
  return lines;
}

// Each node is held once by `source` and once by every live list of it.
void expectHeldBy(const std::vector<ItemNodePtr>& source, long holders) {
  for (const ItemNodePtr& node : source) EXPECT_EQ(node.use_count(), holders);
}

TEST(ChunkItems, holdsItsNodesInOrderThroughCopiesMovesAndAssignments) {
  // Sizes around the one kept in place, each way round.
  const std::vector<int64_t> sizes = {0, 1, 2, 3};
  for (const int64_t from : sizes) {
    for (const int64_t to : sizes) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to);
      const std::vector<ItemNodePtr> a = madeNodes(from, 0);
      const std::vector<ItemNodePtr> b = madeNodes(to, 100);
      {
        ChunkItems first(a);
        ChunkItems second(b);
        EXPECT_EQ(first.size(), a.size());
        EXPECT_EQ(first.empty(), a.empty());
        EXPECT_EQ(heldLines(first), heldLines(a));
        // Two holders: `a` and `first`.
        expectHeldBy(a, 2);

        ChunkItems copy = first;
        expectHeldBy(a, 3);
        EXPECT_EQ(copy, first);

        second = copy;  // copy over another length
        EXPECT_EQ(heldLines(second), heldLines(a));
        // The holders are now `a`, `first`, `copy` and `second`. The nodes of `b` that `second`
        // held are released, which leaves `b` alone with them.
        expectHeldBy(a, 4);
        expectHeldBy(b, 1);

        ChunkItems moved = std::move(copy);
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved list is empty
        EXPECT_EQ(heldLines(moved), heldLines(a));
        // A move adds no holder: `moved` takes the place of `copy`, so the count stays at 4.
        expectHeldBy(a, 4);

        ChunkItems other(b);
        other = std::move(moved);
        EXPECT_EQ(heldLines(other), heldLines(a));
        expectHeldBy(b, 1);
        expectHeldBy(a, 4);

        // Assigning a list to itself keeps it.
        ChunkItems& self = other;
        other = self;
        EXPECT_EQ(heldLines(other), heldLines(a));
        expectHeldBy(a, 4);

        const std::vector<ItemNodePtr> back = other;
        EXPECT_EQ(heldLines(back), heldLines(a));
        expectHeldBy(a, 5);
      }
      // The lists and `back` ended with the inner block, so a count above 1 here would be a leaked
      // reference.
      expectHeldBy(a, 1);
      expectHeldBy(b, 1);
    }
  }
}

TEST(ChunkItems, takesAVectorsNodesOverAndReadsLikeIt) {
  for (const int64_t count : {1, 2, 5}) {
    SCOPED_TRACE(count);
    const std::vector<ItemNodePtr> source = madeNodes(count, 10);
    std::vector<ItemNodePtr> given = source;
    const ChunkItems items(std::move(given));
    // For a single node, moving the pointer out would leave one null element in the vector, so the
    // constructor has to empty it as well.
    EXPECT_TRUE(given.empty());
    // Still `source` and one other holder: the references were taken over from `given`, not added
    // to.
    expectHeldBy(source, 2);
    EXPECT_EQ(items.front(), source.front());
    EXPECT_EQ(items.back(), source.back());
    EXPECT_EQ(items[static_cast<size_t>(count - 1)], source.back());
    std::vector<ItemNodePtr> reversed(items.rbegin(), items.rend());
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, source);
  }
}

TEST(ChunkItems, growsItemByItemToTheListOfTheSameNodes) {
  const std::vector<ItemNodePtr> source = madeNodes(4, 0);
  ChunkItems grown;
  for (size_t i = 0; i < source.size(); ++i) {
    grown.push_back(source[i]);
    // Each step is compared with a list built at once from the first i + 1 nodes, including the
    // step from one node to two, where the list outgrows its place.
    EXPECT_EQ(grown, ChunkItems(std::vector<ItemNodePtr>(source.begin(), source.begin() + i + 1)));
  }
  expectHeldBy(source, 2);
}

TEST(ChunkItems, equalWhenTheyHoldTheSameNodesInTheSameOrder) {
  const std::vector<ItemNodePtr> one = madeNodes(2, 0);
  // Another node of the same words and line is another item.
  const std::vector<ItemNodePtr> twin = madeNodes(2, 0);
  struct Case {
    const char* name;
    ChunkItems a;
    ChunkItems b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"both empty", {}, {}, true},
      {"same one node", {one[0]}, {one[0]}, true},
      {"same nodes", {one[0], one[1]}, {one[0], one[1]}, true},
      {"other order", {one[0], one[1]}, {one[1], one[0]}, false},
      {"equal words, other node", {one[0]}, {twin[0]}, false},
      {"a prefix", {one[0]}, {one[0], one[1]}, false},
      {"empty and one", {}, {one[0]}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Asked both ways round, so a comparison that stops at the end of the shorter left side would
    // fail on the prefix cases.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(ChunkItems, anItemSwappedInPlaceIsHeldInsteadOfTheOld) {
  for (const int64_t count : {1, 3}) {
    SCOPED_TRACE(count);
    const std::vector<ItemNodePtr> source = madeNodes(count, 0);
    const ItemNodePtr replacement = makeItem({.line = 50});
    ChunkItems items(source);
    // Iterating by non-const reference gives access to the held pointers themselves, so the
    // assignment must release the old node and retain the new one.
    for (ItemNodePtr& item : items) {
      if (item == source.back()) item = replacement;
    }
    EXPECT_EQ(items.back(), replacement);
    // Only `source` still holds the old node, while the new one is held by `replacement` and the
    // list.
    EXPECT_EQ(source.back().use_count(), 1);
    EXPECT_EQ(replacement.use_count(), 2);
  }
}

}  // namespace
}  // namespace kestrow::rendered
