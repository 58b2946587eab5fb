/*
 * Works out the colours, sizes and opacities drawn behind rendered sections, as plain values with
 * no state kept between calls. sectionSheetConfiguration() picks a builder by style, handing cards
 * and borders a computed gutter and the spine the bare inset. Separately,
 * RenderedReadingSurface::make() prepares the layer beneath the sections and fill() chooses its
 * colour. Window opacity reaches a colour by scaling the alpha it already has.
 */
#include "app/rendered/settings/SectionSurfaceStyle.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <variant>

#include "app/themes/Theme.h"
#include "core/themes/OKLCH.h"
#include "core/themes/Palette.h"
#include "platform/base/Defaults.h"

namespace kestrow::rendered {
namespace {

using themes::PlatformColor;

constexpr kf::Rgba clear{.red = 0, .green = 0, .blue = 0, .alpha = 0};
constexpr kf::Rgba black{.red = 0, .green = 0, .blue = 0, .alpha = 1};

// The colour with its alpha multiplied (a named colour's own alpha counts as 1 when unset).
PlatformColor multipliedAlpha(const PlatformColor& color, double factor) {
  // Components carry their own alpha, so 0.8 with a factor of 0.5 gives 0.4. Anything else must be
  // a SystemColor, since the std::get below throws for another alternative.
  if (const auto* rgba = std::get_if<kf::Rgba>(&color)) {
    return rgba->withAlpha(rgba->alpha * factor);
  }
  const auto& named = std::get<themes::SystemColor>(color);
  return themes::withAlphaComponent(color, named.alpha.value_or(1) * factor);
}

// Builds a temporary Palette on each call to use its slot lookup; the heading colour serves themes
// for which that finds nothing.
PlatformColor accentColor(const themes::Theme& theme) {
  themes::Palette palette;
  for (const auto& [slot, color] : theme.palette()) {
    palette.colors.emplace(themes::PaletteSlot{.id = slot}, color);
  }
  return palette.color(u"accent.primary").value_or(theme.heading);
}

}  // namespace

double clampedOpacity(double opacity) {
  // NaN has to be caught before the clamp, which does not define a result for it. Infinity needs
  // no such care and becomes 1.
  if (std::isnan(opacity)) return 0;
  return std::clamp(opacity, 0.0, 1.0);
}

// Bad input gives full opacity here, where clampedOpacity() turns NaN into 0. A stored 0.2 becomes
// 0.5, 0.7 stays, and 3 becomes 1.
double windowOpacityFromStored(std::optional<double> stored) {
  if (!stored || !std::isfinite(*stored)) return 1;
  return std::clamp(*stored, minimumWindowOpacity, 1.0);
}

double readWindowOpacity(const kf::Defaults& store) {
  return windowOpacityFromStored(store.storedDouble("windowOpacity"));
}

RenderedSectionSheetMetrics RenderedSectionSheetMetrics::resolve(double paneWidth,
                                                                 double maxContentWidth,
                                                                 double contentInset) {
  // The two widths only switch the gutter on; they do not scale it. With both positive, an inset
  // of 60 gives 38 and one of 10 gives 0. A maximum width of 0, meaning none, gives 0 for any
  // inset.
  const bool applies = std::isfinite(paneWidth) && std::isfinite(maxContentWidth) &&
                       std::isfinite(contentInset) && paneWidth > 0 && maxContentWidth > 0;
  return {.sideGutter = applies ? std::max(contentInset - 22, 0.0) : 0, .cornerRadius = 10};
}

// Window opacity scales the fill alone; the border and shadow keep fixed strengths that depend on
// whether the theme is dark.
RenderedSectionSheetConfiguration RenderedSectionSheetConfiguration::cards(
    const themes::Theme& theme, double windowOpacity, const RenderedSectionSheetMetrics& metrics) {
  const bool dark = theme.isDark;
  return {
      .kind = RenderedSectionDecorationKind::cards,
      .metrics = metrics,
      .spineMetrics = {.leadingX = 0},
      .fillColor = multipliedAlpha(theme.renderedBackground, clampedOpacity(windowOpacity)),
      .borderColor = black.withAlpha(dark ? 0.35 : 0.05),
      .borderWidth = 0.5,
      .shadowColor = black,
      .shadowOpacity = dark ? 0.45F : 0.1F,
      .shadowRadius = dark ? 14.0 : 12.0,
      .shadowOffset = {.width = 0, .height = dark ? -5.0 : -4.0},
  };
}

RenderedSectionSheetConfiguration RenderedSectionSheetConfiguration::bordered(
    const themes::Theme& theme, const RenderedSectionSheetMetrics& metrics) {
  // The unused spine and shadow fields are set to neutral values because equality compares them as
  // well.
  return {
      .kind = RenderedSectionDecorationKind::bordered,
      .metrics = metrics,
      .spineMetrics = {.leadingX = 0},
      .fillColor = clear,
      .borderColor = theme.isDark ? themes::withAlphaComponent(theme.renderedText, 0.18)
                                  : themes::withAlphaComponent(theme.secondary, 0.22),
      .borderWidth = 1,
      .shadowColor = clear,
      .shadowOpacity = 0,
      .shadowRadius = 0,
      .shadowOffset = {},
  };
}

RenderedSectionSheetConfiguration RenderedSectionSheetConfiguration::spine(
    const themes::Theme& theme, double leadingX) {
  // The corner radius here rounds the bar, not a card. An inset of 24 is used as it is, while -8
  // or infinity puts the bar at 0.
  return {
      .kind = RenderedSectionDecorationKind::spine,
      .metrics = {.sideGutter = 0, .cornerRadius = 1.5},
      .spineMetrics = {.leadingX = std::isfinite(leadingX) && leadingX > 0 ? leadingX : 0},
      .fillColor = themes::withAlphaComponent(accentColor(theme), 0.55),
      .borderColor = clear,
      .borderWidth = 0,
      .shadowColor = clear,
      .shadowOpacity = 0,
      .shadowRadius = 0,
      .shadowOffset = {},
  };
}

std::optional<RenderedSectionSheetConfiguration> sectionSheetConfiguration(
    RenderedSurfaceStyle style, const themes::Theme& theme, double windowOpacity, double paneWidth,
    double maxContentWidth, double contentInset) {
  switch (style) {
    case RenderedSurfaceStyle::flat:
      return std::nullopt;
    case RenderedSurfaceStyle::sectionSheets:
      return RenderedSectionSheetConfiguration::cards(
          theme, windowOpacity,
          RenderedSectionSheetMetrics::resolve(paneWidth, maxContentWidth, contentInset));
    case RenderedSurfaceStyle::bordered:
      return RenderedSectionSheetConfiguration::bordered(
          theme, RenderedSectionSheetMetrics::resolve(paneWidth, maxContentWidth, contentInset));
    // Takes the inset without the gutter rule: for 40 the bar sits at 40, where cards with valid
    // widths get a gutter of 18.
    case RenderedSurfaceStyle::spine:
      return RenderedSectionSheetConfiguration::spine(theme, contentInset);
  }
  return std::nullopt;
}

PlatformColor sectionSheetBackdropColor(const PlatformColor& color) {
  const auto* rgba = std::get_if<kf::Rgba>(&color);
  if (rgba == nullptr) return color;
  constexpr themes::RGBColorSpace space = themes::RGBColorSpace::sRGB;
  themes::OKLCH lch = themes::OKLCH::fromRGB(
      {.r = rgba->red, .g = rgba->green, .b = rgba->blue, .alpha = rgba->alpha}, space);
  // A lightness of 0.95 becomes 0.90, and 0.03 stops at 0.
  lch.L = std::clamp(lch.L - 0.05, 0.0, 1.0);
  // Keeping the chroma at a lower lightness can leave the sRGB range, hence the gamut mapping.
  // Alpha is then taken from the source colour.
  const themes::RGB darker = lch.toRGB(space, themes::GamutMapping::on);
  return kf::Rgba{.red = darker.r, .green = darker.g, .blue = darker.b, .alpha = rgba->alpha};
}

RenderedReadingSurface RenderedReadingSurface::make(RenderedSurfaceStyle style,
                                                    const themes::Theme& theme,
                                                    double windowOpacity) {
  // Both colours are filled in whatever the style, so fill() can choose between them from the
  // style field alone.
  return {
      .style = style,
      .backgroundColor = theme.renderedBackground,
      .backdropColor = sectionSheetBackdropColor(theme.renderedBackground),
      .windowOpacity = clampedOpacity(windowOpacity),
  };
}

PlatformColor RenderedReadingSurface::fill() const {
  const PlatformColor& base =
      style == RenderedSurfaceStyle::sectionSheets ? backdropColor : backgroundColor;
  // Clamped again because the fields are public and may be set without make().
  return multipliedAlpha(base, clampedOpacity(windowOpacity));
}

}  // namespace kestrow::rendered
