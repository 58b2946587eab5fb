#pragma once

#include <vector>

#include "core/formatting/SentinelToken.h"
#include "platform/base/Text.h"

namespace kestrow::search {

// Sentinels are markup values (parsed items carry them); the scanner and pairing here use them.
using formatting::SentinelToken;

// Finds footnote sentinels: a "^" that ends a word. It must follow a character that is neither
// whitespace nor another caret, and be followed by the end of the text, whitespace or
// punctuation (so "fact^s", "fact^1" and "fact^^" are no sentinels). A backslash escapes the next
// code unit. The caret is fixed: it does not follow the user's prefix settings.
struct FootnoteSentinelScanner {
  // The sentinels of `text`, in text order. One pass over the code units.
  static std::vector<SentinelToken> scan(kf::TextView text);
};

}  // namespace kestrow::search
