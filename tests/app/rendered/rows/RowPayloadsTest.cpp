/*
 * Checks the plain geometry and colour rules behind a row's media, underlines and captions. Each
 * function gets numbers and returns a size, a rectangle or a colour, so no font or window is
 * involved and the tests share no state.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "app/rendered/rows/RowPayloads.h"

namespace kestrow::rendered {
namespace {

TEST(RowPayloads, fittedMediaSizeScalesDownToTheLineAndTheCapButNeverUp) {
  struct Case {
    const char* name;
    double naturalWidth, naturalHeight, available, cap;
    Size expected;
  };
  // The expected sizes follow from one scale, the smallest of 1, line / width and cap / height.
  // For 100 x 800 with a cap of 200 that is 200 / 800 = 0.25, so 25 x 200. 10000 x 1 scales by
  // 0.04, and its height of 0.04 is raised to 1.
  const Case cases[] = {
      {"halved by both limits", 800, 600, 400, 400, {400, 300}},
      {"the cap never exceeds the line", 1000, 1000, 300, 400, {300, 300}},
      {"small images keep their size", 100, 50, 400, 400, {100, 50}},
      {"a tall image meets the cap", 100, 800, 400, 200, {25, 200}},
      {"no width", 0, 600, 400, 400, {1, 1}},
      {"no height", 800, 0, 400, 400, {1, 1}},
      {"no line", 800, 600, 0, 400, {1, 1}},
      {"not a number", NAN, 600, 400, 400, {1, 1}},
      {"never below one point", 10000, 1, 400, 400, {400, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fittedMediaSize(c.naturalWidth, c.naturalHeight, c.available, c.cap), c.expected);
  }
}

// y is the lower edge, measured upwards from the baseline: (12 - 10) / 2 = 1 centres the small
// image, 12 - 40 = -28 puts the top of the large one at 12.
TEST(RowPayloads, inlineImagesCentreOnTheCapHeightOrHangFromIt) {
  // 10 high under a 12-point cap height: centred, origin 1.
  EXPECT_EQ(inlineImageBounds({20, 10}, 12, 400, 300, 0), (Rect{0, 1, 20, 10}));
  // 40 high: hangs from the cap height.
  EXPECT_EQ(inlineImageBounds({20, 40}, 12, 400, 300, 0), (Rect{0, -28, 20, 40}));
  // Without a line fragment width the container's width limits the image, then its own.
  EXPECT_EQ(inlineImageBounds({800, 600}, 12, 400, 0, 200).width, 200);
  EXPECT_EQ(inlineImageBounds({800, 600}, 12, 1000, 0, 0).width, 800);
}

TEST(RowPayloads, underlinesAreOneBarAtTheBottomOfTheGlyphBox) {
  // The bar's y is origin 20 + top 2 + height 14 - its own height 1 = 35.
  EXPECT_EQ(continuousUnderlineBar({5, 2, 40, 14}, 10, 20), (Rect{15, 35, 40, 1}));
  const kf::Rgba link{.blue = 1};
  const kf::Rgba red{.red = 1};
  EXPECT_EQ(underlineBarColor(false, std::nullopt, link), link);
  EXPECT_EQ(underlineBarColor(false, red, link), red);
  EXPECT_EQ(underlineBarColor(true, red, link), link);
}

TEST(RowPayloads, captionsSitNearTheTopOrCentreInShortMedia) {
  const auto tall = captionLayout({0, 0, 200, 100}, 14);
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->gradientBand, (Rect{0, 0, 200, 32}));
  EXPECT_EQ(tall->textRect, (Rect{8, 6, 184, 14}));
  const auto shortMedia = captionLayout({0, 0, 10, 20}, 16);
  ASSERT_TRUE(shortMedia);
  // (20 - 16) / 2 = 2 centres the text. The side insets of 8 would leave 10 - 16 = -6, so the
  // width stops at 0.
  EXPECT_EQ(shortMedia->textRect, (Rect{8, 2, 0, 16}));
  EXPECT_EQ(shortMedia->gradientBand.height, 20);
  EXPECT_FALSE(captionLayout({0, 0, 0, 20}, 16));
}

}  // namespace
}  // namespace kestrow::rendered
