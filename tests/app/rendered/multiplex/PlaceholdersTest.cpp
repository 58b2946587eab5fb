/*
 * Checks the contents that stand in for a note's sections, one while it loads and one when it has
 * nothing to show, down to wording, tone, wrapping and font size.
 */
#include <gtest/gtest.h>

#include "app/rendered/multiplex/Placeholders.h"

namespace kestrow::rendered {
namespace {

TEST(Placeholders, sizeTheirTextsFromTheRenderedFontSize) {
  // Sizes are shares of the rendered font size: 15 × 0.87 gives 13.05 here, and the empty state's
  // headline takes 15 × 1.13 = 16.95.
  const PlaceholderContent loading = loadingStateContent(15);
  EXPECT_TRUE(loading.showsProgress);
  ASSERT_EQ(loading.lines.size(), 1u);
  EXPECT_EQ(loading.lines[0].text, "Loading\u2026");
  EXPECT_DOUBLE_EQ(loading.lines[0].fontSize, 13.05);
  EXPECT_EQ(loading.lines[0].tone, PlaceholderTone::tertiary);

  const PlaceholderContent empty = emptyStateContent(15);
  EXPECT_FALSE(empty.showsProgress);
  ASSERT_EQ(empty.lines.size(), 2u);
  EXPECT_EQ(empty.lines[0].text, "Nothing to show");
  EXPECT_DOUBLE_EQ(empty.lines[0].fontSize, 16.95);
  EXPECT_EQ(empty.lines[0].tone, PlaceholderTone::secondary);
  EXPECT_FALSE(empty.lines[0].wraps);
  EXPECT_EQ(empty.lines[1].text, "Type in the editor to see your content rendered here.");
  EXPECT_DOUBLE_EQ(empty.lines[1].fontSize, 13.05);
  EXPECT_EQ(empty.lines[1].tone, PlaceholderTone::tertiary);
  EXPECT_TRUE(empty.lines[1].wraps);

  // A second size, 30 × 1.13 = 33.9, shows that the headline scales and is not fixed.
  EXPECT_DOUBLE_EQ(emptyStateContent(30).lines[0].fontSize, 33.9);
}

}  // namespace
}  // namespace kestrow::rendered
