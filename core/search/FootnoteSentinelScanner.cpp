#include "core/search/FootnoteSentinelScanner.h"

#include <unicode/uchar.h>

#include "platform/base/Whitespace.h"

namespace kestrow::search {
namespace {

constexpr char16_t caret = u'^';
constexpr char16_t backslash = u'\\';

bool isSurrogateHalf(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Punctuation of any kind, or a math or currency symbol: what may follow the end of a word.
bool isWordEndingPunctuation(char16_t unit) {
  switch (u_charType(unit)) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
      return true;
    default:
      return false;
  }
}

// Surrogate halves are never classified: a caret after an emoji still ends a word (the half is
// not whitespace), and a caret before one does not (the half is not punctuation).
bool endsWordAfter(char16_t previous) {
  if (isSurrogateHalf(previous)) return true;
  return previous != caret && !kf::isWhitespaceOrNewline(previous);
}

bool endsWordBefore(char16_t next) {
  if (next == caret || isSurrogateHalf(next)) return false;
  return kf::isWhitespaceOrNewline(next) || isWordEndingPunctuation(next);
}

}  // namespace

std::vector<SentinelToken> FootnoteSentinelScanner::scan(kf::TextView text) {
  std::vector<SentinelToken> tokens;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (text[i] != caret) {
      i += (text[i] == backslash && i + 1 < n) ? 2 : 1;
      continue;
    }
    if (i > 0 && endsWordAfter(text[i - 1]) && (i + 1 == n || endsWordBefore(text[i + 1]))) {
      tokens.push_back({.charOffset = static_cast<int64_t>(i)});
    }
    ++i;
  }
  return tokens;
}

}  // namespace kestrow::search
