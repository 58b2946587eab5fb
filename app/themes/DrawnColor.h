#pragma once

#include <cstdint>

#include "core/themes/PlatformColor.h"
#include "platform/base/Rgba.h"

namespace kestrow::themes {

class SystemColors;
enum class ColorAppearance : uint8_t;

// The sRGB value a colour is drawn with now: a concrete colour as it is; a named system colour
// looked up in `systemColors` for the current appearance, its alpha replaced when the colour
// carries one. A name the table lacks draws as opaque mid grey.
[[nodiscard]] kf::Rgba drawnColor(const PlatformColor& color, const SystemColors& systemColors);
// The same with a named colour taken in `appearance`, whichever is current: what a preview of a
// theme that is not in use draws with.
[[nodiscard]] kf::Rgba drawnColor(const PlatformColor& color, ColorAppearance appearance);

}  // namespace kestrow::themes
