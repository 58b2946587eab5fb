#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

// A "character" is an extended grapheme cluster (ICU's character break rules, root locale):
// "e\u0301" is one character, a ZWJ emoji sequence is one, and CR-LF is one. size() of a Text
// counts UTF-16 units and is never a character count.

// Number of characters in `text`.
int64_t charCount(TextView text);

// The first `n` characters (all of them when there are fewer). n <= 0 gives "".
Text prefixChars(TextView text, int64_t n);
// Everything after the first `n` characters.
Text dropChars(TextView text, int64_t n);
// The last `n` characters.
Text suffixChars(TextView text, int64_t n);
// Everything before the last `n` characters.
Text dropLastChars(TextView text, int64_t n);

// UTF-16 offset just after the first `n` characters (text.size() when there are fewer).
int64_t offsetAfterChars(TextView text, int64_t n);

// The UTF-16 range of every character, in order.
std::vector<Range> graphemeRanges(TextView text);

// The first character boundary after `offset` (text.size() at or past the end).
int64_t nextGraphemeBoundary(TextView text, int64_t offset);
// The last character boundary before `offset` (0 at or before the start).
int64_t previousGraphemeBoundary(TextView text, int64_t offset);
// True at 0, at text.size() and between two characters; false inside a character and outside
// the text.
bool isGraphemeBoundary(TextView text, int64_t offset);

// The pieces between line-break opportunities (Unicode line breaking, root locale, no
// dictionary of any language's words), in order and covering the text. A piece keeps the
// spaces that follow it: "one two" gives "one " and "two".
std::vector<Range> lineBreakRanges(TextView text);

// Walks the characters of one text. Cheaper than the free functions above when a caller steps
// many times over the same text: the break iterator is attached to the text once, and only
// when an offset needs it (text below U+0300 is stepped without ICU). Borrows `text`, which
// must outlive the cursor. Use on one thread.
class GraphemeCursor {
 public:
  explicit GraphemeCursor(TextView text) : text_(text) {}

  [[nodiscard]] int64_t next(int64_t offset);
  [[nodiscard]] int64_t previous(int64_t offset);
  [[nodiscard]] bool isBoundary(int64_t offset);
  [[nodiscard]] TextView text() const { return text_; }

 private:
  void attach();

  TextView text_;
  uint64_t ticket_ = 0;
};

// Unicode scalars. A lone surrogate reads as U+FFFD; surrogates and values above U+10FFFF
// are written as U+FFFD.

// The scalar that starts at `offset` (U+FFFD outside the text or at a lone surrogate).
char32_t scalarAt(TextView text, int64_t offset);
std::u32string scalars(TextView text);
Text fromScalars(std::u32string_view scalars);
void appendScalar(Text& text, char32_t scalar);

}  // namespace kf
