/*
 * Checks how the rendered pane works out its side padding, how the editorTitleCapTop value is
 * keyed and read back, and how size and anchor reports are merged. The arithmetic and the reducers
 * are called directly, while the cached value goes through the fixture's store. Key and cached
 * read depend on each other: a stored value is found again only when family and rounded size give
 * the same key.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/rendered/settings/PaneMetrics.h"
#include "tests/app/rendered/settings/SettingsStoreFixture.h"

namespace kestrow::rendered {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(HorizontalContentPadding, centresTheColumnWithinItsBounds) {
  struct Case {
    double paneWidth;
    double fontSize;
    double maxContentWidth;
    double expected;
  };
  // The numbers fit a step of 1.15 times the font size, rounded: 15 gives 17.25, so 17. Without a
  // usable pane width the padding is two steps, 34. Otherwise it is 4.5% of the width, held
  // between 0.75 and 8 steps: 800 gives 36, 100 gives 12.75 and 4000 gives 136. A maximum content
  // width can only raise that: 700 leaves (800 - 700) / 2 = 50, but 740 leaves 30, so 36 stays.
  const Case cases[] = {
      {.paneWidth = 0, .fontSize = 15, .maxContentWidth = 600, .expected = 34},
      {.paneWidth = -10, .fontSize = 15, .maxContentWidth = 0, .expected = 34},
      {.paneWidth = nan, .fontSize = 15, .maxContentWidth = 0, .expected = 34},
      {.paneWidth = 800, .fontSize = 15, .maxContentWidth = 0, .expected = 36},
      {.paneWidth = 800, .fontSize = 15, .maxContentWidth = 600, .expected = 100},
      {.paneWidth = 800, .fontSize = 15, .maxContentWidth = 740, .expected = 36},
      {.paneWidth = 800, .fontSize = 15, .maxContentWidth = 700, .expected = 50},
      {.paneWidth = 800, .fontSize = 15, .maxContentWidth = nan, .expected = 36},
      {.paneWidth = 100, .fontSize = 15, .maxContentWidth = 0, .expected = 12.75},
      {.paneWidth = 4000, .fontSize = 15, .maxContentWidth = 0, .expected = 136},
      {.paneWidth = 0, .fontSize = 10, .maxContentWidth = 0, .expected = 24},  // 11.5 → 12
      {.paneWidth = 0, .fontSize = 30, .maxContentWidth = 0, .expected = 70},  // 34.5 → 35
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.paneWidth << " " << c.fontSize << " " << c.maxContentWidth);
    EXPECT_DOUBLE_EQ(horizontalContentPadding(c.paneWidth, c.fontSize, c.maxContentWidth),
                     c.expected);
  }
}

TEST(EditorTitleCapTopKey, roundsTheSizeHalfAwayFromZero) {
  EXPECT_EQ(editorTitleCapTopKey("Menlo", 16.4), "editorTitleCapTop.Menlo@16");
  EXPECT_EQ(editorTitleCapTopKey("Menlo", 16.5), "editorTitleCapTop.Menlo@17");
  EXPECT_EQ(editorTitleCapTopKey("", 15), "editorTitleCapTop.@15");
  // Rounding -0.4 gives negative zero, whose minus sign must not reach the key.
  EXPECT_EQ(editorTitleCapTopKey("", -0.4), "editorTitleCapTop.@0");
  // Sizes from a damaged settings file still make a key, without an integer overflow.
  EXPECT_EQ(editorTitleCapTopKey("", 1e300).substr(0, 22), "editorTitleCapTop.@100");
  EXPECT_EQ(editorTitleCapTopKey("", nan), "editorTitleCapTop.@nan");
}

using CachedEditorTitleCapTop = SettingsStoreFixture;

TEST_F(CachedEditorTitleCapTop, answersNoneOnlyWhenNothingIsStored) {
  EXPECT_EQ(cachedEditorTitleCapTop("Menlo", store_, 16), std::nullopt);
  store_.set("editorTitleCapTop.Menlo@16", 0.0);
  // A stored zero counts as a value, and 16.2 rounds to the key written for 16.
  EXPECT_EQ(cachedEditorTitleCapTop("Menlo", store_, 16.2), 0.0);
  store_.set("editorTitleCapTop.Menlo@16", int64_t{42});
  EXPECT_EQ(cachedEditorTitleCapTop("Menlo", store_, 16), 42);
  // Text that holds a number is read as that number.
  store_.set("editorTitleCapTop.Menlo@16", std::string("38.5"));
  EXPECT_EQ(cachedEditorTitleCapTop("Menlo", store_, 16), 38.5);
  EXPECT_EQ(cachedEditorTitleCapTop("", store_, 16), std::nullopt);
}

TEST(RenderedPaneSizeKey, takesTheLargerOfEachComponent) {
  RenderedPaneSize size = RenderedPaneSizeKey::defaultValue;
  RenderedPaneSizeKey::reduce(size, {.width = 300, .height = 50});
  RenderedPaneSizeKey::reduce(size, {.width = 200, .height = 80});
  EXPECT_EQ(size, (RenderedPaneSize{.width = 300, .height = 80}));
  // A width that is not a number leaves 300 standing, and the height of the same report still
  // counts.
  RenderedPaneSizeKey::reduce(size, {.width = nan, .height = 90});
  EXPECT_EQ(size, (RenderedPaneSize{.width = 300, .height = 90}));
}

TEST(RenderedAnchorFramesKey, laterReportsReplaceEarlierOnes) {
  RenderedAnchorFrames frames = RenderedAnchorFramesKey::defaultValue();
  RenderedAnchorFramesKey::reduce(frames, {{3, 120}, {5, 200}});
  // Merging works per anchor: 3 moves to 140, 5 stays although this report lacks it, and 7 is
  // added.
  RenderedAnchorFramesKey::reduce(frames, {{3, 140}, {7, 260}});
  EXPECT_EQ(frames, (RenderedAnchorFrames{{3, 140}, {5, 200}, {7, 260}}));
  EXPECT_TRUE(RenderedAnchorFramesKey::defaultValue().empty());
}

}  // namespace
}  // namespace kestrow::rendered
