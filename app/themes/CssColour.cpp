/*
 * Turns colours into CSS text: a themed colour is first drawn to sRGB against the shared system
 * colours, then both overloads end in one formatter that bounds each number.
 */
#include "app/themes/CssColour.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::themes {
namespace {

// Infinities give 0 like NaN does, since `clamp` would turn +inf into 1.
double unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

std::string channel(double value) {
  return std::to_string(static_cast<int>(std::lround(unit(value) * 255)));
}

}  // namespace

std::string cssColour(const kf::Rgba& colour) {
  char alpha[32];
  // `to_chars` writes no terminating zero, so the string ends at `end.ptr`.
  const auto end =
      std::to_chars(alpha, alpha + sizeof alpha, unit(colour.alpha), std::chars_format::fixed, 3);
  return "rgba(" + channel(colour.red) + ", " + channel(colour.green) + ", " +
         channel(colour.blue) + ", " + std::string(alpha, end.ptr) + ")";
}

std::string cssColour(const PlatformColor& colour, double opacity) {
  const kf::Rgba drawn = drawnColor(colour, SystemColors::shared());
  return cssColour(drawn.withAlpha(drawn.alpha * opacity));
}

}  // namespace kestrow::themes
