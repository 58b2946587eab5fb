#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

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

// A 64-bit hash of a key's code units (FNV-1a). Equal keys hash equally; unequal keys may too,
// so a hash match is confirmed by comparing the keys.
[[nodiscard]] uint64_t exactNameKeyHash(kf::TextView key);

// exactNameKeyHash(exactNameKey(text, transform)), without building the key when the
// transformed text is ASCII.
[[nodiscard]] uint64_t exactNameKeyHashOf(kf::TextView text, const TextTransform& transform);

// The exact-name key hashes of display texts that this thread's runs worked out, kept from one
// run to the next: on a keystroke each run keys the candidates around the edit again, and
// almost all of them have not changed. One memo serves one transform, the display text under
// one setting of inline formatting (`forThisThread`); that text is a pure function of the text,
// so a kept hash is never stale. Bounded by an estimate of its bytes: past the budget it starts
// over. Not locked: each thread has its own.
class KeptExactKeyHashes {
 public:
  // This thread's memo for the display text with inline formatting disabled or not.
  static KeptExactKeyHashes& forThisThread(bool inlineFormattingDisabled);

  // exactNameKeyHashOf(text, transform); `transform` must be the display text this memo is for.
  [[nodiscard]] uint64_t hashOf(kf::TextView text, const TextTransform& transform);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(kf::TextView text) const { return std::hash<kf::TextView>{}(text); }
  };
  // A string and a hash, a link and a bucket slot, roughly.
  static constexpr std::size_t nodeBytes = sizeof(kf::Text) + 4 * sizeof(void*);
  // A few times the candidate texts of a note of a few hundred thousand lines.
  static constexpr std::size_t byteBudget = std::size_t{32} << 20;

  std::unordered_map<kf::Text, uint64_t, Hash, std::equal_to<>> byText_;
  std::size_t bytes_ = 0;
};

}  // namespace kestrow::resolution::ResolutionCore
