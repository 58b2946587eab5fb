#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>

#include "platform/base/Text.h"

namespace kestrow::document {

// `id`, spelled as `markup::BlockParser::blockGroupId` spells the opening line `from`
// ("block-<from>-<type>"), made to spell `to`: only the digits are written, over the old ones,
// so that the text keeps its storage.
inline void respellBlockGroupLine(kf::Text& id, int64_t from, int64_t to) {
  constexpr std::size_t prefixSize = 6;  // "block-"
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
