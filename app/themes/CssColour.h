#pragma once

#include <string>

#include "core/themes/PlatformColor.h"
#include "platform/base/Rgba.h"

namespace kestrow::themes {

// A colour as CSS text, "rgba(51, 102, 153, 0.500)": channels clamped to 0…1 (NaN reads as 0)
// and rounded to 0…255, alpha with three decimals and always a decimal point, whatever the
// process locale (CSS refuses a decimal comma).
[[nodiscard]] std::string cssColour(const kf::Rgba& colour);

// The colour as it is drawn now (a named system colour looked up for the current appearance),
// its alpha multiplied by `opacity`.
[[nodiscard]] std::string cssColour(const PlatformColor& colour, double opacity = 1.0);

}  // namespace kestrow::themes
