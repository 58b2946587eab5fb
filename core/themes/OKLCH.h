#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "platform/base/Text.h"

namespace kestrow::themes {

// The two RGB spaces a theme may draw in. The raw values are "sRGB" and "displayP3".
enum class RGBColorSpace : uint8_t { sRGB, displayP3 };

kf::TextView rawValue(RGBColorSpace space);
// Exact, case-sensitive match of a raw value; "SRGB" and "p3" give none.
std::optional<RGBColorSpace> rgbColorSpaceFromRawValue(kf::TextView raw);

// Whether `OKLCH::toRGB` pulls out-of-gamut colours back by reducing chroma or only clamps.
enum class GamutMapping : uint8_t { off, on };

// Whether `RGB::hexString` always writes the alpha digits or only for translucent colours.
enum class IncludeAlpha : uint8_t { no, yes };

// Gamma-encoded components in whichever space produced them (the value does not record it).
// Only `OKLCH::toRGB` and `clamped` promise components in 0…1.
struct RGB {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double alpha = 1.0;

  // Equal when all four components compare equal as doubles: NaN is unequal to itself and
  // -0 equals +0.
  bool operator==(const RGB&) const = default;

  // "#rrggbb" or "#rrggbbaa" (the "#" optional), ASCII hex digits of either case, exactly 6 or
  // 8 characters; short forms like "#abc" give none.
  static std::optional<RGB> fromHex(kf::TextView text);

  // "#" and lower-case hex digits of the clamped components, rounded half away from zero.
  // The alpha pair is written when asked for or when the alpha is below 0.999999.
  [[nodiscard]] kf::Text hexString(IncludeAlpha includeAlpha = IncludeAlpha::no) const;
  [[nodiscard]] RGB clamped() const;

  // True when a component lies outside 0…1 by more than 0.000001, or is NaN.
  static bool isOutOfGamut(double r, double g, double b);
};

// Linear-light sRGB, unbounded.
struct LinearSRGB {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;

  bool operator==(const LinearSRGB&) const = default;
};

// Cartesian OKLab with alpha.
struct OKLab {
  double L = 0.0;
  double a = 0.0;
  double b = 0.0;
  double alpha = 1.0;

  bool operator==(const OKLab&) const = default;

  static LinearSRGB toLinearSRGB(double L, double a, double b);
  // Encoded in `space`, not clamped; alpha copied.
  [[nodiscard]] RGB toRGB(RGBColorSpace space) const;
  // `rgb` read as encoded components of `space`; alpha copied.
  static OKLab fromRGB(const RGB& rgb, RGBColorSpace space);
};

// Polar OKLab: the form every theme colour is held in. `H` is in degrees; every operation
// here that produces a hue gives one in [0, 360), but a caller's hue may be anything.
struct OKLCH {
  double L = 0.0;
  double C = 0.0;
  double H = 0.0;
  double alpha = 1.0;

  bool operator==(const OKLCH&) const = default;

  [[nodiscard]] OKLab toOKLab() const;
  static OKLCH fromOKLab(const OKLab& lab);
  static OKLCH fromRGB(const RGB& rgb, RGBColorSpace space);

  // Encoded RGB in `space` with every component in 0…1, except that an out-of-gamut colour
  // at the white or black end keeps the caller's alpha unclamped. With gamut mapping on, an
  // out-of-gamut colour keeps its lightness and hue and takes the largest chroma (of 16
  // bisection steps) that fits.
  [[nodiscard]] RGB toRGB(RGBColorSpace space, GamutMapping mapping) const;

  // Alpha := newAlpha clamped to 0…1.
  [[nodiscard]] OKLCH withAlpha(double newAlpha) const;
  // L moved by `points` percentage points and clamped to 0…1.
  [[nodiscard]] OKLCH lightened(double points) const;
  [[nodiscard]] OKLCH darkened(double points) const;
  // C scaled by (1 − percent/100), never below 0 (a negative percent saturates).
  [[nodiscard]] OKLCH desaturated(double percent) const;
  // H turned by `degrees`, wrapped into [0, 360).
  [[nodiscard]] OKLCH rotated(double degrees) const;

  // Linear interpolation in Cartesian OKLab (alpha straight, not premultiplied); `t`, the
  // weight of `second`, is clamped to 0…1 with NaN as 0. Opposite hues pass through grey.
  static OKLCH mix(const OKLCH& first, const OKLCH& second, double t);
};

// 0…1, with NaN (and anything not ≥ 0) as 0.
double clampUnit(double value);

}  // namespace kestrow::themes

// The hashes feed the four components in order, -0.0 as +0.0, so equal values hash alike.
template <>
struct std::hash<kestrow::themes::RGB> {
  std::size_t operator()(const kestrow::themes::RGB& value) const noexcept;
};
template <>
struct std::hash<kestrow::themes::OKLab> {
  std::size_t operator()(const kestrow::themes::OKLab& value) const noexcept;
};
template <>
struct std::hash<kestrow::themes::OKLCH> {
  std::size_t operator()(const kestrow::themes::OKLCH& value) const noexcept;
};
