#pragma once

#include "platform/base/Text.h"

namespace kf {

// Character classes. The ones taking a TextView test one character (grapheme cluster) by its
// first scalar; "" is in no class. The ones taking a char32_t test one scalar.

// "A letter": the first scalar is Alphabetic (so "e\u0301" and "ⅷ" are letters).
bool isLetter(TextView grapheme);

// A scalar in the platform's letter set: general category L* or M* (marks included).
bool isLetterScalar(char32_t scalar);

// "Numeric": Numeric_Type is not None, so "²", "½" and "٣" count.
bool isNumeric(TextView grapheme);
bool isNumericScalar(char32_t scalar);

// Decimal digits: general category Nd, in any script.
bool isDecimalDigit(char32_t scalar);

// 0-9, a-f, A-F and their fullwidth forms.
bool isHexDigit(char32_t scalar);

// The characters a list or block prefix may be made of: ASCII 33 to 126 except letters,
// digits and the backslash.
bool isPrefixCharacter(char32_t scalar);

}  // namespace kf
