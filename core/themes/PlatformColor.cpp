/*
 * Replaces the alpha of a concrete or named colour and hashes named ones.
 */
#include "core/themes/PlatformColor.h"

namespace kestrow::themes {

PlatformColor withAlphaComponent(const PlatformColor& color, double alpha) {
  if (const auto* rgba = std::get_if<kf::Rgba>(&color)) return rgba->withAlpha(alpha);
  // The variant has just two alternatives, so this is a name; it stays unresolved.
  const auto& named = std::get<SystemColor>(color);
  return SystemColor{.name = named.name, .alpha = alpha};
}

}  // namespace kestrow::themes

std::size_t std::hash<kestrow::themes::SystemColor>::operator()(
    const kestrow::themes::SystemColor& color) const noexcept {
  std::size_t seed = std::hash<kf::Text>{}(color.name);
  // An absent alpha adds nothing, while an explicit 0.0 is still mixed in.
  if (color.alpha) {
    seed ^= std::hash<uint64_t>{}(kf::detail::hashBitsOfDouble(*color.alpha)) +
            0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}
