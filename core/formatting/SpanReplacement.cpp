/*
 * Builds the output in one left-to-right pass over the sorted replacements, with a cursor marking
 * how much source is already consumed.
 */
#include "core/formatting/SpanReplacement.h"

#include <algorithm>

namespace kestrow::formatting {

kf::Text applySpanReplacements(
    kf::TextView text, std::vector<SpanReplacement> replacements,
    const std::function<kf::Text(kf::TextView piece, bool runsToEnd)>& gap) {
  std::stable_sort(replacements.begin(), replacements.end(),
                   [](const SpanReplacement& a, const SpanReplacement& b) {
                     return a.range.location < b.range.location;
                   });
  const auto length = static_cast<int64_t>(text.size());
  const auto piece = [&](int64_t from, int64_t to) {
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  };
  kf::Text output;
  int64_t cursor = 0;
  for (const SpanReplacement& replacement : replacements) {
    const kf::Range range = replacement.range;
    // The cursor starts at 0, so this also rejects negative locations; subtracting avoids the
    // overflow that location plus length could cause. After [2, 5), a range at 4 is skipped and
    // its units from 5 on go through `gap`.
    if (range.location < cursor || range.length < 0 || range.length > length - range.location) {
      continue;
    }
    if (range.location > cursor) output += gap(piece(cursor, range.location), false);
    output += replacement.text;
    cursor = range.end();
  }
  // When a replacement reaches the end of the text, `gap` is never called with true.
  if (cursor < length) output += gap(piece(cursor, length), true);
  return output;
}

}  // namespace kestrow::formatting
