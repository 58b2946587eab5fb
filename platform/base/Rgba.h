#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace kf {

// A colour as the toolkit draws it: gamma-encoded sRGB with straight (not premultiplied)
// alpha, each component nominally 0…1. Producers clamp; this type does not.
struct Rgba {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 1.0;

  bool operator==(const Rgba&) const = default;

  // The same colour with its alpha replaced (not multiplied).
  [[nodiscard]] constexpr Rgba withAlpha(double newAlpha) const {
    return {.red = red, .green = green, .blue = blue, .alpha = newAlpha};
  }
};

namespace detail {

// Bits of a double for hashing, with -0.0 fed as +0.0 so that values equal under == hash
// alike.
inline uint64_t hashBitsOfDouble(double value) {
  if (value == 0.0) value = 0.0;
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace detail

}  // namespace kf

template <>
struct std::hash<kf::Rgba> {
  std::size_t operator()(const kf::Rgba& color) const noexcept {
    std::size_t seed = 0;
    for (double component : {color.red, color.green, color.blue, color.alpha}) {
      seed ^= std::hash<uint64_t>{}(kf::detail::hashBitsOfDouble(component)) +
              0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
  }
};
