#pragma once

#include <string>
#include <vector>

namespace kestrow::rendered {

// Which of the theme's text colours a placeholder line takes.
enum class PlaceholderTone { secondary, tertiary };

struct PlaceholderLine {
  std::string text;     // UTF-8, localized
  double fontSize = 0;  // points, system font, default weight
  PlaceholderTone tone = PlaceholderTone::tertiary;
  // Wraps onto centred lines in a narrow pane (the explanatory sentence only).
  bool wraps = false;
  bool operator==(const PlaceholderLine&) const = default;
};

// What a note without sections shows in place of its content, top to bottom; sized from the
// rendered font size so it follows the user's zoom.
struct PlaceholderContent {
  bool showsProgress = false;  // an indeterminate spinner above the lines
  std::vector<PlaceholderLine> lines;
  bool operator==(const PlaceholderContent&) const = default;
};

// A spinner and "Loading…" at 0.87 of the rendered size.
[[nodiscard]] PlaceholderContent loadingStateContent(double renderedFontSize);
// "Nothing to show" at 1.13 of the rendered size over a wrapping hint at 0.87.
[[nodiscard]] PlaceholderContent emptyStateContent(double renderedFontSize);

}  // namespace kestrow::rendered
