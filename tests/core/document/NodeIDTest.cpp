/*
 * Checks the small value types that name and locate nodes: an allocator that counts upwards,
 * identifiers that go to JSON and back, and positions and ranges compared by value. The last test
 * puts a table of lines to one section index and to an empty one. The tests share no state.
 */
#include <gtest/gtest.h>

#include "core/document/NodeID.h"
#include "core/document/SectionIndex.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::document {
namespace {

TEST(NodeIDAllocator, copiesGoOnIndependentlyFromTheSameValue) {
  NodeIDAllocator allocator(1);
  EXPECT_EQ(allocator.allocate(), NodeID{1});
  EXPECT_EQ(allocator.allocate(), NodeID{2});
  // Both counters stand at 3 here. The calls below interleave, so a counter shared by the two
  // would give 4 at the second of them.
  NodeIDAllocator copy = allocator.copy();

  EXPECT_EQ(copy.allocate(), NodeID{3});
  EXPECT_EQ(allocator.allocate(), NodeID{3});
  EXPECT_EQ(copy.allocate(), NodeID{4});
}

TEST(NodeIDAllocator, wrapsAroundAtTheEndOfTheRange) {
  NodeIDAllocator allocator(UINT64_MAX);
  EXPECT_EQ(allocator.allocate().raw, UINT64_MAX);
  EXPECT_EQ(allocator.allocate().raw, 0u);
}

TEST(NodeID, hasATextFormAndAnObjectCodedForm) {
  const NodeID id{42};
  EXPECT_EQ(toString(id), "NodeID(42)");
  EXPECT_EQ(kf::writeJson(toJson(id)), R"({"raw":42})");
  const auto decoded = kf::JsonDecode<NodeID>::decode(toJson(id), "");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, id);
  // Decoding gives nothing for a negative number, which the unsigned `raw` can't hold, or for an
  // object without the "raw" key.
  EXPECT_FALSE(kf::JsonDecode<NodeID>::decode(kf::JsonObject{{"raw", -1}}, ""));
  EXPECT_FALSE(kf::JsonDecode<NodeID>::decode(kf::JsonObject{{"id", 1}}, ""));
}

TEST(SourcePosition, ordersByLineThenColumn) {
  EXPECT_LT((SourcePosition{2, 5}), (SourcePosition{3, 0}));
  EXPECT_LT((SourcePosition{3, 0}), (SourcePosition{3, 1}));
  EXPECT_LE((SourcePosition{3, 1}), (SourcePosition{3, 1}));
  EXPECT_GT((SourcePosition{4, 0}), (SourcePosition{3, 9}));
}

TEST(SourceRange, wholeLineSpansToTheNextLine) {
  EXPECT_EQ(SourceRange::wholeLine(7), (SourceRange{{7, 0}, {8, 0}}));
  // Equal ranges have to hash equally, or a hashed container would miss one of them.
  EXPECT_EQ(std::hash<SourceRange>{}(SourceRange::wholeLine(7)),
            std::hash<SourceRange>{}(SourceRange{{7, 0}, {8, 0}}));
  EXPECT_EQ(SourceRange::onLine(3, 1, 4), (SourceRange{{3, 1}, {3, 4}}));
}

TEST(SectionIndex, findsTheHeadingThatGovernsALine) {
  using Kind = SectionIndex::Entry::Kind;
  const SectionIndex index{{
      {.line = 2, .kind = Kind::heading, .nodeID = NodeID{1}, .text = u"Intro"},
      {.line = 10, .kind = Kind::sectionBreak, .nodeID = NodeID{2}},
      {.line = 15, .kind = Kind::heading, .nodeID = NodeID{3}},
  }};
  struct Case {
    int64_t line;
    std::optional<SectionIndex::GoverningHeading> expected;
  };
  const std::vector<Case> cases{
      {.line = 0, .expected = std::nullopt},
      {.line = 1, .expected = std::nullopt},
      {.line = 2, .expected = SectionIndex::GoverningHeading{u"Intro", 2}},
      {.line = 9, .expected = SectionIndex::GoverningHeading{u"Intro", 2}},
      {.line = 10, .expected = std::nullopt},
      {.line = 14, .expected = std::nullopt},
      {.line = 15, .expected = SectionIndex::GoverningHeading{u"", 15}},
      {.line = 400, .expected = SectionIndex::GoverningHeading{u"", 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(index.governingHeading(c.line), c.expected);
    EXPECT_EQ(SectionIndex{}.governingHeading(c.line), std::nullopt);
  }
}

}  // namespace
}  // namespace kestrow::document
