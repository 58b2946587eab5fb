#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

// Three ways to cut text into lines; callers pick the one their rule names.

// The default: split at every U+000A unit. A CR stays at the end of its line, "" gives one
// empty line and a trailing LF gives a final empty line, so joinLines(splitLinesLf(t)) == t.
// The views point into `text`.
std::vector<TextView> splitLinesLf(TextView text);

// Joins with "\n"; the inverse of splitLinesLf.
Text joinLines(const std::vector<Text>& lines);
Text joinLines(const std::vector<TextView>& lines);

// Split at the character "\n": an LF that follows a CR forms the one character CR-LF with it
// and does not split ("a\r\nb\n" gives "a\r\nb" and ""). Otherwise as splitLinesLf.
std::vector<TextView> splitLinesLfChars(TextView text);

// Line terminators of the line-range functions: LF, CR, CR-LF, U+0085, U+2028, U+2029.
bool isLineTerminator(char16_t unit);

// The whole lines touched by `range`, each with its terminator: from the start of the line
// holding range.location to the end (past the terminator) of the line holding the range's last
// unit (or range.location when the range is empty). The range is clamped to the text.
Range lineRange(TextView text, Range range);

// Every paragraph of `text` (cut as lineRange cuts lines), each with its terminator. A text
// that ends with a terminator has a final empty paragraph; "" has one empty paragraph.
std::vector<Range> paragraphRanges(TextView text);

// The number of U+000A units among the first min(upTo, text.size()) units: the zero-based line
// number of a line that starts at `upTo`.
int64_t countLf(TextView text, int64_t upTo);

}  // namespace kf
