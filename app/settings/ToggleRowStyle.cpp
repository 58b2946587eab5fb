/*
 * Computes the colours and knob position of a toggle row from the theme and a slide fraction, and
 * carries out its click. Colours and position pass the fraction through the same clamp, so track
 * and knob agree at every point of the slide.
 */
#include "app/settings/ToggleRowStyle.h"

#include <algorithm>
#include <cmath>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::settings {

namespace {

kf::Rgba drawn(const themes::PlatformColor& color, double opacity) {
  const kf::Rgba value = themes::drawnColor(color, themes::SystemColors::shared());
  // The opacity scales the colour's own alpha instead of replacing it, so a theme colour that is
  // already translucent stays proportionally so.
  return value.withAlpha(value.alpha * opacity);
}

double mix(double from, double to, double fraction) { return from + (to - from) * fraction; }

kf::Rgba mix(const kf::Rgba& from, const kf::Rgba& to, double fraction) {
  return {.red = mix(from.red, to.red, fraction),
          .green = mix(from.green, to.green, fraction),
          .blue = mix(from.blue, to.blue, fraction),
          .alpha = mix(from.alpha, to.alpha, fraction)};
}

double clampedFraction(double fraction) {
  // std::clamp would let NaN through, so any non-finite fraction, infinity included, counts as
  // off.
  return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

}  // namespace

ToggleColours toggleColours(const themes::Theme& theme, double onFraction) {
  const double on = clampedFraction(onFraction);
  return {.label = drawn(theme.renderedText, 1.0),
          .subtitle = drawn(theme.secondary, 0.6),
          .trackFill = mix(drawn(theme.secondary, 0.1), drawn(theme.secondary, 0.25), on),
          // The outline and the knob keep the secondary colour's full strength when off: on a
          // dark theme a dimmed knob would vanish into its track.
          .trackBorder = drawn(theme.secondary, 0.6),
          .knob = drawn(theme.secondary, 1.0),
          .cardFill = drawn(theme.secondary, 0.08),
          .cardBorder = drawn(theme.secondary, 0.3)};
}

double knobLeadingEdge(double onFraction) {
  // 36 - 14 - 2 * 3 = 16, so the edge lies at 3 when off, 11 halfway and 19 when on, where the
  // knob ends at 33, 3 short of the track's end.
  const double travel =
      ToggleGeometry::trackWidth - ToggleGeometry::knobDiameter - 2 * ToggleGeometry::knobInset;
  return ToggleGeometry::knobInset + travel * clampedFraction(onFraction);
}

std::string toggleAccessibleValue(bool isOn) { return isOn ? "On" : "Off"; }

bool toggleClicked(bool isEnabled, const ToggleBinding& binding) {
  // Both functions are tested before either runs, since calling an empty one would throw.
  if (!isEnabled || !binding.get || !binding.set) return false;
  binding.set(!binding.get());
  return true;
}

}  // namespace kestrow::settings
