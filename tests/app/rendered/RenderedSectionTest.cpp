#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "RenderedTestItems.h"
#include "app/rendered/Chunks.h"
#include "app/rendered/RenderedSection.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using markup::TableFormat;
using test::makeItem;

std::vector<ChunkValue> numberedChunks(std::vector<int64_t> indents) {
  std::vector<ItemNodePtr> items;
  int64_t line = 1;
  for (const int64_t indent : indents) {
    items.push_back(makeItem({.type = ItemType::numbered, .line = line++, .indent = indent}));
  }
  return makeChunks(items, TableFormat::kestrow);
}

TEST(CategoryGroup, keepsItsRunIndexAndSourcePositionAsGiven) {
  const std::vector<std::optional<int64_t>> values = {std::nullopt, 0, 1, 50000,
                                                      std::numeric_limits<int32_t>::max()};
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Each run index beside a different position, so that neither reads the other's half.
    const auto runIndex = values[i];
    const auto position = values[values.size() - 1 - i];
    SCOPED_TRACE(::testing::Message() << "run index " << runIndex.value_or(-1) << ", position "
                                      << position.value_or(-1));
    CategoryGroup group({.id = u"g", .runIndex = runIndex, .sourcePosition = position});
    EXPECT_EQ(group.runIndex(), runIndex);
    EXPECT_EQ(group.sourcePosition(), position);

    int runIndexNotices = 0;
    int positionNotices = 0;
    group.runIndexChanged().connect([&] { ++runIndexNotices; });
    group.sourcePositionChanged().connect([&] { ++positionNotices; });
    group.setRunIndex(runIndex);
    group.setSourcePosition(position);
    EXPECT_EQ(runIndexNotices, 0) << "an equal value is no change";
    EXPECT_EQ(positionNotices, 0);

    const auto otherRunIndex = values[(i + 1) % values.size()];
    const auto otherPosition = values[(values.size() - i) % values.size()];
    group.setRunIndex(otherRunIndex);
    group.setSourcePosition(otherPosition);
    EXPECT_EQ(group.runIndex(), otherRunIndex);
    EXPECT_EQ(group.sourcePosition(), otherPosition);
    EXPECT_EQ(runIndexNotices, 1);
    EXPECT_EQ(positionNotices, 1);
  }
}

TEST(CategoryGroup, numberingIsRecountedWhenTheChunksChangeAndNoticesStillReachLaterObservers) {
  const auto flat = numberedChunks({0, 0, 0});
  const auto nested = numberedChunks({0, 1, 1, 0});
  CategoryGroup group({.id = u"g", .type = ItemType::numbered});
  group.setChunkNodes(flat);
  // Read before anyone observes the group.
  EXPECT_EQ(group.numbering(), computeNumbering(flat));

  int notices = 0;
  group.numberingChanged().connect([&] { ++notices; });
  group.setChunkNodes(nested);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(group.numbering(), computeNumbering(nested));
  EXPECT_NE(group.numbering(), computeNumbering(flat));

  group.setChunkNodes(nested);
  EXPECT_EQ(notices, 1) << "equal chunks are no change";
  EXPECT_EQ(group.numbering(), computeNumbering(nested));
}

// Ids of the items, in the order they are read.
std::vector<uint64_t> idsOf(const GroupNodes& nodes) {
  std::vector<uint64_t> ids;
  for (const ItemNodePtr& node : nodes) ids.push_back(node->id().raw);
  return ids;
}

TEST(CategoryGroup, readsItsItemsInOrderFromItsChunks) {
  const auto loose = [](int64_t line, kf::Text text = u"x") {
    return makeItem({.line = line, .text = std::move(text)});
  };
  const auto code = [](int64_t line) {
    return makeItem({.type = ItemType::code, .line = line, .group = u"c"});
  };
  struct Case {
    const char* name;
    std::vector<ItemNodePtr> items;
  };
  const Case cases[] = {
      {"no items", {}},
      {"one loose item", {loose(0)}},
      {"a block between loose items", {loose(0), code(1), code(2), code(3), loose(4)}},
      {"a block alone", {code(0), code(1)}},
      // A link preview chunk after each of them holds no items.
      {"previews between items",
       {loose(0, u"https://a.example"), loose(1, u"https://b.example"), loose(2)}},
      {"a preview last", {code(0), loose(1, u"https://a.example")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint64_t> wanted;
    for (const ItemNodePtr& item : c.items) wanted.push_back(item->id().raw);
    const CategoryGroup group(
        {.id = u"g", .chunkNodes = makeChunks(c.items, TableFormat::kestrow)});
    const GroupNodes nodes = group.nodes();
    EXPECT_EQ(idsOf(nodes), wanted);
    EXPECT_EQ(nodes.size(), c.items.size());
    EXPECT_EQ(nodes.empty(), c.items.empty());
    EXPECT_EQ(nodes.copy(), c.items);
    if (!c.items.empty()) {
      EXPECT_EQ(nodes.front(), c.items.front());
    }
  }
}

TEST(CategoryGroup, announcesItsItemsOnlyWhenTheChunksHoldOtherItems) {
  const std::vector<ItemNodePtr> items = {makeItem({.line = 0, .text = u"https://a.example"}),
                                          makeItem({.line = 1})};
  const std::vector<ChunkValue> chunks = makeChunks(items, TableFormat::kestrow);
  ASSERT_EQ(chunks.size(), 3u);
  std::vector<ChunkValue> previewMoved = chunks;
  previewMoved[1].lineNumber += 5;
  std::vector<ChunkValue> itemSwapped = chunks;
  itemSwapped[2] = ChunkValue::makeLoose(makeItem({.line = 1}));
  std::vector<ChunkValue> itemDropped(chunks.begin(), chunks.end() - 1);
  struct Case {
    const char* name;
    std::vector<ChunkValue> next;
    int chunkNotices;
    int nodeNotices;
  };
  const Case cases[] = {
      {"equal chunks", chunks, 0, 0},
      {"a preview moved", previewMoved, 1, 0},
      {"an item made anew", itemSwapped, 1, 1},
      {"an item taken out", itemDropped, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CategoryGroup group({.id = u"g", .chunkNodes = chunks});
    int chunkNotices = 0;
    int nodeNotices = 0;
    group.chunkNodesChanged().connect([&] { ++chunkNotices; });
    group.nodesChanged().connect([&] {
      ++nodeNotices;
      EXPECT_EQ(idsOf(group.nodes()), idsOf(GroupNodes(c.next))) << "told after the change";
    });
    group.setChunkNodes(c.next);
    EXPECT_EQ(chunkNotices, c.chunkNotices);
    EXPECT_EQ(nodeNotices, c.nodeNotices);
  }
}

}  // namespace
}  // namespace kestrow::rendered
