#pragma once

#include <cstdint>
#include <vector>

#include "core/formatting/AttributedText.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

struct RowText;

// The vertical metrics of a font, in logical pixels at its size.
struct FontMetrics {
  double ascent = 0;
  double descent = 0;  // below the baseline, positive
  double leading = 0;
  double capHeight = 0;
  // The line height a text system gives a line of this font.
  double lineHeight = 0;
  bool operator==(const FontMetrics&) const = default;
};

// Measures text as the rendered pane draws it. The platform's implementation lays out with the
// system's fonts (no display needed); tests use a fake. Main thread.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  [[nodiscard]] virtual FontMetrics metrics(const formatting::Font& font) const = 0;
  // The advance width of `text` on one line.
  [[nodiscard]] virtual double width(kf::TextView text, const formatting::Font& font) const = 0;
  // The height of the laid-out `text` at `width`: wrapped at words, or one line truncated at
  // its tail when `singleLine`. Attachments take their bounds.
  [[nodiscard]] virtual double height(const RowText& text, double width, bool singleLine) const = 0;
  // The UTF-16 offsets inside `text` (never 0 nor its length) where a wrapping layout may start
  // a new line, ascending. By default after every run of spaces; the platform's measurer uses
  // the break opportunities its layouts wrap at.
  [[nodiscard]] virtual std::vector<int64_t> lineBreakOpportunities(kf::TextView text) const;
  // The width of the widest line of `text` laid out without a width limit (a new line at each
  // line feed only). Attachments take their bounds (an inline image its fit in an unbounded
  // line). By default the sum of `width` over each line's runs.
  [[nodiscard]] virtual double widestLineWidth(const RowText& text) const;
};

}  // namespace kestrow::rendered
