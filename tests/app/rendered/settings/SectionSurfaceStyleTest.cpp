/*
 * Checks how a surface style, a theme and the pane's measurements become the colours, gutters,
 * borders and shadows drawn behind rendered sections. sectionSheetConfiguration picks a decoration
 * by style, with the gutter worked out by RenderedSectionSheetMetrics, while
 * RenderedReadingSurface decides the colour behind the whole text. The window opacity, read from
 * the store and limited there, scales the alpha of these fills. Most tests share one theme built
 * from fixed colours, so an expected colour shows which theme entry it came from.
 */
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "app/themes/Theme.h"
#include "core/themes/OKLCH.h"
#include "tests/app/rendered/settings/SettingsStoreFixture.h"

namespace kestrow::rendered {
namespace {

using themes::PlatformColor;
using themes::SystemColor;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The alpha is below 1 on purpose for these checks: a fill that replaced it with the window
// opacity, instead of multiplying the two, would give different numbers.
constexpr kf::Rgba paper{.red = 0.98, .green = 0.96, .blue = 0.9, .alpha = 0.8};
constexpr kf::Rgba ink{.red = 0.1, .green = 0.1, .blue = 0.12, .alpha = 1};
constexpr kf::Rgba grey{.red = 0.5, .green = 0.5, .blue = 0.5, .alpha = 1};
constexpr kf::Rgba headingBlue{.red = 0.1, .green = 0.3, .blue = 0.9, .alpha = 1};
constexpr kf::Rgba accentRed{.red = 0.9, .green = 0.2, .blue = 0.1, .alpha = 1};

// Starts from the fallback theme and replaces the colours the tests compare, each with a distinct
// value. The accent sits in the palette override, so a test can take it away by emptying that map.
themes::Theme testTheme(bool dark) {
  themes::Theme theme = themes::Theme::fallback();
  theme.isDark = dark;
  theme.renderedBackground = paper;
  theme.renderedText = ink;
  theme.secondary = grey;
  theme.heading = headingBlue;
  theme.paletteOverride = std::map<kf::Text, PlatformColor>{{u"accent.primary", accentRed}};
  return theme;
}

// Works for plain RGBA colours only; std::get throws if the colour is a named system colour.
double alphaOf(const PlatformColor& color) { return std::get<kf::Rgba>(color).alpha; }

TEST(RenderedSectionSheetMetrics, leavesAGutterOnlyUnderAMaximumWidth) {
  struct Case {
    double paneWidth;
    double maxContentWidth;
    double contentInset;
    double gutter;
  };
  // The gutter fits the content inset less 22, and never below zero: 30 gives 8, while 20 would
  // give -2 and so 0. It also needs a maximum content width and a finite, positive pane width; if
  // one of these is missing, or the inset is not a number, the sheet has no gutter. The corner
  // radius stays 10 throughout.
  const Case cases[] = {
      {.paneWidth = 900, .maxContentWidth = 700, .contentInset = 30, .gutter = 8},
      {.paneWidth = 900, .maxContentWidth = 700, .contentInset = 20, .gutter = 0},
      {.paneWidth = 900, .maxContentWidth = 0, .contentInset = 100, .gutter = 0},
      {.paneWidth = 0, .maxContentWidth = 700, .contentInset = 100, .gutter = 0},
      {.paneWidth = infinity, .maxContentWidth = 700, .contentInset = 100, .gutter = 0},
      {.paneWidth = 900, .maxContentWidth = 700, .contentInset = nan, .gutter = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.paneWidth << " " << c.maxContentWidth << " " << c.contentInset);
    const auto metrics =
        RenderedSectionSheetMetrics::resolve(c.paneWidth, c.maxContentWidth, c.contentInset);
    EXPECT_EQ(metrics.sideGutter, c.gutter);
    EXPECT_EQ(metrics.cornerRadius, 10);
  }
}

TEST(SectionSheetConfiguration, eachStyleDrawsItsOwnDecoration) {
  const themes::Theme light = testTheme(false);
  // The flat style has no decoration at all, which is an empty optional and not a configuration
  // with clear colours.
  EXPECT_EQ(sectionSheetConfiguration(RenderedSurfaceStyle::flat, light, 1, 900, 700, 100),
            std::nullopt);

  const auto cards =
      sectionSheetConfiguration(RenderedSurfaceStyle::sectionSheets, light, 1, 900, 700, 100);
  // Stops the test here if there is no configuration, because the lines below dereference it.
  ASSERT_TRUE(cards);
  EXPECT_EQ(cards->kind, RenderedSectionDecorationKind::cards);
  // An inset of 100 less 22 leaves 78.
  EXPECT_EQ(cards->metrics.sideGutter, 78);
  EXPECT_EQ(cards->fillColor, PlatformColor(paper));
  EXPECT_EQ(cards->borderColor, PlatformColor(kf::Rgba{0, 0, 0, 0.05}));
  EXPECT_EQ(cards->shadowOffset, (ShadowOffset{.width = 0, .height = -4}));

  const auto bordered =
      sectionSheetConfiguration(RenderedSurfaceStyle::bordered, light, 1, 900, 700, 100);
  ASSERT_TRUE(bordered);
  EXPECT_EQ(bordered->metrics.sideGutter, 78);
  // Bordered sheets have a fully clear fill, so their outline is all that marks the section.
  EXPECT_EQ(bordered->fillColor, PlatformColor(kf::Rgba{0, 0, 0, 0}));
  EXPECT_EQ(bordered->borderColor, PlatformColor(grey.withAlpha(0.22)));
  EXPECT_EQ(bordered->borderWidth, 1);

  const auto spine =
      sectionSheetConfiguration(RenderedSurfaceStyle::spine, light, 1, 900, 700, 100);
  ASSERT_TRUE(spine);
  // The spine takes no gutter from the measurements. It uses the content inset of 100 as its
  // horizontal position instead, and its colour comes from the theme's accent.
  EXPECT_EQ(spine->metrics, (RenderedSectionSheetMetrics{.sideGutter = 0, .cornerRadius = 1.5}));
  EXPECT_EQ(spine->spineMetrics.leadingX, 100);
  EXPECT_EQ(spine->fillColor, PlatformColor(accentRed.withAlpha(0.55)));
}

TEST(SectionSheetConfiguration, theCardFillTakesTheClampedWindowOpacity) {
  const themes::Theme theme = testTheme(false);
  const RenderedSectionSheetMetrics metrics{};
  // The opacity is first limited to 0 to 1 and then multiplied by the paper's alpha of 0.8: 1.5
  // counts as 1 and gives 0.8, 0.5 gives 0.4, and -0.2 gives 0. Not-a-number counts as 0, so it
  // can't reach the colour.
  const struct {
    double opacity;
    double alpha;
  } cases[] = {{1.5, 0.8}, {0.5, 0.4}, {-0.2, 0}, {nan, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    EXPECT_DOUBLE_EQ(
        alphaOf(RenderedSectionSheetConfiguration::cards(theme, c.opacity, metrics).fillColor),
        c.alpha);
  }
  themes::Theme named = theme;
  // A system colour has no components to scale, so its name is kept and the opacity goes into its
  // own alpha.
  named.renderedBackground = SystemColor{.name = u"windowBackgroundColor"};
  EXPECT_EQ(RenderedSectionSheetConfiguration::cards(named, 0.5, metrics).fillColor,
            PlatformColor(SystemColor{.name = u"windowBackgroundColor", .alpha = 0.5}));
}

TEST(SectionSheetConfiguration, theSpineFallsBackToTheHeadingColourAndAZeroPosition) {
  themes::Theme theme = testTheme(false);
  // Without an accent in the palette, the heading colour takes over with the same alpha of 0.55.
  theme.paletteOverride = std::map<kf::Text, PlatformColor>{};
  for (const double leadingX : {-4.0, nan, infinity}) {
    SCOPED_TRACE(leadingX);
    const auto spine = RenderedSectionSheetConfiguration::spine(theme, leadingX);
    EXPECT_EQ(spine.fillColor, PlatformColor(headingBlue.withAlpha(0.55)));
    EXPECT_EQ(spine.spineMetrics.leadingX, 0);
  }
}

TEST(SectionSheetConfiguration, switchingToDarkChangesCardsAndBordersSoTheyRedraw) {
  const themes::Theme light = testTheme(false);
  const themes::Theme dark = testTheme(true);
  // Both themes get the same metrics and differ only in isDark, so any difference between the
  // configurations comes from that flag. Equal inputs must also compare equal, or an unchanged
  // theme would look like a change.
  const RenderedSectionSheetMetrics metrics{.sideGutter = 8, .cornerRadius = 10};
  const auto lightCards = RenderedSectionSheetConfiguration::cards(light, 1, metrics);
  const auto darkCards = RenderedSectionSheetConfiguration::cards(dark, 1, metrics);
  EXPECT_NE(lightCards, darkCards);
  EXPECT_EQ(lightCards, RenderedSectionSheetConfiguration::cards(light, 1, metrics));
  EXPECT_EQ(darkCards.borderColor, PlatformColor(kf::Rgba{0, 0, 0, 0.35}));
  EXPECT_FLOAT_EQ(darkCards.shadowOpacity, 0.45F);
  EXPECT_EQ(darkCards.shadowRadius, 14);
  EXPECT_EQ(darkCards.shadowOffset, (ShadowOffset{.width = 0, .height = -5}));
  // In the dark the outline is drawn from the text colour at 0.18, not from the secondary colour
  // at 0.22 as in the light theme.
  EXPECT_EQ(RenderedSectionSheetConfiguration::bordered(dark, metrics).borderColor,
            PlatformColor(ink.withAlpha(0.18)));
}

TEST(SectionSheetBackdropColor, isALittleDarkerInLightness) {
  // The step is measured in OKLCH, where lightness is a separate component: it drops by 0.05 while
  // the hue stays. The tolerances absorb the rounding of converting to RGB and back.
  const auto backdrop = std::get<kf::Rgba>(sectionSheetBackdropColor(paper));
  const auto before = themes::OKLCH::fromRGB({paper.red, paper.green, paper.blue, paper.alpha},
                                             themes::RGBColorSpace::sRGB);
  const auto after = themes::OKLCH::fromRGB(
      {backdrop.red, backdrop.green, backdrop.blue, backdrop.alpha}, themes::RGBColorSpace::sRGB);
  EXPECT_NEAR(after.L, before.L - 0.05, 1e-6);
  EXPECT_NEAR(after.H, before.H, 1e-3);
  EXPECT_EQ(backdrop.alpha, paper.alpha);

  // Black has no lightness left to lose, so the result must stay black and not turn negative.
  const auto fromBlack = std::get<kf::Rgba>(sectionSheetBackdropColor(kf::Rgba{0, 0, 0, 1}));
  EXPECT_NEAR(fromBlack.red, 0, 1e-9);
  EXPECT_NEAR(fromBlack.green, 0, 1e-9);
  EXPECT_NEAR(fromBlack.blue, 0, 1e-9);

  // A named system colour comes back unchanged.
  const PlatformColor named = SystemColor{.name = u"textBackgroundColor"};
  EXPECT_EQ(sectionSheetBackdropColor(named), named);
}

TEST(RenderedReadingSurface, cardsShowTheBackdropAndEveryStyleTheWindowOpacity) {
  const themes::Theme theme = testTheme(false);
  const auto flat = RenderedReadingSurface::make(RenderedSurfaceStyle::flat, theme, 0.5);
  // The paper's alpha of 0.8 times the opacity of 0.5 gives 0.4.
  EXPECT_EQ(flat.fill(), PlatformColor(paper.withAlpha(0.4)));
  // An opacity of 2 is limited to 1. The backdrop must differ from the paper, or the cards would
  // not stand out from the surface around them.
  const auto cards = RenderedReadingSurface::make(RenderedSurfaceStyle::sectionSheets, theme, 2);
  EXPECT_EQ(cards.windowOpacity, 1);
  EXPECT_EQ(cards.fill(), cards.backdropColor);
  EXPECT_NE(cards.backdropColor, cards.backgroundColor);
}

using ReadWindowOpacity = SettingsStoreFixture;

TEST_F(ReadWindowOpacity, isOneWhenAbsentAndWithinTheSlidersRangeOtherwise) {
  EXPECT_EQ(readWindowOpacity(store_), 1);
  // Finite numbers are held between 0.5 and 1, so 0.1 and -3 both give 0.5 and 2 gives 1. Text,
  // infinity and not-a-number give 1, the same as an absent key. Whole numbers are accepted too,
  // and a stored 0 becomes 0.5, so the window can't vanish.
  const std::pair<kf::PlistValue, double> cases[] = {
      {0.7, 0.7},
      {0.5, 0.5},
      {0.1, 0.5},
      {-3.0, 0.5},
      {2.0, 1},
      {nan, 1},
      {std::numeric_limits<double>::infinity(), 1},
      {std::string("half"), 1},
      {1, 1},
      {0, 0.5},
  };
  for (const auto& [stored, drawn] : cases) {
    store_.set("windowOpacity", stored);
    EXPECT_EQ(readWindowOpacity(store_), drawn);
  }
}

}  // namespace
}  // namespace kestrow::rendered
