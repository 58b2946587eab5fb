/*
 * Cuts text into words and folds each one for comparison. foldedWords walks the text one grapheme
 * cluster at a time, asks isSeparator about each, and folds the stretch since the last separator
 * whenever a word ends.
 */
#include "core/markup/Tokenizer.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/CaseFold.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup::Tokenizer {

const std::array<kf::TextView, 5>& separators() {
  static constexpr std::array<kf::TextView, 5> set{u"/", u".", u"@", u"_", u"-"};
  return set;
}

bool isSeparator(kf::TextView character) {
  if (kf::isWhitespaceCharacter(character)) return true;
  const auto& set = separators();
  // The whole cluster is compared, so a «-» carrying a combining mark does not separate.
  return std::find(set.begin(), set.end(), character) != set.end();
}

std::vector<kf::Text> foldedWords(kf::TextView text) {
  std::vector<kf::Text> words;
  kf::GraphemeCursor cursor(text);
  const auto size = static_cast<int64_t>(text.size());
  int64_t wordStart = 0;
  const auto endWord = [&](int64_t end) {
    // Skips empty stretches: in «a//b» the second slash ends a word of length zero, and the result
    // is just «a» and «b».
    if (end > wordStart) {
      words.push_back(kf::foldWordsKey(text.substr(static_cast<std::size_t>(wordStart),
                                                   static_cast<std::size_t>(end - wordStart))));
    }
  };
  for (int64_t offset = 0; offset < size;) {
    const int64_t next = cursor.next(offset);
    const kf::TextView character =
        text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(next - offset));
    if (isSeparator(character)) {
      endWord(offset);
      wordStart = next;
    }
    offset = next;
  }
  // The last word has no separator behind it, so it is ended by hand.
  endWord(size);
  return words;
}

}  // namespace kestrow::markup::Tokenizer
