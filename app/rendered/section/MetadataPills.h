#pragma once

#include <vector>

#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataValues.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered {

// One capsule of a heading's metadata chip. `id` is the key, or scope + "." + key; a heading
// that repeats a key gives two pills with the same id, so views keep pills apart by position.
struct MetadataPill {
  kf::Text id;
  kf::Text text;
  themes::PlatformColor tint;

  bool operator==(const MetadataPill&) const = default;
};

// The pills of a heading's metadata: the plain pairs in order, each as its reserved-key
// presentation; then the scoped pairs, scopes in code-point order, each pill "scope: text" in
// the theme's secondary colour. Free-form text gives no pills. Main thread (dates).
[[nodiscard]] std::vector<MetadataPill> metadataPills(
    const markup::MetadataValues& metadata, const themes::Theme& theme,
    const markup::MetadataDateContext& dateContext = markup::MetadataDateContext::current());

// Pill drawing constants, in points and opacities.
inline constexpr double pillSpacing = 6;
inline constexpr double pillHorizontalPadding = 6;
inline constexpr double pillVerticalPadding = 1;
inline constexpr double pillFillOpacity = 0.14;
inline constexpr double pillStrokeOpacity = 0.3;

}  // namespace kestrow::rendered
