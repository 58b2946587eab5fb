/*
 * Resolves a theme colour to sRGB; both overloads return a concrete colour untouched and differ
 * only in how they choose a named colour's appearance.
 */
#include "app/themes/DrawnColor.h"

#include "app/themes/SystemColors.h"

namespace kestrow::themes {

namespace {

kf::Rgba drawnNamed(const SystemColor& named, const std::optional<kf::Rgba>& value) {
  // The grey goes through the alpha step below too, so an unknown name carrying alpha 0.3 draws as
  // grey at 0.3.
  const kf::Rgba base = value.value_or(kf::Rgba{.red = 0.5, .green = 0.5, .blue = 0.5});
  return named.alpha ? base.withAlpha(*named.alpha) : base;
}

}  // namespace

kf::Rgba drawnColor(const PlatformColor& color, const SystemColors& systemColors) {
  if (const auto* rgba = std::get_if<kf::Rgba>(&color)) return *rgba;
  const auto& named = std::get<SystemColor>(color);
  return drawnNamed(named, systemColors.color(named.name));
}

kf::Rgba drawnColor(const PlatformColor& color, ColorAppearance appearance) {
  if (const auto* rgba = std::get_if<kf::Rgba>(&color)) return *rgba;
  const auto& named = std::get<SystemColor>(color);
  return drawnNamed(named, SystemColors::color(named.name, appearance));
}

}  // namespace kestrow::themes
