#pragma once

#include <functional>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::formatting {

// A stretch of a text to be written as something else.
struct SpanReplacement {
  kf::Range range;
  kf::Text text;
};

// `text` with every replacement written in place of its range, and each stretch between them
// passed through `gap` (a piece, and whether it runs to the end of the text). Replacements are
// taken by location, equal locations in the given order; one that overlaps an earlier one or
// reaches outside the text is dropped, so a faulty scanner can never duplicate or lose text.
[[nodiscard]] kf::Text applySpanReplacements(
    kf::TextView text, std::vector<SpanReplacement> replacements,
    const std::function<kf::Text(kf::TextView piece, bool runsToEnd)>& gap);

}  // namespace kestrow::formatting
