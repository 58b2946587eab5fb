#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/base/Text.h"

namespace kestrow::document {

// A text a node keeps beside many others and seldom reads, in 8 bytes where a kf::Text takes
// 32: up to three UTF-16 units inline (most line prefixes: "", "+ ", "## "), a longer text in
// one heap block of its own (a count, the length and the units). The text never changes in
// place, so copies share the block: a copied tree holds its lines once. Copies may be read
// and dropped on several threads at once.
//
// The eight bytes hold either the pointer to the block or, in the unit a pointer leaves even,
// an odd tag with the inline size, followed by the inline units.
class CompactText {
 public:
  CompactText() = default;
  explicit CompactText(kf::TextView text) { assign(text); }
  CompactText(const CompactText& other) noexcept : units_(other.units_) { retain(longText()); }
  CompactText& operator=(const CompactText& other) noexcept {
    retain(other.longText());
    release(longText());
    units_ = other.units_;
    return *this;
  }
  CompactText(CompactText&& other) noexcept : units_(std::exchange(other.units_, emptyUnits)) {}
  CompactText& operator=(CompactText&& other) noexcept {
    std::swap(units_, other.units_);
    return *this;
  }
  ~CompactText() { release(longText()); }

  [[nodiscard]] kf::TextView view() const {
    if (const LongText* text = longText()) return {text->units(), text->size};
    return {units_.data() + 1, static_cast<std::size_t>(units_[0] >> 1)};
  }
  [[nodiscard]] bool empty() const { return view().empty(); }

  // `text` may view this text's own units.
  void assign(kf::TextView text) {
    Units next{};
    if (text.size() > next.size() - 1) {
      LongText* made = LongText::make(text);
      std::memcpy(next.data(), &made, sizeof made);
    } else {
      next[0] = static_cast<char16_t>((text.size() << 1) | 1);
      text.copy(next.data() + 1, text.size());
    }
    release(longText());
    units_ = next;
  }

 private:
  // The units follow the header in the same block.
  struct LongText {
    std::atomic<uint32_t> holders{1};
    uint32_t size = 0;

    [[nodiscard]] static LongText* make(kf::TextView text) {
      assert(text.size() <= UINT32_MAX);
      void* block = ::operator new(sizeof(LongText) + text.size() * sizeof(char16_t));
      auto* made = new (block) LongText{};
      made->size = static_cast<uint32_t>(text.size());
      std::memcpy(made->units(), text.data(), text.size() * sizeof(char16_t));
      return made;
    }
    [[nodiscard]] char16_t* units() { return reinterpret_cast<char16_t*>(this + 1); }
    [[nodiscard]] const char16_t* units() const {
      return reinterpret_cast<const char16_t*>(this + 1);
    }
  };
  static_assert(sizeof(LongText) % alignof(char16_t) == 0);

  static void retain(LongText* text) noexcept {
    if (text != nullptr) text->holders.fetch_add(1, std::memory_order_relaxed);
  }
  // The last holder's release frees the block, after every other holder's reads of it.
  static void release(LongText* text) noexcept {
    if (text == nullptr || text->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    text->~LongText();
    ::operator delete(text);
  }

  static_assert(std::endian::native == std::endian::little,
                "the tag shares its unit with the pointer's lowest byte");
  using Units = std::array<char16_t, 4>;
  static_assert(sizeof(Units) == sizeof(LongText*) && alignof(LongText) > 1);
  static constexpr Units emptyUnits{1, 0, 0, 0};

  [[nodiscard]] LongText* longText() const {
    if ((units_[0] & 1) != 0) return nullptr;
    LongText* text = nullptr;
    std::memcpy(&text, units_.data(), sizeof text);
    return text;
  }

  alignas(LongText*) Units units_ = emptyUnits;
};

}  // namespace kestrow::document
