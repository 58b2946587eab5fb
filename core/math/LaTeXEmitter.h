#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/math/MathInputConvention.h"

namespace kestrow::math {

// Math expression text to LaTeX for exports. A reader of its own: it evaluates nothing and
// knows no units, row keys, quoted names, conditions or conversions; whatever it cannot read
// gives no text at all, so an export never shows a half-converted expression.
struct LaTeXEmitter {
  // Nesting deeper than this ("(", prefix "-", "^") gives no text.
  static constexpr int maximumNesting = 200;

  static std::optional<std::string> convert(std::string_view expression,
                                            MathInputConvention convention);
};

}  // namespace kestrow::math
