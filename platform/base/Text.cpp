/*
 * Converts text between UTF-8 and UTF-16 and checks UTF-8, stepping through the input with ICU's
 * macros. Both converters copy ASCII directly and decode the rest one code point at a time.
 */
#include "platform/base/Text.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace kf {

Text toUtf16(std::string_view utf8) {
  // At most one UTF-16 unit per byte: write into a buffer of that size, then trim it.
  Text out(utf8.size(), u'\0');
  char16_t* write = out.data();
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < length) {
    if (bytes[i] < 0x80) {
      *write++ = static_cast<char16_t>(bytes[i++]);
      continue;
    }
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    // The bytes F0 9F 98 80 give U+1F600, written as the pair D83D DE00: four bytes, two units.
    if (U_IS_BMP(c)) {
      *write++ = static_cast<char16_t>(c);
    } else {
      *write++ = U16_LEAD(c);
      *write++ = U16_TRAIL(c);
    }
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
  return out;
}

std::string toUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    if (text[i] < 0x80) {
      out.push_back(static_cast<char>(text[i++]));
      continue;
    }
    UChar32 c;
    U16_NEXT_OR_FFFD(text.data(), i, length, c);
    char buffer[4];
    int32_t n = 0;
    // This macro checks no bounds; four bytes suffice because c is at most U+10FFFF and lone
    // surrogates have already been replaced.
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buffer), n, c);
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

bool isValidUtf8(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // Unlike the replacing macro, this one reports ill-formed bytes as a negative c, so a genuine
    // U+FFFD in the input still counts as valid.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace kf
