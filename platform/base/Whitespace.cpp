/*
 * Trims UTF-16 text and sorts scalars into whitespace sets with ICU's character data. The trims
 * share one scanner, which moves a begin and an end index inwards over whole scalars and returns a
 * view into the caller's text. The variants that return Text copy that view, so they don't depend
 * on the input's lifetime.
 */
#include "platform/base/Whitespace.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace kf {
namespace {

enum class Ends { start, end, both };

// Trims the start first, so the second loop stops at the new begin and blank text ends as an empty
// view. For " a\t" begin becomes 1 and end 2, which leaves "a". An unpaired surrogate reads as
// U+FFFD, which is in neither set, and stops the scan.
template <typename Predicate>
TextView trimView(TextView text, Ends ends, Predicate inSet) {
  auto begin = static_cast<int32_t>(0);
  auto end = static_cast<int32_t>(text.size());
  const char16_t* units = text.data();
  if (ends != Ends::end) {
    while (begin < end) {
      int32_t next = begin;
      UChar32 c;
      U16_NEXT_OR_FFFD(units, next, end, c);
      if (!inSet(static_cast<char32_t>(c))) break;
      begin = next;
    }
  }
  if (ends != Ends::start) {
    while (end > begin) {
      int32_t previous = end;
      UChar32 c;
      U16_PREV_OR_FFFD(units, begin, previous, c);
      if (!inSet(static_cast<char32_t>(c))) break;
      end = previous;
    }
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

}  // namespace

bool isWhitespace(char32_t scalar) {
  // The tab is a control character, not a space separator, so the category test below would miss
  // it.
  if (scalar < 0x80) return scalar == U' ' || scalar == U'\t';
  return u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t scalar) {
  if (scalar < 0x80) return scalar == U' ' || (scalar >= 0x09 && scalar <= 0x0D);
  // U+0085 is a control character too, outside the Z categories.
  if (scalar == 0x85) return true;
  return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_Z_MASK) != 0;
}

bool isNewline(char32_t scalar) {
  return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
         scalar == 0x2029;
}

bool isWhitespaceCharacter(TextView grapheme) {
  // The read below takes the first unit without checking the length.
  if (grapheme.empty()) return false;
  int32_t i = 0;
  UChar32 c;
  U16_NEXT_OR_FFFD(grapheme.data(), i, static_cast<int32_t>(grapheme.size()), c);
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0;
}

TextView trimmedView(TextView text) { return trimView(text, Ends::both, isWhitespace); }

TextView trimmedWhitespaceAndNewlinesView(TextView text) {
  return trimView(text, Ends::both, isWhitespaceOrNewline);
}

Text trimmed(TextView text) { return Text(trimmedView(text)); }

Text trimmedStart(TextView text) { return Text(trimView(text, Ends::start, isWhitespace)); }

Text trimmedEnd(TextView text) { return Text(trimView(text, Ends::end, isWhitespace)); }

Text trimmedWhitespaceAndNewlines(TextView text) {
  return Text(trimmedWhitespaceAndNewlinesView(text));
}

Text trimmedStartWhitespaceAndNewlines(TextView text) {
  return Text(trimView(text, Ends::start, isWhitespaceOrNewline));
}

Text trimmedEndWhitespaceAndNewlines(TextView text) {
  return Text(trimView(text, Ends::end, isWhitespaceOrNewline));
}

}  // namespace kf
