#pragma once

namespace kestrow::themes {

// Font weights on the OpenType scale (100-900), which is also Pango's `PangoWeight`: the UI
// turns one into Pango with a cast.
enum class FontWeight : int {
  regular = 400,
  medium = 500,
  semibold = 600,
  bold = 700,
};

// A size and weight of the desktop's UI font in its default design (not monospaced, not
// serif). Points, as Pango's absolute sizes count them.
struct SystemFont {
  double pointSize = 13.0;
  FontWeight weight = FontWeight::regular;

  constexpr bool operator==(const SystemFont&) const = default;
};

// The header and toolbar labels of the panes, the browsers and the small windows.
inline constexpr SystemFont paneHeaderFont{.pointSize = 13.0, .weight = FontWeight::medium};

// Medium text in code, table, math and media views, the cheat sheet and snippet previews.
inline constexpr FontWeight mediumWeight = FontWeight::medium;
// Section headings of the cheat sheet and the rendered pane's layout.
inline constexpr FontWeight boldWeight = FontWeight::bold;
// The metadata chips.
inline constexpr FontWeight semiboldWeight = FontWeight::semibold;

// The bold weight as the text layout engine numbers it (Pango's PANGO_WEIGHT_BOLD), for fonts
// the rendered pane measures with outside the UI toolkit's own font descriptions.
inline constexpr int textSystemBoldWeight = static_cast<int>(FontWeight::bold);

}  // namespace kestrow::themes
