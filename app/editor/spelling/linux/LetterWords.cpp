#include "app/editor/spelling/linux/LetterWords.h"

#include <algorithm>
#include <cstdint>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

namespace kestrow::platform {

namespace {

const icu::UnicodeString& emptyText() {
  static const icu::UnicodeString empty;
  return empty;
}

// Adds the words of letters of `text`, ICU breaking it on its own, at `offset` on.
void addLetterWords(icu::BreakIterator& words, kf::TextView text, int64_t offset,
                    std::vector<kf::Range>& ranges) {
  // A read-only alias: the text is not copied.
  const icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
  words.setText(alias);
  int32_t start = words.first();
  for (int32_t end = words.next(); end != icu::BreakIterator::DONE;
       start = end, end = words.next()) {
    const int32_t kind = words.getRuleStatus();
    if (kind < UBRK_WORD_LETTER || kind >= UBRK_WORD_LETTER_LIMIT) continue;
    ranges.push_back({offset + start, end - start});
  }
  words.setText(emptyText());
}

// What ICU's word rules break with its CJK dictionary.
bool isIdeographOrKana(UChar32 c) {
  // Han, kana and their marks start at the CJK radicals: a Latin line asks no table.
  if (c < 0x2e80) return false;
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA ||
         u_getIntPropertyValue(c, UCHAR_WORD_BREAK) == U_WB_KATAKANA;
}

// Marks that belong to the character before them.
bool attaches(UChar32 c) {
  const auto kind = u_getIntPropertyValue(c, UCHAR_WORD_BREAK);
  return kind == U_WB_EXTEND || kind == U_WB_FORMAT || kind == U_WB_ZWJ;
}

// A character no word rule joins to the character beside it: a space, a line end, punctuation
// other than the marks inside words and numbers, a symbol. Not one of the scripts ICU also
// breaks by dictionary (Thai and the like), which its rules join into one run with Han.
bool standsApart(UChar32 c) {
  switch (u_getIntPropertyValue(c, UCHAR_WORD_BREAK)) {
    case U_WB_OTHER:
    case U_WB_WSEGSPACE:
    case U_WB_CR:
    case U_WB_LF:
    case U_WB_NEWLINE:
      return !isIdeographOrKana(c) &&
             u_getIntPropertyValue(c, UCHAR_LINE_BREAK) != U_LB_COMPLEX_CONTEXT;
    default:
      return false;
  }
}

}  // namespace

std::vector<kf::Range> letterWordsOfWholeText(icu::BreakIterator& words, kf::TextView text) {
  std::vector<kf::Range> ranges;
  addLetterWords(words, text, 0, ranges);
  return ranges;
}

void appendLetterWords(icu::BreakIterator& words, kf::TextView text,
                       std::vector<kf::Range>& ranges) {
  // Most lines hold no unit at or past the CJK radicals: ICU breaks them whole at once.
  if (std::none_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 0x2e80; })) {
    addLetterWords(words, text, 0, ranges);
    return;
  }
  const auto length = static_cast<int32_t>(text.size());
  const char16_t* units = text.data();
  // Where the text not yet broken starts; the character before the run being read.
  int32_t unbrokenStart = 0;
  UChar32 before = U_SENTINEL;
  for (int32_t at = 0; at < length;) {
    const int32_t runStart = at;
    UChar32 c;
    U16_NEXT(units, at, length, c);
    if (!isIdeographOrKana(c)) {
      before = c;
      continue;
    }
    // The run, with the marks its characters carry.
    int32_t runEnd = at;
    while (runEnd < length) {
      int32_t next = runEnd;
      U16_NEXT(units, next, length, c);
      if (!isIdeographOrKana(c) && !attaches(c)) break;
      runEnd = next;
    }
    UChar32 after = U_SENTINEL;
    if (runEnd < length) {
      int32_t next = runEnd;
      U16_NEXT(units, next, length, after);
    }
    at = runEnd;
    // A joiner ending the run joins the emoji after it into the run's segment (ZWJ before an
    // extended pictograph), and that segment may go on into letters.
    const bool joinedAfter = units[runEnd - 1] == 0x200d && after != U_SENTINEL &&
                             u_hasBinaryProperty(after, UCHAR_EXTENDED_PICTOGRAPHIC);
    const bool apart = (before == U_SENTINEL || standsApart(before)) &&
                       (after == U_SENTINEL || (standsApart(after) && !joinedAfter));
    before = U_SENTINEL;
    if (!apart) {
      // Left in the text ICU breaks whole; its last character stands before what follows.
      U16_PREV(units, 0, runEnd, before);
      continue;
    }
    if (runStart > unbrokenStart) {
      addLetterWords(words, text.substr(unbrokenStart, runStart - unbrokenStart), unbrokenStart,
                     ranges);
    }
    unbrokenStart = runEnd;
  }
  if (unbrokenStart < length) {
    addLetterWords(words, text.substr(unbrokenStart), unbrokenStart, ranges);
  }
}

}  // namespace kestrow::platform
