#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::resolution {

// Two independent 64-bit multiplicative hash lanes fed the same bytes, for fingerprints that
// must be equal across runs and processes (no per-process seed, unlike std::hash). The byte
// layout of each value is fixed: changing it changes every stored fingerprint.
class FingerprintMixer {
 public:
  static constexpr uint64_t firstPrime = 0x100000001b3ULL;
  static constexpr uint64_t secondPrime = 0x9e3779b185ebca87ULL;

  constexpr FingerprintMixer(uint64_t first, uint64_t second) : first_(first), second_(second) {}

  constexpr void mixByte(uint8_t byte) {
    first_ = (first_ ^ byte) * firstPrime;
    second_ = (second_ ^ byte) * secondPrime;
  }

  // Eight bytes, least significant first (two's complement for negative values).
  constexpr void mixInteger(int64_t value) {
    auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
      mixByte(static_cast<uint8_t>(bits & 0xffU));
      bits >>= 8;
    }
  }

  // A tag byte 1 and the byte count before the bytes, so that consecutive strings cannot run
  // into each other and a present string differs from an absent one.
  constexpr void mixUtf8(std::string_view utf8) {
    mixByte(1);
    mixInteger(static_cast<int64_t>(utf8.size()));
    for (char c : utf8) mixByte(static_cast<uint8_t>(c));
  }

  // Mixed as UTF-8, a lone surrogate as U+FFFD.
  void mixText(kf::TextView text) { mixUtf8(kf::toUtf8(text)); }

  // Absence is the byte 0.
  void mixOptionalText(const std::optional<kf::Text>& text) {
    if (text) {
      mixText(*text);
    } else {
      mixByte(0);
    }
  }

  // The type's text form, as an optional string.
  void mixOptionalItemType(std::optional<markup::ItemType> type) {
    if (type) {
      mixUtf8(markup::rawValueUtf8(*type));
    } else {
      mixByte(0);
    }
  }

  [[nodiscard]] constexpr uint64_t first() const { return first_; }
  [[nodiscard]] constexpr uint64_t second() const { return second_; }

 private:
  uint64_t first_;
  uint64_t second_;
};

}  // namespace kestrow::resolution
