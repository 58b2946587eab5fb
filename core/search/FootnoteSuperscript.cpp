/*
 * Spells a footnote ordinal in superscript by mapping each character of its decimal form, so 12
 * takes the table's entries 1 and 2 in turn.
 */
#include "core/search/FootnoteSuperscript.h"

#include <string>

namespace kestrow::search {

kf::Text superscriptNumber(int64_t ordinal) {
  if (ordinal < 1) return u"\u02E3";
  static constexpr char16_t digits[] = {u'\u2070', u'\u00B9', u'\u00B2', u'\u00B3', u'\u2074',
                                        u'\u2075', u'\u2076', u'\u2077', u'\u2078', u'\u2079'};
  kf::Text result;
  for (const char digit : std::to_string(ordinal)) result.push_back(digits[digit - '0']);
  return result;
}

}  // namespace kestrow::search
