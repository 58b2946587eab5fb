#include "core/resolution/run/ExactNameKey.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/resolution/run/DisplayText.h"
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

// The key hash: the key's units four to a 64-bit word, the first unit in the low bits and a last
// short word padded with zero units, each word folded in with one multiply (FNV-1a takes one a
// unit, and its chain of dependent multiplies is most of the time of keying a text), then the
// count of units and a finaliser. Every path that hashes a key goes through `KeyHasher` or reads
// its words the same way (`exactNameKeyHash`, `readPlainText`), so they agree.
static_assert(std::endian::native == std::endian::little,
              "a key's words are read from its units in memory order");

constexpr uint64_t wordMultiplier = 0x9E3779B97F4A7C15ULL;

constexpr uint64_t foldWord(uint64_t hash, uint64_t word) {
  return std::rotl((hash ^ word) * wordMultiplier, 29);
}

// The finaliser of MurmurHash3 (fmix64), over the words and the count of units.
constexpr uint64_t finishHash(uint64_t hash, std::size_t units) {
  hash ^= static_cast<uint64_t>(units);
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDULL;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ULL;
  hash ^= hash >> 33;
  return hash;
}

constexpr uint64_t hashSeed = 0x6A09E667F3BCC909ULL;

// The key hash of units handed over one at a time.
class KeyHasher {
 public:
  void add(char16_t unit) {
    word_ |= static_cast<uint64_t>(unit) << (16 * (units_ % 4));
    if (++units_ % 4 == 0) {
      hash_ = foldWord(hash_, word_);
      word_ = 0;
    }
  }

  [[nodiscard]] uint64_t finish() const {
    return finishHash(units_ % 4 == 0 ? hash_ : foldWord(hash_, word_), units_);
  }

 private:
  uint64_t hash_ = hashSeed;
  uint64_t word_ = 0;
  std::size_t units_ = 0;
};

uint64_t asciiKeyHash(kf::TextView text) {
  KeyHasher hasher;
  forEachAsciiKeyUnit(text, [&hasher](char16_t unit) { hasher.add(unit); });
  return hasher.finish();
}

// Hands `fold` the words of `text`, four units each with the first in the low bits, and a last
// short one padded with zero units along with a mask of the lanes that hold units (all ones for a
// full word). Stops early, returning false, once `fold` does.
template <typename Fold>
bool forEachWord(kf::TextView text, Fold&& fold) {
  std::size_t at = 0;
  for (; text.size() - at >= 4; at += 4) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    if (!fold(word, ~uint64_t{0})) return false;
  }
  if (at == text.size()) return true;
  uint64_t word = 0;
  for (std::size_t unit = at; unit < text.size(); ++unit) {
    word |= static_cast<uint64_t>(text[unit]) << (16 * (unit - at));
  }
  return fold(word, (uint64_t{1} << (16 * (text.size() - at))) - 1);
}

constexpr uint64_t lanes(uint64_t unit) { return unit * 0x0001000100010001ULL; }
constexpr uint64_t laneTops = lanes(0x80);

// For a word of four ASCII units: 0x80 in each lane whose unit is `unit` (ASCII too).
constexpr uint64_t lanesEqual(uint64_t word, uint64_t unit) {
  return ~((word ^ lanes(unit)) + lanes(0x7F)) & laneTops;
}

// What one pass over a text four units at a time tells of it (`readPlainText`).
struct PlainReading {
  enum class Kind {
    // ASCII, its own display text, words cut by single spaces with none leading or trailing and
    // no other whitespace or control unit: its key is the text with its capitals lowered, and
    // `keyHash` is the key's hash.
    plain,
    // ASCII and its own display text, but with other whitespace or control units: keyed by the
    // ASCII path.
    spaced,
    // Neither: a unit beyond ASCII, or a marker the display text reads.
    other,
  };
  Kind kind = Kind::other;
  uint64_t keyHash = 0;
};

// Reads `text` once, four units at a time and with no copy; `markersRead` when the formatter's
// markers ("*", "`", "\\") make a text other than its own display text. Most item texts are
// plain: keying them this way costs less than looking a kept hash up among a long note's texts.
PlainReading readPlainText(kf::TextView text, bool markersRead) {
  uint64_t hash = hashSeed;
  // A space before the text, so that a leading one counts as doubled.
  uint64_t spaceBefore = 0x80;
  uint64_t spacedUnits = 0;
  const bool own = forEachWord(text, [&](uint64_t word, uint64_t inText) {
    // With every unit below 0x80 no lane's sum below carries into the next: the lanes are
    // judged only once that holds.
    if ((word & lanes(0xFF80)) != 0) return false;
    if (markersRead &&
        ((lanesEqual(word, u'*') | lanesEqual(word, u'`') | lanesEqual(word, u'\\')) & inText) !=
            0) {
      return false;
    }
    const uint64_t spaces = lanesEqual(word, u' ') & inText;
    // Space and the control units (tab, line feeds among them) are the units below 0x21.
    const uint64_t belowBang = ~(word + lanes(0x5F)) & laneTops & inText;
    spacedUnits |= (belowBang & ~spaces) | (spaces & (spaces << 16 | spaceBefore));
    spaceBefore = spaces >> 48;
    // Capitals are the units from 0x41 to 0x5A; 0x20 lowers one.
    const uint64_t capitals = (word + lanes(0x3F)) & ~(word + lanes(0x25)) & laneTops;
    hash = foldWord(hash, word | capitals >> 2);
    return true;
  });
  if (!own) return {};
  if (spacedUnits != 0 || (!text.empty() && text.back() == u' ')) {
    return {.kind = PlainReading::Kind::spaced};
  }
  return {.kind = PlainReading::Kind::plain, .keyHash = finishHash(hash, text.size())};
}

// The key hash of `text` when it is ASCII and its own display text (`markersRead` as for
// readPlainText), read in one pass where it is plain; nothing for any other text.
std::optional<uint64_t> asciiOwnKeyHash(kf::TextView text, bool markersRead) {
  const PlainReading reading = readPlainText(text, markersRead);
  switch (reading.kind) {
    case PlainReading::Kind::plain:
      return reading.keyHash;
    case PlainReading::Kind::spaced:
      return asciiKeyHash(text);
    case PlainReading::Kind::other:
      break;
  }
  return std::nullopt;
}

// The key hash of `text` when it is ASCII and `transform`, a function `makeDisplayText` made,
// gives it back as it is: such a text is keyed without the transform's copy and never kept.
// Nothing for any other text.
std::optional<uint64_t> ownAsciiKeyHash(kf::TextView text, const TextTransform& transform) {
  const DisplayMarkers markers = displayMarkersOf(transform);
  if (markers == DisplayMarkers::unknown) return std::nullopt;
  return asciiOwnKeyHash(text, markers == DisplayMarkers::read);
}

// exactNameKeyHash(exactNameKeyOfTransformed(transformed)), without building the key when
// `transformed` is ASCII.
uint64_t keyHashOfTransformed(kf::TextView transformed) {
  if (const auto hash = asciiOwnKeyHash(transformed, false)) return *hash;
  return exactNameKeyHash(exactNameKeyOfTransformed(transformed));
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
  uint64_t hash = hashSeed;
  forEachWord(key, [&hash](uint64_t word, uint64_t) {
    hash = foldWord(hash, word);
    return true;
  });
  return finishHash(hash, key.size());
}

uint64_t exactNameKeyHashOf(kf::TextView text, const TextTransform& transform) {
  if (const auto hash = ownAsciiKeyHash(text, transform)) return *hash;
  return keyHashOfTransformed(transform(text));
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
  if (const auto hash = ownAsciiKeyHash(text, transform)) return *hash;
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
