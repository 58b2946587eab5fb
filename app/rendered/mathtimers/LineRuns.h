#pragma once

#include <cstdint>
#include <vector>

#include "app/rendered/rows/RowText.h"
#include "core/formatting/AttributedText.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered {

// The theme colour a run of a math or timer line is drawn in.
enum class LineColor : uint8_t { secondary, math, mathError, timer, completionSuccess, tertiary };

// One stretch of a math or timer line: shown as typed (never markup), in one colour slot.
struct LineRun {
  kf::Text text;
  LineColor color = LineColor::secondary;
  double opacity = 1;
  bool semibold = false;
  bool underlined = false;
  bool struckThrough = false;

  bool operator==(const LineRun&) const = default;
};

// The drawn colours of the slots, from one theme.
struct LineColors {
  kf::Rgba secondary;
  kf::Rgba math;
  kf::Rgba mathError;
  kf::Rgba timer;
  kf::Rgba completionSuccess;
  kf::Rgba tertiary;

  [[nodiscard]] kf::Rgba of(LineColor color) const;
  [[nodiscard]] static LineColors of(const themes::Theme& theme);
};

// The runs as one row string in `font` (semibold runs at weight 600), ready for one layout.
[[nodiscard]] RowText lineRowText(const std::vector<LineRun>& runs, const LineColors& colors,
                                  const formatting::Font& font);

// The runs' texts joined.
[[nodiscard]] kf::Text lineText(const std::vector<LineRun>& runs);

}  // namespace kestrow::rendered
