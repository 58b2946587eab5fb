/*
 * Checks the numbers shown beside numbered items, first from bare indent levels and then from
 * items that carry those levels.
 */
#include <gtest/gtest.h>

#include "app/rendered/NumberedListOrdinals.h"
#include "core/document/ItemNode.h"

namespace kestrow::rendered {
namespace {

TEST(NumberedListOrdinals, countsPerLevelAndRestartsDeeperListsAfterAReturn) {
  struct Case {
    std::vector<int64_t> levels;
    std::vector<int64_t> ordinals;
  };
  // In {0, 1, 2, 1, 2} the return to level 1 goes on counting there with 2 but forgets level 2, so
  // the last item is 1 again. In {0, 2, 1} level 1 was skipped on the way down and starts at 1.
  const std::vector<Case> cases = {
      {{}, {}},
      {{0, 0, 0}, {1, 2, 3}},
      {{0, 1, 1, 0, 1}, {1, 1, 2, 2, 1}},
      {{0, 1, 2, 1, 2}, {1, 1, 1, 2, 1}},
      {{2, 2, 0, 2}, {1, 2, 1, 1}},
      {{0, 2, 1}, {1, 1, 1}},
      {{0, 0, 1, 1, 0, 1}, {1, 2, 1, 2, 3, 1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.levels));
    EXPECT_EQ(numberedListOrdinalsForLevels(test.levels), test.ordinals);
  }
}

TEST(NumberedListOrdinals, readsTheIndentLevelOfEachNode) {
  std::vector<document::ItemPtr> items;
  for (const int64_t level : {0, 1, 1, 0, 1}) {
    items.push_back(
        document::ItemNode::make({.id = document::NodeID{static_cast<uint64_t>(items.size() + 1)},
                                  .type = markup::ItemType::numbered,
                                  .indentLevel = level}));
  }
  EXPECT_EQ(computeNumberedListOrdinals(items), (std::vector<int64_t>{1, 1, 2, 2, 1}));
}

}  // namespace
}  // namespace kestrow::rendered
