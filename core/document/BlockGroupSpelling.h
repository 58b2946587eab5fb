#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>

#include "platform/base/Text.h"

namespace kestrow::document {

// How many digits `value` is written with; none for 0.
inline std::size_t decimalDigits(uint64_t value) {
  static constexpr std::array<uint64_t, 20> powers = [] {
    std::array<uint64_t, 20> out{};
    uint64_t power = 1;
    for (uint64_t& slot : out) {
      slot = power;
      power *= 10;  // wraps past the last one, which is not read
    }
    return out;
  }();
  // log10(2) is about 1233 / 4096: the guess is the count, or one less.
  const auto guess = static_cast<std::size_t>((std::bit_width(value) * 1233) >> 12);
  return guess + (value >= powers[guess] ? 1 : 0);
}

// `id`, spelled as `markup::BlockParser::blockGroupId` spells the opening line `from`
// ("block-<from>-<type>"), made to spell `to`: only the digits are written, over the old ones,
// so that the text keeps its storage. Every block below a Return is respelled this way, so the
// common case (both lines without a sign and as many digits) rewrites only the low digits that
// differ, where they are.
inline void respellBlockGroupLine(kf::Text& id, int64_t from, int64_t to) {
  constexpr std::size_t prefixSize = 6;  // "block-"
  if (from == to) return;
  if (from >= 0 && to >= 0) {
    // The low digits that differ: the numbers agree above them once their quotients are equal,
    // and have as many digits when neither runs out first.
    auto fromRest = static_cast<uint64_t>(from);
    auto toRest = static_cast<uint64_t>(to);
    std::size_t differing = 0;
    for (; fromRest != toRest && fromRest != 0 && toRest != 0; ++differing) {
      fromRest /= 10;
      toRest /= 10;
    }
    if (fromRest == toRest) {
      char16_t* const digitsEnd = id.data() + prefixSize + differing + decimalDigits(fromRest);
      auto value = static_cast<uint64_t>(to);
      for (std::size_t k = 1; k <= differing; ++k, value /= 10) {
        digitsEnd[-static_cast<std::ptrdiff_t>(k)] = static_cast<char16_t>(u'0' + value % 10);
      }
      return;
    }
  }
  std::array<char, 24> digits{};
  const auto oldEnd = std::to_chars(digits.data(), digits.data() + digits.size(), from).ptr;
  const auto oldCount = static_cast<std::size_t>(oldEnd - digits.data());
  const auto newEnd = std::to_chars(digits.data(), digits.data() + digits.size(), to).ptr;
  const auto newCount = static_cast<std::size_t>(newEnd - digits.data());
  char16_t wide[24];
  for (std::size_t k = 0; k < newCount; ++k) wide[k] = static_cast<char16_t>(digits[k]);
  id.replace(prefixSize, oldCount, wide, newCount);
}

}  // namespace kestrow::document
