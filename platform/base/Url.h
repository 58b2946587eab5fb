#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/Text.h"

namespace kf {

// The ASCII characters that percent-encoding leaves as they are. Everything else (all other
// ASCII and every non-ASCII scalar) is written as the "%XX" escapes of its UTF-8 bytes.
class UrlAllowedCharacters {
 public:
  constexpr UrlAllowedCharacters() = default;

  // The letters, the digits and `extra` (ASCII only).
  static constexpr UrlAllowedCharacters alphanumericsAnd(std::string_view extra) {
    UrlAllowedCharacters set;
    for (char c = 'a'; c <= 'z'; ++c) set.insert(c);
    for (char c = 'A'; c <= 'Z'; ++c) set.insert(c);
    for (char c = '0'; c <= '9'; ++c) set.insert(c);
    for (const char c : extra) set.insert(c);
    return set;
  }

  [[nodiscard]] constexpr UrlAllowedCharacters removing(std::string_view characters) const {
    UrlAllowedCharacters set = *this;
    for (const char c : characters) set.erase(c);
    return set;
  }

  [[nodiscard]] constexpr bool contains(char32_t scalar) const {
    if (scalar >= 128) return false;
    return (bits_[scalar / 64] >> (scalar % 64)) & 1U;
  }

 private:
  constexpr void insert(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 128) bits_[u / 64] |= uint64_t{1} << (u % 64);
  }
  constexpr void erase(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 128) bits_[u / 64] &= ~(uint64_t{1} << (u % 64));
  }

  uint64_t bits_[2] = {0, 0};
};

// What a URL query component may hold unescaped: letters, digits and -._~!$&'()*+,;=:@/?
inline constexpr UrlAllowedCharacters urlQueryAllowed =
    UrlAllowedCharacters::alphanumericsAnd("-._~!$&'()*+,;=:@/?");

// The unreserved characters only: letters, digits and -._~
inline constexpr UrlAllowedCharacters urlUnreservedAllowed =
    UrlAllowedCharacters::alphanumericsAnd("-._~");

// `text` with every character outside `allowed` percent-encoded (upper-case hexadecimal).
// Absent when the text holds a lone surrogate, which has no UTF-8 form.
[[nodiscard]] std::optional<std::string> percentEncoded(TextView text,
                                                        const UrlAllowedCharacters& allowed);

}  // namespace kf
