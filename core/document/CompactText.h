#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/base/Text.h"

namespace kestrow::document {

// A text a node keeps beside many others and seldom reads, in 8 bytes where a kf::Text takes
// 32: up to three UTF-16 units inline (most line prefixes: "", "+ ", "## "), a longer text in a
// kf::Text of its own. Copies are deep.
//
// The eight bytes hold either the pointer to the long text or, in the unit a pointer leaves
// even, an odd tag with the inline size, followed by the inline units.
class CompactText {
 public:
  CompactText() = default;
  explicit CompactText(kf::TextView text) { assign(text); }
  CompactText(const CompactText& other) { assign(other.view()); }
  CompactText& operator=(const CompactText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  CompactText(CompactText&& other) noexcept : units_(std::exchange(other.units_, emptyUnits)) {}
  CompactText& operator=(CompactText&& other) noexcept {
    std::swap(units_, other.units_);
    return *this;
  }
  ~CompactText() { delete longText(); }

  [[nodiscard]] kf::TextView view() const {
    if (const kf::Text* text = longText()) return *text;
    return {units_.data() + 1, static_cast<std::size_t>(units_[0] >> 1)};
  }
  [[nodiscard]] bool empty() const { return view().empty(); }

  // `text` may view this text's own units.
  void assign(kf::TextView text) {
    Units next{};
    if (text.size() > next.size() - 1) {
      auto* made = new kf::Text(text);
      made->shrink_to_fit();
      std::memcpy(next.data(), &made, sizeof made);
    } else {
      next[0] = static_cast<char16_t>((text.size() << 1) | 1);
      text.copy(next.data() + 1, text.size());
    }
    delete longText();
    units_ = next;
  }

 private:
  static_assert(std::endian::native == std::endian::little,
                "the tag shares its unit with the pointer's lowest byte");
  using Units = std::array<char16_t, 4>;
  static_assert(sizeof(Units) == sizeof(kf::Text*) && alignof(kf::Text) > 1);
  static constexpr Units emptyUnits{1, 0, 0, 0};

  [[nodiscard]] kf::Text* longText() const {
    if ((units_[0] & 1) != 0) return nullptr;
    kf::Text* text = nullptr;
    std::memcpy(&text, units_.data(), sizeof text);
    return text;
  }

  alignas(kf::Text*) Units units_ = emptyUnits;
};

}  // namespace kestrow::document
