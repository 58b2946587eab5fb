#pragma once

#include <string>

#include "core/themes/PlatformColor.h"
#include "platform/base/Rgba.h"

namespace kestrow::settings::ui {

// A colour as CSS writes it ("rgba(r,g,b,a)"), channels clamped; never a decimal comma.
[[nodiscard]] std::string cssColour(const kf::Rgba& colour);
// A theme colour as it is drawn now, its alpha multiplied by `opacity`.
[[nodiscard]] std::string cssColour(const themes::PlatformColor& colour, double opacity);

}  // namespace kestrow::settings::ui
