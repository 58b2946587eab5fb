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

}  // namespace
}  // namespace kestrow::rendered
