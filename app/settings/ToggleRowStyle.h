#pragma once

#include <functional>
#include <string>

#include "app/themes/Theme.h"
#include "platform/base/Rgba.h"

// What the settings toggle rows draw and do, apart from the widgets.
namespace kestrow::settings {

// The switch: a 36 × 20 capsule with a 14-point knob 3 points in from either end, so the knob
// travels 16 points.
struct ToggleGeometry {
  static constexpr double trackWidth = 36;
  static constexpr double trackHeight = 20;
  static constexpr double knobDiameter = 14;
  static constexpr double knobInset = 3;
  static constexpr double animationSeconds = 0.15;
  // The master card's padding, outside the row's click area.
  static constexpr double cardPadding = 12;
  static constexpr double cardCornerRadius = 6;
};

// The colours of a row, all from the theme. `onFraction` is the switch's place between off (0)
// and on (1) while it slides: the track's fill blends over the same curve; the knob keeps its
// colour.
struct ToggleColours {
  kf::Rgba label;
  kf::Rgba subtitle;
  kf::Rgba trackFill;
  kf::Rgba trackBorder;
  kf::Rgba knob;
  // The master card's background and border.
  kf::Rgba cardFill;
  kf::Rgba cardBorder;
  bool operator==(const ToggleColours&) const = default;
};
[[nodiscard]] ToggleColours toggleColours(const themes::Theme& theme, double onFraction);

// The knob's left edge from the track's left edge.
[[nodiscard]] double knobLeadingEdge(double onFraction);

// What assistive technology reads as the row's value.
[[nodiscard]] std::string toggleAccessibleValue(bool isOn);

// A two-way binding to the setting a row edits.
struct ToggleBinding {
  std::function<bool()> get;
  std::function<void(bool)> set;
};

// A click on the row: flips the bound value unless the row is disabled. Returns whether it
// wrote.
bool toggleClicked(bool isEnabled, const ToggleBinding& binding);

}  // namespace kestrow::settings
