#include "core/resolution/run/ExactNameKey.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/base/CaseFold.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::resolution::ResolutionCore {

namespace {

bool isAscii(kf::TextView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

// The ASCII members of White_Space: tab, line feed, vertical tab, form feed, carriage return and
// space.
bool isAsciiWhitespace(char16_t unit) { return unit == u' ' || (unit >= 0x09 && unit <= 0x0D); }

// Most item texts are ASCII. There the general path reduces to cutting at ASCII whitespace and
// mapping A-Z to a-z (no diacritics, no sigma, no multi-unit characters), without ICU. Hands
// the key's units to `emit` in order.
template <typename Emit>
void forEachAsciiKeyUnit(kf::TextView text, Emit&& emit) {
  bool started = false;
  bool pendingSpace = false;
  for (const char16_t unit : text) {
    if (isAsciiWhitespace(unit)) {
      pendingSpace = started;
      continue;
    }
    if (pendingSpace) emit(u' ');
    pendingSpace = false;
    started = true;
    emit(unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit);
  }
}

kf::Text asciiKey(kf::TextView text) {
  kf::Text key;
  key.reserve(text.size());
  forEachAsciiKeyUnit(text, [&key](char16_t unit) { key.push_back(unit); });
  return key;
}

constexpr uint64_t fnvOffset = 14695981039346656037ULL;
constexpr uint64_t fnvPrime = 1099511628211ULL;

constexpr uint64_t fnvStep(uint64_t hash, char16_t unit) {
  return (hash ^ static_cast<uint64_t>(unit)) * fnvPrime;
}

}  // namespace

kf::Text exactNameKeyOfTransformed(kf::TextView text) {
  if (isAscii(text)) return asciiKey(text);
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

uint64_t exactNameKeyHash(kf::TextView key) {
  uint64_t hash = fnvOffset;
  for (const char16_t unit : key) hash = fnvStep(hash, unit);
  return hash;
}

uint64_t exactNameKeyHashOf(kf::TextView text, const TextTransform& transform) {
  const kf::Text transformed = transform(text);
  if (!isAscii(transformed)) return exactNameKeyHash(exactNameKeyOfTransformed(transformed));
  uint64_t hash = fnvOffset;
  forEachAsciiKeyUnit(transformed, [&hash](char16_t unit) { hash = fnvStep(hash, unit); });
  return hash;
}

KeptExactKeyHashes& KeptExactKeyHashes::forThisThread(bool inlineFormattingDisabled) {
  thread_local KeptExactKeyHashes formatted;
  thread_local KeptExactKeyHashes literal;
  return inlineFormattingDisabled ? literal : formatted;
}

uint64_t KeptExactKeyHashes::hashOf(kf::TextView text, const TextTransform& transform) {
  if (const auto found = byText_.find(text); found != byText_.end()) return found->second;
  const uint64_t hash = exactNameKeyHashOf(text, transform);
  const std::size_t bytes = text.size() * sizeof(char16_t) + nodeBytes;
  if (bytes_ + bytes > byteBudget) {
    byText_.clear();
    bytes_ = 0;
  }
  byText_.emplace(kf::Text(text), hash);
  bytes_ += bytes;
  return hash;
}

}  // namespace kestrow::resolution::ResolutionCore
