#pragma once

#include <cstddef>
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

  // Mixed as UTF-8, a lone surrogate as U+FFFD: the bytes `mixUtf8(kf::toUtf8(text))` mixes,
  // encoded as they are mixed rather than into a string made for them.
  constexpr void mixText(kf::TextView text) {
    mixByte(1);
    mixInteger(static_cast<int64_t>(utf8Length(text)));
    forEachCodePoint(text, [this](char32_t c) {
      if (c < 0x80) {
        mixByte(static_cast<uint8_t>(c));
      } else if (c < 0x800) {
        mixByte(static_cast<uint8_t>(0xc0U | (c >> 6)));
        mixByte(static_cast<uint8_t>(0x80U | (c & 0x3fU)));
      } else if (c < 0x10000) {
        mixByte(static_cast<uint8_t>(0xe0U | (c >> 12)));
        mixByte(static_cast<uint8_t>(0x80U | ((c >> 6) & 0x3fU)));
        mixByte(static_cast<uint8_t>(0x80U | (c & 0x3fU)));
      } else {
        mixByte(static_cast<uint8_t>(0xf0U | (c >> 18)));
        mixByte(static_cast<uint8_t>(0x80U | ((c >> 12) & 0x3fU)));
        mixByte(static_cast<uint8_t>(0x80U | ((c >> 6) & 0x3fU)));
        mixByte(static_cast<uint8_t>(0x80U | (c & 0x3fU)));
      }
    });
  }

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
  // The code points of `text` in order: a surrogate pair as one, a lone surrogate as U+FFFD.
  template <class Visit>
  static constexpr void forEachCodePoint(kf::TextView text, Visit&& visit) {
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
      const char32_t unit = text[i];
      if (unit < 0xd800 || unit > 0xdfff) {
        visit(unit);
      } else if (unit <= 0xdbff && i + 1 < size && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff) {
        visit(0x10000 + ((unit - 0xd800) << 10) + (char32_t{text[i + 1]} - 0xdc00));
        ++i;
      } else {
        visit(char32_t{0xfffd});
      }
    }
  }

  static constexpr std::size_t utf8Length(kf::TextView text) {
    std::size_t length = 0;
    forEachCodePoint(text, [&length](char32_t c) {
      length += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    });
    return length;
  }

  uint64_t first_;
  uint64_t second_;
};

}  // namespace kestrow::resolution
