/*
 * Checks that cssColour turns a colour into an rgba() string, first for out-of-range and NaN
 * channels, then for theme colours given as plain values or by system name.
 */
#include <limits>

#include <gtest/gtest.h>

#include "app/themes/CssColour.h"
#include "app/themes/SystemColors.h"

namespace kestrow::themes {
namespace {

TEST(CssColour, clampsChannelsAndAlwaysWritesADecimalPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    kf::Rgba colour;
    const char* css;
  };
  // Channels scale by 255, so 0.2 gives 51. 2 and -1 clamp to 255 and 0, and NaN becomes 0.
  const Case cases[] = {
      {{.red = 0.2, .green = 0.4, .blue = 0.6, .alpha = 0.5}, "rgba(51, 102, 153, 0.500)"},
      {{.red = 2, .green = -1, .blue = 1, .alpha = 0.9994}, "rgba(255, 0, 255, 0.999)"},
      {{.red = nan, .green = 0, .blue = 0, .alpha = nan}, "rgba(0, 0, 0, 0.000)"},
      {{.red = 0, .green = 0, .blue = 0, .alpha = 3}, "rgba(0, 0, 0, 1.000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    EXPECT_EQ(cssColour(c.colour), c.css);
  }
}

TEST(CssColour, aThemeColourIsDrawnNowAndItsAlphaScaled) {
  const kf::Rgba plain{.red = 1, .green = 0, .blue = 0, .alpha = 0.8};
  EXPECT_EQ(cssColour(PlatformColor{plain}), "rgba(255, 0, 0, 0.800)");
  // The second argument multiplies the colour's own alpha: 0.8 * 0.5 = 0.400.
  EXPECT_EQ(cssColour(PlatformColor{plain}, 0.5), "rgba(255, 0, 0, 0.400)");
  const kf::Rgba blue = *SystemColors::shared().color(u"systemBlue");
  EXPECT_EQ(cssColour(PlatformColor{SystemColor{.name = u"systemBlue"}}), cssColour(blue));
}

}  // namespace
}  // namespace kestrow::themes
