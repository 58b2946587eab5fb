/*
 * Compares the colours computed for settings indicators and reset buttons with the theme colours
 * they should come from, resolved by one shared helper.
 */
#include <gtest/gtest.h>

#include "app/settings/SettingsControlStyle.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::settings {
namespace {

// Scales the colour's own alpha instead of replacing it: a colour of alpha 0.5 drawn at 0.08 ends
// up at 0.04.
kf::Rgba drawnAt(const themes::PlatformColor& color, double opacity) {
  const kf::Rgba value = themes::drawnColor(color, themes::SystemColors::shared());
  return value.withAlpha(value.alpha * opacity);
}

TEST(SettingsControlStyle, anIndicatorIsFilledOnlyWhileOn) {
  const themes::Theme& theme = themes::Theme::fallback();
  const IndicatorPaint on = indicatorPaint(theme, true);
  // Stops the test here if there is no fill, since the next line dereferences it.
  ASSERT_TRUE(on.fill);
  EXPECT_EQ(*on.fill, drawnAt(theme.completionSuccess, 1));
  EXPECT_EQ(on.ring, drawnAt(theme.completionSuccess, 1));
  const IndicatorPaint off = indicatorPaint(theme, false);
  EXPECT_FALSE(off.fill);
  EXPECT_EQ(off.ring, drawnAt(theme.completionFailure, 1));
}

TEST(SettingsControlStyle, theResetButtonsHoverChangesOnlyItsBackground) {
  themes::Theme darkTheme = themes::Theme::fallback();
  // A second, light secondary colour shows that the button follows the theme it is given and not
  // the fallback's values.
  darkTheme.secondary = themes::PlatformColor(kf::Rgba{.red = 0.9, .green = 0.9, .blue = 0.9});
  const themes::Theme& dark = darkTheme;
  for (const themes::Theme* theme : {&themes::Theme::fallback(), &dark}) {
    const ResetButtonColours rest = resetButtonColours(*theme, false);
    const ResetButtonColours hovered = resetButtonColours(*theme, true);
    EXPECT_EQ(rest.text, hovered.text);
    EXPECT_EQ(rest.text, drawnAt(theme->secondary, 1));
    EXPECT_EQ(rest.background, drawnAt(theme->secondary, 0.08));
    EXPECT_EQ(hovered.background, drawnAt(theme->secondary, 0.1));
  }
}

}  // namespace
}  // namespace kestrow::settings
