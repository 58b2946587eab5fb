/*
 * Turns the coloured stretches of a math or timer line into one row string for layout, or into
 * their joined plain text. Colour takes two steps: a theme is first resolved into drawn colours,
 * and each run then picks its slot from that set while the row is built.
 */
#include "app/rendered/mathtimers/LineRuns.h"

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"

namespace kestrow::rendered {

kf::Rgba LineColors::of(LineColor color) const {
  switch (color) {
    case LineColor::secondary:
      return secondary;
    case LineColor::math:
      return math;
    case LineColor::mathError:
      return mathError;
    case LineColor::timer:
      return timer;
    case LineColor::completionSuccess:
      return completionSuccess;
    case LineColor::tertiary:
      return tertiary;
  }
  // Reached only by a value outside the enumerators, since the switch names each of them.
  return secondary;
}

LineColors LineColors::of(const themes::Theme& theme) {
  const auto drawn = [](const themes::PlatformColor& color) {
    return themes::drawnColor(color, themes::SystemColors::shared());
  };
  return {.secondary = drawn(theme.secondary),
          .math = drawn(theme.math),
          .mathError = drawn(theme.mathError),
          .timer = drawn(theme.timer),
          .completionSuccess = drawn(theme.completionSuccess),
          .tertiary = drawn(theme.tertiary)};
}

RowText lineRowText(const std::vector<LineRun>& runs, const LineColors& colors,
                    const formatting::Font& font) {
  RowText row;
  for (const LineRun& run : runs) {
    // An empty run would add no text, and its underline would be a span of length zero.
    if (run.text.empty()) continue;
    formatting::Font runFont = font;
    if (run.semibold) runFont.weight = formatting::fontWeightSemibold;
    const kf::Rgba color = colors.of(run.color);
    // Taken before the append so that the underline covers this run alone: after "ab", the run
    // "cde" gets start 2 and length 3.
    const int64_t start = row.length();
    // Opacity scales the theme colour's own alpha instead of replacing it: alpha 0.5 at opacity
    // 0.4 draws at 0.2.
    row.append(run.text, {.font = runFont,
                          .foregroundColor = color.withAlpha(color.alpha * run.opacity),
                          .isStrikethrough = run.struckThrough});
    if (run.underlined) {
      row.addSpan({start, row.length() - start}, RowSpan::Underline{});
    }
  }
  return row;
}

kf::Text lineText(const std::vector<LineRun>& runs) {
  kf::Text text;
  for (const LineRun& run : runs) text += run.text;
  return text;
}

}  // namespace kestrow::rendered
