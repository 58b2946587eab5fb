/*
 * Checks how identifiers carry over from one tree of a note to the next. `build` with an old tree
 * gives lines that match an old line its identifier, and the others draw new ones from a counter
 * that goes on from the old tree's. The later tests also call the matcher's own steps directly:
 * assignment, normalizing and edit distance.
 */
#include <gtest/gtest.h>

#include "core/document/NodeIdentityMatcher.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::document {
namespace {

using testing::build;

// The identifier of the node (item, or block by its opener) on each line, 0 for none.
std::vector<uint64_t> idsByLine(const DocumentNode& document, int64_t lineCount) {
  // Lines that no node starts on keep 0, such as the closing fence of a block. `lineCount` must be
  // greater than every start line, as the indexing below is unchecked.
  std::vector<uint64_t> ids(static_cast<std::size_t>(lineCount), 0);
  for (const Node& node : document.children()) {
    ids[static_cast<std::size_t>(node.startLine())] = node.id().raw;
    if (const BlockNode* block = node.block()) {
      for (const auto& inner : block->innerItems()) {
        ids[static_cast<std::size_t>(inner->range().start.line)] = inner->id().raw;
      }
    }
  }
  return ids;
}

TEST(NodeIdentityMatcher, keepsIdentifiersAcrossEdits) {
  const kf::Text longTask = u"+ write the quarterly report for the team";
  struct Case {
    const char* name;
    kf::Text before;
    kf::Text after;
    std::vector<uint64_t> ids;  // by line of `after`; 0 for a line without a node
  };
  // The old tree numbers its nodes from 1 in line order, so an expected number above the old count
  // marks a new node. In the insertion case the old lines hold 1 to 4 and "new" gets 5. A changed
  // word in a long line keeps its identifier, but one changed letter in "abc" doesn't: "abd" gets
  // 3.
  const std::vector<Case> cases{
      {.name = "unchanged",
       .before = u"+ a\n``\nx\n``",
       .after = u"+ a\n``\nx\n``",
       .ids = {1, 2, 3, 0}},
      {.name = "inserted in the middle",
       .before = u"+ a\n+ b\n+ c\n+ d",
       .after = u"+ a\n+ b\n+ new\n+ c\n+ d",
       .ids = {1, 2, 5, 3, 4}},
      {.name = "one word in forty characters",
       .before = longTask + u"\n+ x",
       .after = u"+ write the yearly report for the team\n+ x",
       .ids = {1, 2}},
      {.name = "swapped lines",
       .before = u"+ xylophone\n+ yodel",
       .after = u"+ yodel\n+ xylophone",
       .ids = {2, 1}},
      {.name = "short line retyped",
       .before = u"+ abc\n+ z",
       .after = u"+ abd\n+ z",
       .ids = {3, 2}},
      {.name = "only the indentation",
       .before = u"* some item\n+ z",
       .after = u"  * some item\n+ z",
       .ids = {1, 2}},
      {.name = "inner spacing", .before = u"+ a  b\t c", .after = u"+ a b c", .ids = {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = build(c.before);
    const auto after = build(c.after, before.get());
    EXPECT_EQ(idsByLine(*after, std::ssize(c.ids)), c.ids);
  }
}

TEST(NodeIdentityMatcher, allocatesOnlyForNewItems) {
  const auto before = build(u"+ a\n+ b");
  const auto same = build(u"+ a\n+ b", before.get());
  // `next()` reads the counter without moving it, so equal values mean the unchanged note drew no
  // identifier.
  EXPECT_EQ(same->allocator().next(), before->allocator().next());
  NodeIDAllocator allocator(9);
  EXPECT_TRUE(NodeIdentityMatcher::assign(*before, {}, allocator).empty());
  EXPECT_EQ(allocator.next(), 9u);
  const auto fresh = NodeIdentityMatcher::freshAssignments(2, allocator);
  EXPECT_EQ(fresh, (std::vector<NodeIdentityMatcher::Assignment>{
                       {NodeIdentityMatcher::Assignment::Kind::fresh, NodeID{9}},
                       {NodeIdentityMatcher::Assignment::Kind::fresh, NodeID{10}}}));
}

TEST(NodeIdentityMatcher, alignsLongNotesInABand) {
  // 400 × 400 lines exceed the plain table: the banded alignment keeps every old line.
  kf::Text before;
  for (int k = 0; k < 400; ++k) before += u"+ item " + kf::toUtf16(std::to_string(k)) + u"\n";
  kf::Text after = u"+ first\n" + before;
  // The search hits item 200 itself, as no earlier line contains that text. Item k has identifier
  // k + 1, so after the insertion index 201 is the new line and index 202 is item 200 with
  // identifier 201. The two new lines draw 401 and 402 in text order.
  after.insert(after.find(u"+ item 200"), u"+ inserted\n");
  const auto old = build(before);
  const auto next = build(after, old.get());
  const auto items = next->flattenedItems();
  ASSERT_EQ(items.size(), 402u);
  EXPECT_EQ(items[0]->id().raw, 401u);
  EXPECT_EQ(items[1]->id().raw, 1u);
  EXPECT_EQ(items[201]->id().raw, 402u);
  EXPECT_EQ(items[202]->id().raw, 201u);
  EXPECT_EQ(items[401]->id().raw, 400u);

  // Far apart old and new texts give up the alignment and pair by key alone.
  kf::Text reversed;
  for (int k = 399; k >= 0; --k) reversed += u"+ item " + kf::toUtf16(std::to_string(k)) + u"\n";
  const auto flipped = build(reversed, old.get());
  EXPECT_EQ(flipped->flattenedItems()[0]->id().raw, 400u);
  // An unmoved counter shows that no reversed line was taken for a new one.
  EXPECT_EQ(flipped->allocator().next(), old->allocator().next());
}

TEST(NodeIdentityMatcher, normalizesAndMeasuresText) {
  // Ends are trimmed and each inner run of white space becomes one space, the line separator and
  // the no-break space included.
  EXPECT_EQ(NodeIdentityMatcher::normalize(u"  a \t b\u2028c\u00a0 "), u"a b c");
  struct Case {
    kf::TextView a;
    kf::TextView b;
    int64_t limit;
    int64_t distance;
  };
  // A distance above the limit comes back as limit + 1: "abc" and "abcdefgh" are 5 apart, but
  // limit 2 gives 3. A result is therefore exact only up to the limit. The two emoji share their
  // first UTF-16 unit, so they differ by 1 whether units or code points are counted.
  const std::vector<Case> cases{{u"kitten", u"sitting", 5, 3}, {u"", u"abc", 5, 3},
                                {u"abc", u"abcdefgh", 2, 3},   {u"abcdef", u"uvwxyz", 2, 3},
                                {u"e\u0301te", u"ete", 3, 1},  {u"🎉a", u"🎊a", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.a) + " / " + kf::toUtf8(c.b));
    EXPECT_EQ(NodeIdentityMatcher::boundedEditDistance(c.a, c.b, c.limit), c.distance);
  }
}

}  // namespace
}  // namespace kestrow::document
