#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/resolution/values/RunFunctions.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {

// The key by which a whole phrase names an item exactly: `transform` applied to the text, the
// result cut into words at whitespace only (line breaks included; "/", ".", "@", "_", "-" and
// all other punctuation stay inside words, unlike the fuzzy word splitter), each word folded
// like a fuzzy word (lower-cased under en_US_POSIX, diacritics stripped, final sigma made
// medial) and the words joined with one space. Empty or all-whitespace text gives "".
//
// The key is in composed form (NFC), so canonically equivalent phrases give equal keys and
// keys compare and hash by code units.
kf::Text exactNameKey(kf::TextView text, const TextTransform& transform);

// The key of a text the transform has already been applied to.
kf::Text exactNameKeyOfTransformed(kf::TextView transformed);

// A 64-bit hash of a key's code units, four to a word with one multiply each. Equal keys hash
// equally; unequal keys may too, so a hash match is confirmed by comparing the keys. Never
// stored: it may change from one build to the next.
[[nodiscard]] uint64_t exactNameKeyHash(kf::TextView key);

// exactNameKeyHash(exactNameKey(text, transform)), without building the key when the
// transformed text is ASCII, and without the transform's copy when `transform` is a display
// text (`makeDisplayText`) that gives an ASCII text back as it is.
[[nodiscard]] uint64_t exactNameKeyHashOf(kf::TextView text, const TextTransform& transform);

// The exact-name key hashes of display texts that this thread's runs worked out, kept from one
// run to the next: on a keystroke each run keys the candidates around the edit again, and
// almost all of them have not changed. One memo serves one transform, the display text under
// one setting of inline formatting (`forThisThread`); that text is a pure function of the text,
// so a kept hash is never stale. A text of ASCII units that is its own display text (most item
// texts) is keyed as it stands every time and never kept: one pass over its units costs no more
// than a lookup among a long note's texts (a missed cache line or two), and a note's worth of
// them would take several hundred kilobytes on every thread that resolves. Bounded by an
// estimate of its bytes: past the budget it starts over. Not locked: each thread has its own.
class KeptExactKeyHashes {
 public:
  // A few times the candidate texts of a note of a few hundred thousand lines.
  static constexpr std::size_t defaultByteBudget = std::size_t{32} << 20;

  // An empty memo that starts over once it would hold more than about `byteBudget` bytes.
  explicit KeptExactKeyHashes(std::size_t byteBudget = defaultByteBudget)
      : byteBudget_(byteBudget) {}

  // This thread's memo for the display text with inline formatting disabled or not.
  static KeptExactKeyHashes& forThisThread(bool inlineFormattingDisabled);

  // exactNameKeyHashOf(text, transform); `transform` must be the display text this memo is for.
  [[nodiscard]] uint64_t hashOf(kf::TextView text, const TextTransform& transform);

  // How many texts are kept.
  [[nodiscard]] std::size_t size() const { return kept_; }

 private:
  // A slot of an open table, holding what a lookup needs but the text itself: 15 bits of the
  // text's hash and whether the text is kept narrow (`check`, zero for an empty slot, which no
  // kept text has: see `checkOf`), the text's length in units, where its bytes start in
  // `bytes_` and its key hash, in 16 bytes. A lookup that finds its text reads its slot and the
  // text, and one that does not mostly reads one slot: with a note's worth of texts kept, each
  // is a cache miss, which a table of nodes holding strings would pay three times. A text longer
  // than `maxKeptLength` is keyed every time instead of kept.
  struct Slot {
    uint16_t check = 0;
    uint16_t length = 0;
    uint32_t offset = 0;
    uint64_t keyHash = 0;
  };
  static_assert(sizeof(Slot) == 16);
  static constexpr std::size_t maxKeptLength = UINT16_MAX;
  static constexpr std::size_t maxKeptBytes = UINT32_MAX;
  static constexpr uint16_t narrowFlag = 1;
  // The check of a text of hash `textHash`, narrow or not.
  static uint16_t checkOf(uint64_t textHash, bool narrow);
  // Whether `slot` keeps `text` (of the slot's check).
  [[nodiscard]] bool keeps(const Slot& slot, kf::TextView text) const;
  // Doubles the table (at least 1024 slots) and places every kept text again.
  void grow();
  void clear();

  std::size_t byteBudget_;
  std::vector<Slot> slots_;  // a power of two of them, at most half used
  // The kept texts, one after another: a byte a unit for a text whose units are all below 256
  // (most item texts), two bytes a unit otherwise.
  std::vector<unsigned char> bytes_;
  std::size_t kept_ = 0;
};

}  // namespace kestrow::resolution::ResolutionCore
