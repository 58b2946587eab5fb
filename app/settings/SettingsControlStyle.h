#pragma once

#include <optional>

#include "app/themes/Theme.h"
#include "platform/base/Rgba.h"

// What the small shared controls of the settings panels draw, apart from the widgets: the
// on/off indicator beside an entry and the quiet panel-wide action button.
namespace kestrow::settings {

// A circle centred in a square; the whole square takes clicks. The ring lies inside the
// circle's edge.
struct IndicatorGeometry {
  static constexpr double square = 24;
  static constexpr double diameter = 14;
  static constexpr double ringWidth = 1.5;
};

// On: filled and ringed in the theme's success colour. Off: no fill at all (what lies behind
// shows through) and a ring in the failure colour.
struct IndicatorPaint {
  std::optional<kf::Rgba> fill;
  kf::Rgba ring;
  bool operator==(const IndicatorPaint&) const = default;
};
[[nodiscard]] IndicatorPaint indicatorPaint(const themes::Theme& theme, bool isEnabled);

// The reset button's text (caption size, medium weight) in the secondary colour, on a rounded
// background of the secondary colour that only changes its opacity with the pointer.
struct ResetButtonGeometry {
  static constexpr double horizontalInset = 12;
  static constexpr double verticalInset = 6;
  static constexpr double cornerRadius = 6;
  static constexpr double fadeSeconds = 0.15;
};
struct ResetButtonColours {
  kf::Rgba text;
  kf::Rgba background;
  bool operator==(const ResetButtonColours&) const = default;
};
[[nodiscard]] ResetButtonColours resetButtonColours(const themes::Theme& theme, bool isHovered);

}  // namespace kestrow::settings
