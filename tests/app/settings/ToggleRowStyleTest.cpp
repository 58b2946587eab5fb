#include <gtest/gtest.h>

#include "app/settings/ToggleRowStyle.h"

namespace kestrow::settings {
namespace {

themes::Theme greyTheme() {
  themes::Theme theme = themes::Theme::fallback();
  theme.secondary = kf::Rgba{.red = 0.2, .green = 0.4, .blue = 0.6, .alpha = 1};
  theme.renderedText = kf::Rgba{.red = 0.1, .green = 0.1, .blue = 0.1, .alpha = 1};
  return theme;
}

TEST(ToggleRowStyle, drawsEveryPartInTheThemesColoursAtItsOpacity) {
  const ToggleColours off = toggleColours(greyTheme(), 0);
  const ToggleColours on = toggleColours(greyTheme(), 1);
  EXPECT_DOUBLE_EQ(off.label.alpha, 1.0);
  EXPECT_DOUBLE_EQ(off.label.red, 0.1);
  EXPECT_DOUBLE_EQ(off.subtitle.alpha, 0.6);
  EXPECT_DOUBLE_EQ(off.trackFill.alpha, 0.1);
  EXPECT_DOUBLE_EQ(on.trackFill.alpha, 0.25);
  EXPECT_DOUBLE_EQ(off.trackBorder.alpha, 0.6);
  // The knob keeps its colour in both states: the track and the knob's place tell them apart.
  EXPECT_EQ(off.knob, on.knob);
  EXPECT_DOUBLE_EQ(on.knob.alpha, 1.0);
  EXPECT_DOUBLE_EQ(on.knob.blue, 0.6);
  EXPECT_DOUBLE_EQ(off.cardFill.alpha, 0.08);
  EXPECT_DOUBLE_EQ(off.cardBorder.alpha, 0.3);
  // Half way through the slide the colours are half way too.
  EXPECT_DOUBLE_EQ(toggleColours(greyTheme(), 0.5).trackFill.alpha, 0.175);
}

TEST(ToggleRowStyle, theKnobSitsThreePointsInFromEitherEnd) {
  EXPECT_DOUBLE_EQ(knobLeadingEdge(0), 3);
  // On: the knob's trailing edge 3 points from the track's 36-point end.
  EXPECT_DOUBLE_EQ(knobLeadingEdge(1) + ToggleGeometry::knobDiameter, 33);
  EXPECT_DOUBLE_EQ(knobLeadingEdge(0.5), 11);
}

TEST(ToggleRowStyle, aClickFlipsTheValueOnlyWhileEnabled) {
  bool value = false;
  const ToggleBinding binding{.get = [&] { return value; }, .set = [&](bool on) { value = on; }};
  EXPECT_TRUE(toggleClicked(true, binding));
  EXPECT_TRUE(value);
  EXPECT_FALSE(toggleClicked(false, binding));
  EXPECT_TRUE(value);
  EXPECT_EQ(toggleAccessibleValue(value), "On");
  EXPECT_EQ(toggleAccessibleValue(false), "Off");
  EXPECT_FALSE(toggleClicked(true, ToggleBinding{}));
}

}  // namespace
}  // namespace kestrow::settings
