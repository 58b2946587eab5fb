#include "platform/base/Url.h"

namespace kf {

std::optional<std::string> percentEncoded(TextView text, const UrlAllowedCharacters& allowed) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  const auto escapeByte = [&](uint32_t byte) {
    encoded.push_back('%');
    encoded.push_back(hexDigits[(byte >> 4) & 0xF]);
    encoded.push_back(hexDigits[byte & 0xF]);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t scalar = text[i];
    if (scalar >= 0xD800 && scalar <= 0xDFFF) {
      const bool pairs =
          scalar <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
      if (!pairs) return std::nullopt;
      scalar = 0x10000 + ((scalar - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (allowed.contains(scalar)) {
      encoded.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x80) {
      escapeByte(scalar);
    } else if (scalar < 0x800) {
      escapeByte(0xC0 | (scalar >> 6));
      escapeByte(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
      escapeByte(0xE0 | (scalar >> 12));
      escapeByte(0x80 | ((scalar >> 6) & 0x3F));
      escapeByte(0x80 | (scalar & 0x3F));
    } else {
      escapeByte(0xF0 | (scalar >> 18));
      escapeByte(0x80 | ((scalar >> 12) & 0x3F));
      escapeByte(0x80 | ((scalar >> 6) & 0x3F));
      escapeByte(0x80 | (scalar & 0x3F));
    }
  }
  return encoded;
}

}  // namespace kf
