/*
 * Checks which concrete colour a theme colour is drawn as, first with a SystemColors object whose
 * dark switch decides, then with an appearance stated in the call. The expected blues are read
 * from the palette in each mode rather than written out, so the tests don't fix their actual
 * values.
 */
#include <gtest/gtest.h>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::themes {
namespace {

TEST(DrawnColor, namedColoursFollowTheAppearanceAndKeepTheirOwnAlpha) {
  SystemColors colors;
  const kf::Rgba lightBlue = *colors.color(u"systemBlue");
  colors.setDark(true);
  const kf::Rgba darkBlue = *colors.color(u"systemBlue");
  // If both modes gave the same blue, the light and dark rows below could not tell a right choice
  // from a wrong one.
  ASSERT_NE(lightBlue, darkBlue);
  // Expected for a name the palette doesn't know.
  const kf::Rgba grey{.red = 0.5, .green = 0.5, .blue = 0.5};
  const kf::Rgba plain{.red = 0.1, .green = 0.2, .blue = 0.3, .alpha = 0.4};
  struct Case {
    const char* name;
    bool dark;
    PlatformColor color;
    kf::Rgba drawn;
  };
  const Case cases[] = {
      {"concrete", true, plain, plain},
      {"named, light", false, SystemColor{.name = u"systemBlue"}, lightBlue},
      {"named, dark", true, SystemColor{.name = u"systemBlue"}, darkBlue},
      {"named with alpha", true, SystemColor{.name = u"systemBlue", .alpha = 0.25},
       darkBlue.withAlpha(0.25)},
      {"unknown name", false, SystemColor{.name = u"systemChartreuse"}, grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for each row, since the switch otherwise keeps its value from the row before.
    colors.setDark(c.dark);
    EXPECT_EQ(drawnColor(c.color, colors), c.drawn);
  }
}

TEST(DrawnColor, aStatedAppearanceWinsOverTheCurrentOne) {
  SystemColors colors;
  const kf::Rgba lightBlue = *colors.color(u"systemBlue");
  colors.setDark(true);
  const kf::Rgba darkBlue = *colors.color(u"systemBlue");
  const kf::Rgba plain{.red = 0.1, .green = 0.2, .blue = 0.3, .alpha = 0.4};
  struct Case {
    const char* name;
    bool currentDark;
    ColorAppearance stated;
    PlatformColor color;
    kf::Rgba drawn;
  };
  // The last row has no name to look up, so the stated appearance leaves its colour as it is,
  // alpha 0.4 included.
  const Case cases[] = {
      {"light asked under dark", true, ColorAppearance::light, SystemColor{.name = u"systemBlue"},
       lightBlue},
      {"dark asked under light", false, ColorAppearance::dark, SystemColor{.name = u"systemBlue"},
       darkBlue},
      {"with alpha", false, ColorAppearance::dark,
       SystemColor{.name = u"systemBlue", .alpha = 0.25}, darkBlue.withAlpha(0.25)},
      {"concrete", false, ColorAppearance::dark, plain, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    colors.setDark(c.currentDark);
    EXPECT_EQ(drawnColor(c.color, c.stated), c.drawn);
  }
}

}  // namespace
}  // namespace kestrow::themes
