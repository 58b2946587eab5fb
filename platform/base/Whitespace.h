#pragma once

#include "platform/base/Text.h"

namespace kf {

// The only three whitespace sets. None of them contains U+FEFF, U+200B or U+180E, and none is
// the set of u_isspace, u_isWhitespace or iswspace.

// "Whitespace", "spaces and tabs": the space separators (gc Zs) and U+0009. Never a line break.
bool isWhitespace(char32_t scalar);

// "Whitespace and newlines": gc Z (Zs, U+2028, U+2029), U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t scalar);

// Line breaks: U+000A to U+000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t scalar);

// Whether a character (one grapheme cluster) is whitespace: its first scalar has the Unicode
// White_Space property, so "\r\n" and "\u00A0" count and "" does not.
bool isWhitespaceCharacter(TextView grapheme);

// Trimming works on scalars: " \u0301x" trims to "\u0301x" (the mark is kept on its own).
// Spaces and tabs at both ends.
Text trimmed(TextView text);
Text trimmedStart(TextView text);
Text trimmedEnd(TextView text);
// Whitespace and newlines at both ends.
Text trimmedWhitespaceAndNewlines(TextView text);
Text trimmedStartWhitespaceAndNewlines(TextView text);
Text trimmedEndWhitespaceAndNewlines(TextView text);

// The same trims as views into `text`, for callers that only look.
TextView trimmedView(TextView text);
TextView trimmedWhitespaceAndNewlinesView(TextView text);

}  // namespace kf
