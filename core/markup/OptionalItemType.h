#pragma once

#include <cassert>
#include <cstdint>
#include <optional>

#include "core/markup/ItemType.h"

namespace kestrow::markup {

// An optional item type in one byte, where `std::optional<ItemType>` takes two: a row of a long
// note keeps one beside its other small fields, and they share one word. No type is the byte's
// largest value, which no item type takes. It reads like the optional it replaces (has_value,
// *, value_or, comparison with types, optionals and std::nullopt, conversion to the optional)
// and is written by assignment or reset.
class OptionalItemType {
 public:
  using value_type = ItemType;

  constexpr OptionalItemType() noexcept = default;
  constexpr OptionalItemType(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  constexpr OptionalItemType(ItemType type) noexcept      // NOLINT(google-explicit-constructor)
      : raw_(static_cast<uint8_t>(type)) {
    assert(raw_ != none && "an item type");
  }
  constexpr OptionalItemType(const std::optional<ItemType>& type) noexcept  // NOLINT
      : OptionalItemType(type ? OptionalItemType(*type) : OptionalItemType()) {}

  [[nodiscard]] constexpr bool has_value() const noexcept { return raw_ != none; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // Only when it holds a type, as for the optional.
  constexpr ItemType operator*() const noexcept {
    assert(has_value() && "a type is held");
    return static_cast<ItemType>(raw_);
  }
  [[nodiscard]] constexpr ItemType value_or(ItemType fallback) const noexcept {
    return has_value() ? static_cast<ItemType>(raw_) : fallback;
  }
  constexpr void reset() noexcept { raw_ = none; }

  constexpr operator std::optional<ItemType>() const noexcept {  // NOLINT
    return has_value() ? std::optional<ItemType>(static_cast<ItemType>(raw_)) : std::nullopt;
  }

  friend constexpr bool operator==(OptionalItemType, OptionalItemType) noexcept = default;
  friend constexpr bool operator==(OptionalItemType a, std::nullopt_t) noexcept {
    return !a.has_value();
  }
  friend constexpr bool operator==(OptionalItemType a, const std::optional<ItemType>& b) noexcept {
    return a == OptionalItemType(b);
  }
  friend constexpr bool operator==(OptionalItemType a, ItemType b) noexcept {
    return a.has_value() && static_cast<ItemType>(a.raw_) == b;
  }

 private:
  static constexpr uint8_t none = 0xff;

  uint8_t raw_ = none;
};

static_assert(itemTypeCount < 0xff, "every item type's byte differs from none");

}  // namespace kestrow::markup
