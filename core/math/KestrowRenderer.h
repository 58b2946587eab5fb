#pragma once

#include <string>
#include <string_view>

#include "core/math/MathEvaluator.h"

namespace kestrow::math {

// The text shown in place of an inline math embed.
struct KestrowRenderer {
  // The embed's expression evaluated alone (no variables, no columns) and written in one
  // locale-independent way: "0.333333", "$12.5", "1.609344 km", "2024-03-07". A failing
  // expression shows as written. Never fails; safe on any thread.
  static std::string inlineMathText(std::string_view expression, const MathEvaluator& eval);
};

}  // namespace kestrow::math
