/*
 * Lower-cases names by testing the whole text first: pure ASCII is mapped character by character,
 * while one character beyond it sends the entire name through kf::lowerPosix.
 */
#include "core/math/MathNames.h"

#include <algorithm>

#include "platform/base/CaseFold.h"

namespace kestrow::math {

namespace {

template <class Char>
bool isAscii(std::basic_string_view<Char> text) {
  // The cast also rejects negative chars: where char is signed, byte 0xC3 becomes 0xFFFFFFC3, not
  // a small number.
  return std::all_of(text.begin(), text.end(),
                     [](Char c) { return static_cast<uint32_t>(c) < 0x80; });
}

char lowerAscii(uint32_t c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

}  // namespace

std::string lowerMathName(std::string_view utf8) {
  if (!isAscii(utf8)) return kf::toUtf8(kf::lowerPosix(kf::toUtf16(utf8)));
  std::string result(utf8.size(), '\0');
  std::transform(utf8.begin(), utf8.end(), result.begin(),
                 [](char c) { return lowerAscii(static_cast<unsigned char>(c)); });
  return result;
}

std::string lowerMathName(kf::TextView text) {
  if (!isAscii(text)) return kf::toUtf8(kf::lowerPosix(text));
  // One output byte per UTF-16 unit is enough because the text is ASCII here.
  std::string result(text.size(), '\0');
  std::transform(text.begin(), text.end(), result.begin(),
                 [](char16_t c) { return lowerAscii(c); });
  return result;
}

}  // namespace kestrow::math
