/*
 * Checks the arithmetic that fits a picture into a media height of 400 and an available width,
 * with the stricter of the two limits setting the scale.
 */
#include <gtest/gtest.h>

#include "app/media/views/MediaItemLayout.h"

namespace kestrow::media::views {
namespace {

TEST(MediaItemLayout, aPictureIsNeverEnlargedNorDrawnTallerThanTheMediaHeight) {
  struct Case {
    PictureSize picture;
    double available;
    PictureSize drawn;
  };
  // 1600 × 800 fits the height at 800 × 400, but with only 300 available it shrinks further to 300
  // × 150.
  const Case cases[] = {
      {{1000, 2000}, 800, {200, 400}},
      {{50, 50}, 800, {50, 50}},
      {{1600, 800}, 800, {800, 400}},
      {{1600, 800}, 300, {300, 150}},
      // A side that is not positive draws square, as wide as the picture says.
      {{100, 0}, 800, {100, 100}},
      {{0, 100}, 800, {0, 0}},
      {{-5, 10}, 800, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fittedMediaSize(c.picture, 400, c.available), c.drawn)
        << c.picture.width << " x " << c.picture.height << " in " << c.available;
  }
  EXPECT_EQ(mediaAspectRatio({100, 0}), 1);
  EXPECT_EQ(mediaAspectRatio({300, 100}), 3);
  // The height limit alone decides here: 400 × 1000 / 2000 is 200.
  EXPECT_EQ(mediaMaxWidth({1000, 2000}, 400), 200);
}

}  // namespace
}  // namespace kestrow::media::views
