#pragma once

#include <array>
#include <unordered_map>

#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class CalloutStore;
}

namespace kestrow::exporting {

// Callout icon symbol names → Lucide icon names, as Obsidian draws them. Built once.
[[nodiscard]] const std::unordered_map<kf::Text, kf::Text>& lucideIconTable();
// The Lucide name for a callout icon; "pencil" for a symbol the table lacks.
[[nodiscard]] kf::Text lucideIcon(kf::TextView symbol);

// The colour as whole sRGB components 0–255 (halves away from zero); 128, 128, 128 when it
// cannot be resolved.
[[nodiscard]] std::array<int, 3> calloutRGB(const themes::PlatformColor& color);

// A style sheet for an Obsidian vault's snippets folder that gives every custom callout type
// its colour and icon, after the fixed "code" and "math" rules. Ends with "}" and a line feed.
[[nodiscard]] kf::Text obsidianCalloutCSS(const markup::CalloutStore& store);

}  // namespace kestrow::exporting
