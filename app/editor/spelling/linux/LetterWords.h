#pragma once

#include <vector>

#include <unicode/uversion.h>

#include "platform/base/Text.h"

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

namespace kestrow::platform {

// Appends to `ranges` the words of letters in `text` by ICU's word boundaries (rule status
// UBRK_WORD_LETTER), as ranges of UTF-16 units, in order: a caller checking line after line keeps
// one vector's room. `words` is a word instance; it is pointed at the text, or at parts of it,
// and at an empty text again before the call returns.
//
// A run of Han, hiragana or katakana that a space, punctuation or a symbol stands on either side
// of is passed over: ICU breaks such a run into words with its CJK dictionary (over half a
// megabyte of data, whose pages a note with Japanese or Chinese lines throughout would all touch
// in a spelling pass), and the words of the run are ideographic or kana, never of letters. The
// text on either side is broken on its own, which gives the boundaries it has in the whole text,
// since nothing joins a word across such a neighbour (a run ending in a joiner before an emoji is
// not cut out: the joiner joins the emoji to it).
void appendLetterWords(icu::BreakIterator& words, kf::TextView text,
                       std::vector<kf::Range>& ranges);

// The same words, with ICU breaking the whole text, dictionary runs included.
[[nodiscard]] std::vector<kf::Range> letterWordsOfWholeText(icu::BreakIterator& words,
                                                            kf::TextView text);

}  // namespace kestrow::platform
