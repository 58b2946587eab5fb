#include "app/palette/PaletteOverlayChrome.h"

#include <algorithm>

namespace kestrow::palette {

PaletteOverlayChrome PaletteOverlayChrome::forSize(double width, double height) {
  const double topPadding = std::max(height * 0.27, 24.0);
  // The header (44) and its divider (1) sit above the list; 24 points stay free below it.
  return {.topPadding = topPadding,
          .cardWidth = std::min(width - 32, maxCardWidth),
          .maxListHeight = height - topPadding - 45 - 24};
}

double PaletteOverlayChrome::cap() const { return std::min(maxListHeight, listCap); }

double PaletteOverlayChrome::listHeight(int64_t count, double rowHeight) const {
  const double content = rowHeight * static_cast<double>(count) + 2 * listPadding;
  return std::max(std::min(content, cap()), rowHeight + 2 * listPadding);
}

}  // namespace kestrow::palette
