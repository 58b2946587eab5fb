/*
 * Answers from ICU's Unicode property tables where a class spans scripts, and from plain code
 * point ranges where it is a small fixed set.
 */
#include "platform/base/CharClass.h"

#include <unicode/uchar.h>

#include "platform/base/Unicode.h"

namespace kf {

bool isLetter(TextView grapheme) {
  if (grapheme.empty()) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(scalarAt(grapheme, 0)), UCHAR_ALPHABETIC) != 0;
}

bool isLetterScalar(char32_t scalar) {
  // The mask holds one bit per general category, so a single AND tests every L* and M* category at
  // once.
  return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isNumeric(TextView grapheme) {
  return !grapheme.empty() && isNumericScalar(scalarAt(grapheme, 0));
}

bool isNumericScalar(char32_t scalar) {
  return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isDecimalDigit(char32_t scalar) {
  return u_charType(static_cast<UChar32>(scalar)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isHexDigit(char32_t scalar) {
  // Each letter range is its base plus five: 0xFF21 + 5 is 0xFF26, the fullwidth F, and 0xFF27
  // fails.
  const auto isHexIn = [scalar](char32_t zero, char32_t upperA, char32_t lowerA) {
    return (scalar >= zero && scalar <= zero + 9) || (scalar >= upperA && scalar <= upperA + 5) ||
           (scalar >= lowerA && scalar <= lowerA + 5);
  };
  return isHexIn(U'0', U'A', U'a') || isHexIn(0xFF10, 0xFF21, 0xFF41);
}

bool isPrefixCharacter(char32_t scalar) {
  // The bounds leave out space (32) and DEL (127).
  if (scalar < 33 || scalar > 126 || scalar == U'\\') return false;
  const bool letter = (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z');
  const bool digit = scalar >= U'0' && scalar <= U'9';
  return !letter && !digit;
}

}  // namespace kf
