#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

// A named colour of the desktop ("systemBlue", "controlAccent", …). It stays a name until
// drawing, where the system colour table turns it into an `kf::Rgba` for the current light or
// dark appearance. `alpha`, when present, replaces (does not multiply) the alpha the table
// gives: that is how a tint of a system colour is written.
struct SystemColor {
  kf::Text name;
  std::optional<double> alpha;

  bool operator==(const SystemColor&) const = default;
};

// What the drawing layer colours with: a concrete sRGB value or a named system colour.
using PlatformColor = std::variant<kf::Rgba, SystemColor>;

// The same colour with its alpha replaced.
PlatformColor withAlphaComponent(const PlatformColor& color, double alpha);

}  // namespace kestrow::themes

template <>
struct std::hash<kestrow::themes::SystemColor> {
  std::size_t operator()(const kestrow::themes::SystemColor& color) const noexcept;
};
