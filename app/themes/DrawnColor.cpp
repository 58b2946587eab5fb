#include "app/themes/DrawnColor.h"

#include "app/themes/SystemColors.h"

namespace kestrow::themes {

kf::Rgba drawnColor(const PlatformColor& color, const SystemColors& systemColors) {
  if (const auto* rgba = std::get_if<kf::Rgba>(&color)) return *rgba;
  const auto& named = std::get<SystemColor>(color);
  const kf::Rgba base =
      systemColors.color(named.name).value_or(kf::Rgba{.red = 0.5, .green = 0.5, .blue = 0.5});
  return named.alpha ? base.withAlpha(*named.alpha) : base;
}

}  // namespace kestrow::themes
