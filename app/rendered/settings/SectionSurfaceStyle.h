#pragma once

#include <cstdint>
#include <optional>

#include "app/rendered/settings/RenderSettings.h"
#include "core/themes/PlatformColor.h"

namespace kf {
class Defaults;
}

namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered {

enum class RenderedSectionDecorationKind : uint8_t { cards, bordered, spine };

// Where card and border decorations sit: the space between each side of the pane and the
// decoration, and the corner radius, in points.
struct RenderedSectionSheetMetrics {
  double sideGutter = 0;
  double cornerRadius = 10;

  bool operator==(const RenderedSectionSheetMetrics&) const = default;

  // The gutter is the content inset less 22 (never negative) when the pane and a maximum
  // content width are both positive and all three numbers are finite; otherwise 0. The
  // radius is always 10.
  static RenderedSectionSheetMetrics resolve(double paneWidth, double maxContentWidth,
                                             double contentInset);
};

// The horizontal position of the spine's accent bar, in points from the pane's leading edge.
struct RenderedSectionSpineMetrics {
  double leadingX = 0;

  bool operator==(const RenderedSectionSpineMetrics&) const = default;
};

struct ShadowOffset {
  double width = 0;
  double height = 0;

  bool operator==(const ShadowOffset&) const = default;
};

// What the rendered pane layout draws behind each section. The layout compares the one it holds
// with a new one and redraws the decorations only when they differ.
struct RenderedSectionSheetConfiguration {
  RenderedSectionDecorationKind kind = RenderedSectionDecorationKind::cards;
  RenderedSectionSheetMetrics metrics;
  RenderedSectionSpineMetrics spineMetrics;
  themes::PlatformColor fillColor;
  themes::PlatformColor borderColor;
  double borderWidth = 0;
  themes::PlatformColor shadowColor;
  float shadowOpacity = 0;  // 0…1
  double shadowRadius = 0;
  ShadowOffset shadowOffset;

  bool operator==(const RenderedSectionSheetConfiguration&) const = default;

  // Cards filled with the theme's rendered background, its alpha multiplied by the window
  // opacity (clamped to 0…1; not a number counts as 0), with a hairline and a soft shadow.
  static RenderedSectionSheetConfiguration cards(const themes::Theme& theme, double windowOpacity,
                                                 const RenderedSectionSheetMetrics& metrics);
  // Clear sections outlined by a one-point border.
  static RenderedSectionSheetConfiguration bordered(const themes::Theme& theme,
                                                    const RenderedSectionSheetMetrics& metrics);
  // An accent bar at `leadingX` (negative or not finite counts as 0) in the palette's
  // "accent.primary" colour, else the heading colour, at alpha 0.55.
  static RenderedSectionSheetConfiguration spine(const themes::Theme& theme, double leadingX);
};

// The decorations of a surface style; none for `flat`. `contentInset` is the horizontal inset
// of the text column that the pane computes.
[[nodiscard]] std::optional<RenderedSectionSheetConfiguration> sectionSheetConfiguration(
    RenderedSurfaceStyle style, const themes::Theme& theme, double windowOpacity, double paneWidth,
    double maxContentWidth, double contentInset);

// The page behind cards: the colour with its OKLCH lightness lowered by 0.05 (clamped at 0),
// chroma, hue and alpha kept, gamut-mapped back to sRGB. A named system colour has no
// components to work on here and is returned unchanged.
[[nodiscard]] themes::PlatformColor sectionSheetBackdropColor(const themes::PlatformColor& color);

// The colour layer behind the rendered pane: `backdropColor` with cards, `backgroundColor`
// otherwise, drawn at `windowOpacity`.
struct RenderedReadingSurface {
  RenderedSurfaceStyle style = RenderedSurfaceStyle::flat;
  themes::PlatformColor backgroundColor;
  themes::PlatformColor backdropColor;
  double windowOpacity = 1;  // 0…1

  bool operator==(const RenderedReadingSurface&) const = default;

  // The surface for a style over a theme's rendered background; the opacity is clamped to
  // 0…1 (not a number counts as 0).
  static RenderedReadingSurface make(RenderedSurfaceStyle style, const themes::Theme& theme,
                                     double windowOpacity);

  // The colour to fill with (its own alpha times the window opacity).
  [[nodiscard]] themes::PlatformColor fill() const;
};

// An opacity from the settings file made safe to draw with: clamped to 0…1, not a number 0.
[[nodiscard]] double clampedOpacity(double opacity);

// The window opacity the settings' slider allows.
inline constexpr double minimumWindowOpacity = 0.5;

// The opacity the window is drawn with for a stored "windowOpacity": within the slider's
// 0.5…1, so that a value set by hand cannot make the window too faint to repair; 1 when none
// is stored or it is not finite.
[[nodiscard]] double windowOpacityFromStored(std::optional<double> stored);

// windowOpacityFromStored of the store's "windowOpacity" (a number the store holds exactly).
[[nodiscard]] double readWindowOpacity(const kf::Defaults& store);

}  // namespace kestrow::rendered
