#include "core/resolution/run/ExactNameKey.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

uint16_t KeptExactKeyHashes::checkOf(uint64_t textHash, bool narrow) {
  const auto check = static_cast<uint16_t>(textHash >> 49);
  return static_cast<uint16_t>((check == 0 ? 1 : check) << 1 | (narrow ? narrowFlag : 0));
}

bool KeptExactKeyHashes::keeps(const Slot& slot, kf::TextView text) const {
  if (slot.length != text.size()) return false;
  const unsigned char* kept = bytes_.data() + slot.offset;
  if ((slot.check & narrowFlag) != 0) {
    return std::equal(text.begin(), text.end(), kept,
                      [](char16_t unit, unsigned char byte) { return unit == byte; });
  }
  return std::memcmp(kept, text.data(), text.size() * sizeof(char16_t)) == 0;
}

uint64_t KeptExactKeyHashes::hashOf(kf::TextView text, const TextTransform& transform) {
  if (text.size() > maxKeptLength) return exactNameKeyHashOf(text, transform);
  const uint64_t textHash = std::hash<kf::TextView>{}(text);
  // Narrow and wide texts share the check's hash bits: a text is found whichever way it is kept.
  const uint16_t check = checkOf(textHash, false);
  if (!slots_.empty()) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = textHash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.check == 0) break;
      if ((slot.check & ~narrowFlag) == check && keeps(slot, text)) return slot.keyHash;
    }
  }
  const uint64_t keyHash = exactNameKeyHashOf(text, transform);
  const bool narrow =
      std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x100; });
  const std::size_t textBytes = narrow ? text.size() : text.size() * sizeof(char16_t);
  // A text takes its bytes and, the table being at most half full, about two slots.
  const auto bytesWith = [&](std::size_t kept, std::size_t bytes) {
    return bytes + kept * 2 * sizeof(Slot);
  };
  if (bytesWith(kept_ + 1, bytes_.size() + textBytes) > byteBudget_ ||
      bytes_.size() + textBytes > maxKeptBytes) {
    clear();
  }
  if ((kept_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = textHash & mask;
  while (slots_[at].check != 0) at = (at + 1) & mask;
  slots_[at] = {.check = checkOf(textHash, narrow),
                .length = static_cast<uint16_t>(text.size()),
                .offset = static_cast<uint32_t>(bytes_.size()),
                .keyHash = keyHash};
  const std::size_t offset = bytes_.size();
  bytes_.resize(offset + textBytes);
  if (narrow) {
    std::transform(text.begin(), text.end(), bytes_.begin() + std::ptrdiff_t(offset),
                   [](char16_t unit) { return static_cast<unsigned char>(unit); });
  } else {
    std::memcpy(bytes_.data() + offset, text.data(), textBytes);
  }
  ++kept_;
  return keyHash;
}

void KeptExactKeyHashes::grow() {
  std::vector<Slot> grown(std::max<std::size_t>(1024, slots_.size() * 2));
  const std::size_t mask = grown.size() - 1;
  // The slot holds too few of its text's hash bits to place it: each text is read back whole.
  kf::Text text;
  for (const Slot& slot : slots_) {
    if (slot.check == 0) continue;
    const unsigned char* kept = bytes_.data() + slot.offset;
    text.resize(slot.length);
    if ((slot.check & narrowFlag) != 0) {
      std::copy(kept, kept + slot.length, text.begin());
    } else {
      std::memcpy(text.data(), kept, slot.length * sizeof(char16_t));
    }
    std::size_t at = std::hash<kf::TextView>{}(text)&mask;
    while (grown[at].check != 0) at = (at + 1) & mask;
    grown[at] = slot;
  }
  slots_.swap(grown);
}

void KeptExactKeyHashes::clear() {
  slots_.clear();
  bytes_.clear();
  kept_ = 0;
}

}  // namespace kestrow::resolution::ResolutionCore
