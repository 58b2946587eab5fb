/*
 * Checks the arithmetic that turns a list of aspect ratios and a width into tile frames. Ratios
 * first become slots, single tiles or stacked columns of portraits; slots are gathered into rows,
 * and row heights are kept within the limits of the tuning. The tests take these stages one at a
 * time and then together, with frames worked out by hand.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "app/media/gallery/MosaicLayoutEngine.h"

namespace kestrow::media::gallery {
namespace {

using MosaicLayoutEngine::Slot;

// At a media height of 400 the rows aim at 220 and may range from 132 to 308, with 8 between
// tiles; the numbers below rest on this.
const MosaicTuning gallery = MosaicTuning::forMediaMaxHeight(400);

void expectFrame(const MosaicRect& frame, MosaicRect expected) {
  EXPECT_NEAR(frame.x, expected.x, 0.01);
  EXPECT_NEAR(frame.y, expected.y, 0.01);
  EXPECT_NEAR(frame.width, expected.width, 0.01);
  EXPECT_NEAR(frame.height, expected.height, 0.01);
}

TEST(MosaicTuning, followsTheMediaHeight) {
  struct Case {
    double mediaMaxHeight, target, minimum, maximum;
  };
  // The target is 0.55 of the media height, and the limits are 0.6 and 1.4 times the target: 300
  // gives 165, 99 and 231.
  for (const Case& c : {Case{300, 165, 99, 231}, Case{400, 220, 132, 308}}) {
    const MosaicTuning tuning = MosaicTuning::forMediaMaxHeight(c.mediaMaxHeight);
    EXPECT_NEAR(tuning.targetRowHeight, c.target, 1e-9) << c.mediaMaxHeight;
    EXPECT_NEAR(tuning.minRowHeight, c.minimum, 1e-9) << c.mediaMaxHeight;
    EXPECT_NEAR(tuning.maxRowHeight, c.maximum, 1e-9) << c.mediaMaxHeight;
    EXPECT_EQ(tuning.maxStackDepth, 2);
    EXPECT_EQ(tuning.gutter, 8);
  }
}

// A slot holds the first index, the number of tiles and the height it needs per unit of width, the
// sum of 1 / ratio. Two portraits of 0.6 stacked give 2 / 0.6. Without a wide tile to stand
// beside, portraits stay single.
TEST(MosaicLayoutEngine, portraitRunsStackBesideWideTilesOnly) {
  // A run in the middle, at the start, at the end; a gallery of portraits only; depth 1.
  EXPECT_EQ(MosaicLayoutEngine::makeSlots({1.5, 0.6, 0.6, 1.5}, 2),
            (std::vector<Slot>{{0, 1, 1 / 1.5}, {1, 2, 2 / 0.6}, {3, 1, 1 / 1.5}}));
  EXPECT_EQ(MosaicLayoutEngine::makeSlots({0.5, 0.5, 1.5}, 2),
            (std::vector<Slot>{{0, 2, 4}, {2, 1, 1 / 1.5}}));
  EXPECT_EQ(MosaicLayoutEngine::makeSlots({1.5, 0.5, 0.5}, 2),
            (std::vector<Slot>{{0, 1, 1 / 1.5}, {1, 2, 4}}));
  EXPECT_EQ(MosaicLayoutEngine::makeSlots({0.5, 0.5, 0.5}, 2),
            (std::vector<Slot>{{0, 1, 2}, {1, 1, 2}, {2, 1, 2}}));
  EXPECT_EQ(MosaicLayoutEngine::makeSlots({1.5, 0.5}, 2),
            (std::vector<Slot>{{0, 1, 1 / 1.5}, {1, 1, 2}}))
      << "a single portrait is not a run";
  EXPECT_EQ(MosaicLayoutEngine::makeSlots({1.5, 0.5, 0.5}, 1).size(), 3U);
  // Five portraits at depth 2: columns of 2, 2 and 1.
  const auto five = MosaicLayoutEngine::makeSlots({2, 0.5, 0.5, 0.5, 0.5, 0.5}, 2);
  // One slot for the wide tile and three for the portraits; the odd one left over forms a column
  // of its own.
  ASSERT_EQ(five.size(), 4U);
  EXPECT_EQ(five[1].count, 2U);
  EXPECT_EQ(five[2].count, 2U);
  EXPECT_EQ(five[3].count, 1U);
}

TEST(MosaicLayoutEngine, aStackedColumnSitsBetweenTwoWideTiles) {
  // For row height H the wide tiles take 1.5 H each and the column 0.3 (H - 8), as its two tiles
  // share H less one gutter. With two gutters between slots, 3.3 H + 13.6 = 800, so H = 238.30.
  // The column is then 69.09 wide and its second tile starts at 115.15 + 8.
  const MosaicResult result = MosaicLayoutEngine::layout({1.5, 0.6, 0.6, 1.5}, gallery, 800);
  ASSERT_EQ(result.frames.size(), 4U);
  expectFrame(result.frames[0], {0, 0, 357.45, 238.30});
  expectFrame(result.frames[1], {365.45, 0, 69.09, 115.15});
  expectFrame(result.frames[2], {365.45, 123.15, 69.09, 115.15});
  expectFrame(result.frames[3], {442.55, 0, 357.45, 238.30});
  EXPECT_NEAR(result.totalHeight, 238.30, 0.01);
}

TEST(MosaicLayoutEngine, rowHeightsAreClampedAndLoneTilesKeepToTheTarget) {
  struct Case {
    std::vector<double> ratios;
    double width;
    std::vector<MosaicRect> frames;
    double height;
  };
  // A lone square could fill 1000 but keeps to 220. Two squares would be (1000 - 8) / 2 = 496 high
  // and are cut to 308, leaving the row short of the full width. At 400 they come to 196, within
  // the limits, and fill it.
  const std::vector<Case> cases = {
      {{1}, 1000, {{0, 0, 220, 220}}, 220},
      {{1, 1}, 1000, {{0, 0, 308, 308}, {316, 0, 308, 308}}, 308},
      {{1, 1}, 400, {{0, 0, 196, 196}, {204, 0, 196, 196}}, 196},
  };
  for (const Case& c : cases) {
    const MosaicResult result = MosaicLayoutEngine::layout(c.ratios, gallery, c.width);
    ASSERT_EQ(result.frames.size(), c.frames.size());
    EXPECT_NEAR(result.totalHeight, c.height, 0.01) << c.width;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      expectFrame(result.frames[i], c.frames[i]);
    }
  }
}

TEST(MosaicLayoutEngine, theLastRowOfSeveralIsNoTallerThanTheTarget) {
  const MosaicResult result = MosaicLayoutEngine::layout({2, 2, 1}, gallery, 600);
  ASSERT_EQ(result.frames.size(), 3U);
  // 600 / 2 = 300 > 220, then two at 600 wide: (600 - 8) / 4 = 148 ≤ 220 closes the row.
  expectFrame(result.frames[0], {0, 0, 296, 148});
  expectFrame(result.frames[1], {304, 0, 296, 148});
  // The last row alone could be 600 high; it keeps to the target, left-aligned.
  expectFrame(result.frames[2], {0, 156, 220, 220});
  // 148 for the first row, 8 for the gutter and 220 for the last.
  EXPECT_NEAR(result.totalHeight, 376, 0.01);
}

TEST(MosaicLayoutEngine, badRatiosAndWidthsAreSanitised) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN, infinity, zero and a negative ratio are each treated as 1, so the result must equal that
  // of four squares exactly.
  const MosaicResult squares = MosaicLayoutEngine::layout({nan, inf, 0, -2}, gallery, 800);
  const MosaicResult ones = MosaicLayoutEngine::layout({1, 1, 1, 1}, gallery, 800);
  ASSERT_EQ(squares.frames.size(), 4U);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(squares.frames[i], ones.frames[i]) << i;
    EXPECT_NEAR(squares.frames[i].width, squares.frames[i].height, 1e-9) << i;
  }
  // NaN compares false with everything, so a plain "width <= 0" check would let it through.
  for (const double width : {0.0, -5.0, nan}) {
    const MosaicResult none = MosaicLayoutEngine::layout({1, 1.5}, gallery, width);
    // One zero frame per ratio is still returned, so frames can be indexed by tile even when there
    // is no usable width.
    EXPECT_EQ(none.frames, (std::vector<MosaicRect>(2))) << width;
    EXPECT_EQ(none.totalHeight, 0) << width;
  }
  EXPECT_TRUE(MosaicLayoutEngine::layout({}, gallery, 800).frames.empty());
}

TEST(MosaicLayoutEngine, aRowOfStacksOnlyComesBackAsSingleTiles) {
  using Row = MosaicLayoutEngine::Row;
  const std::vector<double> ratios = {0.5, 0.5, 0.6, 0.6, 1.5};
  // The first row has two stacks and nothing wide; the second has a single tile and must come back
  // unchanged.
  const std::vector<Row> rows = {{{0, 2, 4}, {2, 2, 2 / 0.6}}, {{4, 1, 1 / 1.5}}};
  const auto unstacked = MosaicLayoutEngine::unstackStackOnlyRows(rows, ratios);
  ASSERT_EQ(unstacked.size(), 2U);
  // Indexes keep their order, and the height factor is worked out anew per tile: the stack's 4
  // becomes 1 / 0.5 = 2 twice.
  EXPECT_EQ(unstacked[0], (Row{{0, 1, 2}, {1, 1, 2}, {2, 1, 1 / 0.6}, {3, 1, 1 / 0.6}}));
  EXPECT_EQ(unstacked[1], rows[1]);
  // Stacked portraits at the start of a narrow gallery end up alone on a row: side by side.
  const MosaicResult result = MosaicLayoutEngine::layout({0.5, 0.5, 1.5}, gallery, 40);
  EXPECT_EQ(result.frames[0].y, result.frames[1].y);
  EXPECT_GT(result.frames[1].x, result.frames[0].x);
}

}  // namespace
}  // namespace kestrow::media::gallery
