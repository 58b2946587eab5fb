#pragma once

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

}  // namespace kestrow::resolution::ResolutionCore
