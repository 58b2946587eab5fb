/*
 * Checks the palette card's placement and its list height for given window sizes.
 */
#include <gtest/gtest.h>

#include "app/palette/PaletteOverlayChrome.h"

namespace kestrow::palette {
namespace {

TEST(PaletteOverlayChrome, placesTheCardAndSizesItsList) {
  const auto tall = PaletteOverlayChrome::forSize(1000, 800);
  EXPECT_DOUBLE_EQ(tall.topPadding, 216);
  EXPECT_DOUBLE_EQ(tall.cardWidth, 560);
  EXPECT_DOUBLE_EQ(tall.maxListHeight, 515);
  EXPECT_DOUBLE_EQ(tall.cap(), 360);
  EXPECT_DOUBLE_EQ(PaletteOverlayChrome::forSize(400, 60).topPadding, 24);
  // In a window narrower than the full 560 the card shrinks: 400 wide leaves 368.
  EXPECT_DOUBLE_EQ(PaletteOverlayChrome::forSize(400, 60).cardWidth, 368);

  struct Case {
    int64_t count;
    double height;
  };
  // With rows of 36 the expected heights fit count * 36 + 8, so 3 rows give 116. No rows take the
  // height of one, and 100 rows stop at the cap of 360.
  for (const Case& entry : {Case{0, 44}, Case{1, 44}, Case{3, 116}, Case{100, 360}}) {
    SCOPED_TRACE(entry.count);
    EXPECT_DOUBLE_EQ(tall.listHeight(entry.count, 36), entry.height);
  }
  // A window too short for one row still gets one.
  EXPECT_DOUBLE_EQ(PaletteOverlayChrome::forSize(1000, 100).listHeight(10, 36), 44);
}

}  // namespace
}  // namespace kestrow::palette
