#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/Text.h"

namespace kf {

// User text compares under canonical equivalence: "e\u0301" equals "é". Never compare user
// text with ==; use these. Code-unit operations (findLiteral) only where a rule asks for a
// literal search.

// Canonical composition. Text that is already NFC (all ASCII, most text) is copied unchanged
// after a quick check.
Text nfc(TextView text);
// Canonical decomposition.
Text nfd(TextView text);
bool isNfc(TextView text);

// NFC(a) == NFC(b).
bool textEqual(TextView a, TextView b);

// Order by the Unicode scalar values of the NFC forms, a shorter text before a longer one that
// begins with it: "Zebra" < "apple", U+FFFD < U+1F600 (UTF-16 unit order would say otherwise).
// Returns <0, 0 or >0.
int textCompare(TextView a, TextView b);
bool textLess(TextView a, TextView b);

// Prefix, suffix and containment on the NFC forms; a match must start and end on character
// boundaries, so "e" is not a prefix of "e\u0301". An empty prefix, suffix or term always
// matches.
bool hasPrefix(TextView text, TextView prefix);
bool hasSuffix(TextView text, TextView suffix);
bool contains(TextView text, TextView term);

// The first occurrence of `term` at or after `from`, comparing UTF-16 units: no normalisation,
// no character boundaries. An empty term or a `from` past the end gives {notFound, 0}.
Range findLiteral(TextView text, TextView term, int64_t from = 0);

// How many UTF-16 units `a` and `b` share from their start forwards (`step` +1) or from their
// end backwards (`step` -1, the pointers one past the end), at most `limit`: a plain unit
// comparison. The common parts are mostly long (two versions of one note), so they are compared
// by memcmp over blocks that double while they match and halve around the first difference: a
// handful of calls instead of one per block.
std::size_t commonUnits(const char16_t* a, const char16_t* b, std::size_t limit, int step);

}  // namespace kf
