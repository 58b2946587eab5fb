#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/rendered/RenderedSection.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// A first guess of where the sections of a note start before the pane has measured any of
// them: fixed height rules per chunk kind from the section model, the font size and the media
// maximum height alone. Measured layout corrects it later. Main thread (the sections are
// observed models).

// The estimated height of one chunk at font size `fontSize`, with media shown up to
// `mediaMaxHeight` points high.
[[nodiscard]] double estimatedChunkHeight(const ChunkValue& chunk, double fontSize,
                                          double mediaMaxHeight);

// Heading plus body of a section, without the gap that separates it from the next one.
[[nodiscard]] double estimatedSectionHeight(const RenderedSection& section, double fontSize,
                                            double mediaMaxHeight);

// Section id -> estimated top; the first section starts at `startOffset` and sections are 28
// points apart. A repeated id keeps the later section's top.
[[nodiscard]] std::unordered_map<kf::Text, double> estimatedSectionOffsets(
    const std::vector<RenderedSectionPtr>& sections, double fontSize, double startOffset,
    double mediaMaxHeight);

// The estimated y of source line `line`, interpolated inside the section that holds it. When
// `hintLine` lies in another section than the line, that section's top is the answer. None
// without sections or when no section holds the line.
[[nodiscard]] std::optional<double> estimatedScrollOffset(
    int64_t line, const std::vector<RenderedSectionPtr>& sections, std::optional<int64_t> hintLine,
    double fontSize, double startOffset, double mediaMaxHeight);

}  // namespace kestrow::rendered
