#pragma once

namespace kestrow::commands {

// The look of a toolbar icon button: a fixed frame that is wholly its hit and hover area, and
// an opacity that tells an active, a hovered and an idle button apart (fading 0.15 s).
struct TintedCardModifier {
  static constexpr double activeOpacity = 1.0;
  static constexpr double hoveredOpacity = 0.8;
  static constexpr double idleOpacity = 0.4;
  static constexpr double defaultWidth = 28;
  static constexpr double defaultHeight = 24;

  bool isActive = false;
  // The symbol in the theme's secondary colour rather than the rendered text colour.
  bool dimForeground = false;
  double width = defaultWidth;
  double height = defaultHeight;

  [[nodiscard]] constexpr double opacity(bool isHovered) const {
    if (isActive) return activeOpacity;
    return isHovered ? hoveredOpacity : idleOpacity;
  }
};

// The capsule behind a row of toolbar buttons: 10 points of material left and right, 6 above
// and below.
struct ToolbarPillModifier {
  static constexpr double horizontalPadding = 10;
  static constexpr double verticalPadding = 6;
};

}  // namespace kestrow::commands
