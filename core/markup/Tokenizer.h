#pragma once

#include <array>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::markup {

// Directive targets, headings and item texts are compared word by word in a form that
// ignores case and accents. Pure functions; callable from any thread.
namespace Tokenizer {

// The five characters that, besides whitespace, separate words.
const std::array<kf::TextView, 5>& separators();

// Whether one character (a grapheme cluster) is whitespace (its first scalar has the Unicode
// White_Space property: line breaks and no-break spaces too) or one of `separators`.
bool isSeparator(kf::TextView character);

// The words of `text` in order, each lower-cased without any language's rules, stripped of
// diacritics and with final sigma folded to sigma («Crème Brûlée» gives «creme», «brulee»).
// Punctuation other than the separators stays in its word («hello,»).
std::vector<kf::Text> foldedWords(kf::TextView text);

}  // namespace Tokenizer

}  // namespace kestrow::markup
