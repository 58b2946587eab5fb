#pragma once

#include <cstdint>

namespace kestrow::palette {

// The geometry of the card the command palette and the note switcher share, from the size of
// the area the overlay covers (points): the card hangs from a padding of 27 % of the height (at
// least 24), is at most 560 wide with 16 points kept free each side, and its list grows with
// its rows up to 360 points or what the window leaves below the card's header.
struct PaletteOverlayChrome {
  static constexpr double headerHeight = 44;
  static constexpr double maxCardWidth = 560;
  static constexpr double listCap = 360;
  static constexpr double listPadding = 4;

  double topPadding = 0;
  double cardWidth = 0;
  double maxListHeight = 0;

  [[nodiscard]] static PaletteOverlayChrome forSize(double width, double height);
  // min(maxListHeight, 360).
  [[nodiscard]] double cap() const;
  // The rows plus 4 points above and below, within the cap, never shorter than one row.
  [[nodiscard]] double listHeight(int64_t count, double rowHeight) const;
  bool operator==(const PaletteOverlayChrome&) const = default;
};

}  // namespace kestrow::palette
