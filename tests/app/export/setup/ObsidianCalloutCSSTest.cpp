/*
 * Compares the CSS generated for Obsidian callouts with exact expected text, then checks the color
 * rounding and the icon lookup it draws on. The output starts with a fixed block, and each custom
 * callout in the store adds one rule after it in the order it was added. Whitespace and blank
 * lines are part of the comparison.
 */
#include <gtest/gtest.h>

#include "app/export/setup/ObsidianCalloutCSS.h"
#include "core/markup/CalloutStore.h"
#include "core/themes/CalloutColorPalette.h"

namespace kestrow::exporting {
namespace {

// Text that opens the output whatever the store holds. It ends in a single newline, so the blank
// line before the first custom rule has to be added separately.
constexpr kf::TextView fixedRules =
    u"/* Kestrow callout styles for Obsidian */\n"
    u"\n"
    u".callout[data-callout=\"code\"] {\n"
    u"    --callout-icon: lucide-code;\n"
    u"}\n"
    u"\n"
    u".callout[data-callout=\"math\"] {\n"
    u"    --callout-icon: lucide-sigma;\n"
    u"}\n";

// Builds a callout in which only the id, icon and color vary; the name and weight are the same for
// each one and do not appear in the expected CSS.
markup::CalloutDefinition custom(kf::TextView id, kf::TextView icon, kf::TextView color) {
  return {.id = kf::Text(id),
          .name = u"Custom",
          .icon = kf::Text(icon),
          .paletteColorId = kf::Text(color),
          .fontWeight = u"regular"};
}

TEST(ObsidianCalloutCSS, AnEmptyStoreGivesTheFixedRules) {
  EXPECT_EQ(obsidianCalloutCSS(markup::CalloutStore{}), fixedRules);
  // The built-in callouts get no rule of their own.
  EXPECT_EQ(obsidianCalloutCSS(markup::CalloutStore::defaultStore()), fixedRules);
}

TEST(ObsidianCalloutCSS, CustomCalloutsFollowInTheirOrder) {
  markup::CalloutStore store = markup::CalloutStore::defaultStore();
  store.add(custom(u"star", u"star.fill", u"red"));
  // Neither the icon nor the color exists, which exercises both fallbacks: the pencil icon and the
  // yellow palette entry.
  store.add(custom(u"odd", u"no.such.symbol", u"noSuchColour"));
  // Reads the components from the palette instead of spelling them out, so a changed palette shade
  // does not break this test.
  const auto rgb = [](kf::TextView colorId) {
    const auto components = calloutRGB(themes::CalloutColorPalette::entry(colorId).color());
    return kf::toUtf16(std::to_string(components[0]) + ", " + std::to_string(components[1]) + ", " +
                       std::to_string(components[2]));
  };
  const kf::Text expected = kf::Text(fixedRules) + u"\n" +
                            u".callout[data-callout=\"star\"] {\n"
                            u"    --callout-color: " +
                            rgb(u"red") +
                            u";\n"
                            u"    --callout-icon: lucide-star;\n"
                            u"}\n"
                            u"\n"
                            u".callout[data-callout=\"odd\"] {\n"
                            u"    --callout-color: " +
                            rgb(u"yellow") +
                            u";\n"
                            u"    --callout-icon: lucide-pencil;\n"
                            u"}\n";
  EXPECT_EQ(obsidianCalloutCSS(store), expected);
}

TEST(ObsidianCalloutCSS, ComponentsAreRoundedWholeNumbers) {
  EXPECT_EQ(calloutRGB(kf::Rgba{.red = 1.0, .green = 0.0, .blue = 0.0}),
            (std::array<int, 3>{255, 0, 0}));
  // Scaling is by 255 with rounding: 0.5 gives 127.5 and so 128, and 0.2 gives 51.
  EXPECT_EQ(calloutRGB(kf::Rgba{.red = 0.5, .green = 0.2, .blue = 1.0}),
            (std::array<int, 3>{128, 51, 255}));
  // An unknown system color name comes out as middle gray, not as an error.
  EXPECT_EQ(calloutRGB(themes::SystemColor{.name = u"noSuchColour"}),
            (std::array<int, 3>{128, 128, 128}));
}

TEST(ObsidianCalloutCSS, IconTable) {
  EXPECT_EQ(lucideIconTable().size(), 32u);
  EXPECT_EQ(lucideIcon(u"exclamationmark.triangle.fill"), u"alert-triangle");
  EXPECT_EQ(lucideIcon(u"puzzlepiece.fill"), u"puzzle");
  // Lookup is case-sensitive: "star.fill" maps to star in the rule above, but "Star.fill" gets the
  // fallback pencil.
  EXPECT_EQ(lucideIcon(u"Star.fill"), u"pencil");
}

}  // namespace
}  // namespace kestrow::exporting
