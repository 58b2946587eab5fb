#pragma once

#include <cstdint>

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

}  // namespace kestrow::resolution::ResolutionCore
