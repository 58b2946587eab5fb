/*
 * Turns footnote ordinals into superscript text and puts such text in place of single sentinel
 * units. The substitution by ordinals is the general replacement with the marker as its callback,
 * and the marker is built digit by digit.
 */
#include "core/formatting/FootnoteRenderer.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace kestrow::formatting::FootnoteRenderer {

kf::Text superscriptDigit(char16_t digit) {
  // A table is needed because the superscripts of 1, 2 and 3 lie apart from the others in Unicode.
  static constexpr char16_t superscripts[] = {u'\u2070', u'\u00B9', u'\u00B2', u'\u00B3',
                                              u'\u2074', u'\u2075', u'\u2076', u'\u2077',
                                              u'\u2078', u'\u2079'};
  if (digit < u'0' || digit > u'9') return {};
  return kf::Text(1, superscripts[digit - u'0']);
}

kf::Text marker(int64_t ordinal) {
  if (ordinal < 1) return kf::Text(orphanMarker);
  kf::Text result;
  for (const char digit : std::to_string(ordinal)) result += superscriptDigit(char16_t(digit));
  return result;
}

kf::Text replaceSentinels(kf::TextView text, std::span<const SentinelToken> sentinels,
                          const std::function<kf::Text(size_t)>& replacementAt) {
  std::vector<size_t> order(sentinels.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Indices are sorted instead of the sentinels, so the callback still receives the caller's
  // index.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return sentinels[a].charOffset > sentinels[b].charOffset;
  });
  kf::Text result(text);
  for (const size_t index : order) {
    const int64_t offset = sentinels[index].charOffset;
    // Checked against the result as it stands now, so the replacement below stays within bounds.
    if (offset < 0 || offset >= std::ssize(result)) continue;
    result.replace(size_t(offset), 1, replacementAt(index));
  }
  return result;
}

kf::Text substituteSentinels(kf::TextView text, std::span<const SentinelToken> sentinels,
                             std::span<const int64_t> ordinals) {
  const size_t count = std::min(sentinels.size(), ordinals.size());
  if (count == 0) return kf::Text(text);
  // Cutting the list to the shared count keeps every index valid for the ordinals. With ordinal
  // 12, one caret becomes two units.
  return replaceSentinels(text, sentinels.first(count),
                          [&](size_t index) { return marker(ordinals[index]); });
}

}  // namespace kestrow::formatting::FootnoteRenderer
