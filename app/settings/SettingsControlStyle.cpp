#include "app/settings/SettingsControlStyle.h"

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::settings {

namespace {

kf::Rgba drawnNow(const themes::PlatformColor& color, double opacity) {
  const kf::Rgba value = themes::drawnColor(color, themes::SystemColors::shared());
  return value.withAlpha(value.alpha * opacity);
}

}  // namespace

IndicatorPaint indicatorPaint(const themes::Theme& theme, bool isEnabled) {
  if (isEnabled) {
    const kf::Rgba success = drawnNow(theme.completionSuccess, 1.0);
    return {.fill = success, .ring = success};
  }
  return {.fill = std::nullopt, .ring = drawnNow(theme.completionFailure, 1.0)};
}

ResetButtonColours resetButtonColours(const themes::Theme& theme, bool isHovered) {
  // The secondary colour, not the fainter tertiary one: a dark theme's tertiary text is barely
  // legible on its background, and this is a control.
  return {.text = drawnNow(theme.secondary, 1.0),
          .background = drawnNow(theme.secondary, isHovered ? 0.1 : 0.08)};
}

}  // namespace kestrow::settings
