#include "core/resolution/ExactNameKey.h"

#include <cstddef>
#include <cstdint>

#include "platform/base/CaseFold.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::resolution::ResolutionCore {

kf::Text exactNameKeyOfTransformed(kf::TextView text) {
  kf::Text key;
  kf::GraphemeCursor cursor(text);
  const auto size = static_cast<int64_t>(text.size());
  int64_t wordStart = 0;
  const auto endWord = [&](int64_t end) {
    if (end <= wordStart) return;
    if (!key.empty()) key.push_back(u' ');
    // lowerPosix, stripDiacritics (the lower-cased word when nothing would remain), then
    // U+03C2 -> U+03C3: the same fold as every fuzzy word.
    key += kf::foldWordsKey(text.substr(static_cast<std::size_t>(wordStart),
                                        static_cast<std::size_t>(end - wordStart)));
  };
  for (int64_t offset = 0; offset < size;) {
    const int64_t next = cursor.next(offset);
    const kf::TextView character =
        text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(next - offset));
    if (kf::isWhitespaceCharacter(character)) {
      endWord(offset);
      wordStart = next;
    }
    offset = next;
  }
  endWord(size);
  // A word the diacritic strip left alone (only marks) may not be composed.
  return kf::isNfc(key) ? key : kf::nfc(key);
}

kf::Text exactNameKey(kf::TextView text, const TextTransform& transform) {
  return exactNameKeyOfTransformed(transform(text));
}

}  // namespace kestrow::resolution::ResolutionCore
