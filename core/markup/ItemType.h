#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::markup {

class PrefixMapping;

// The item type of one line of markup. The declaration order is the order of `allItemTypes`
// and the basis of every ordinal; never reorder.
enum class ItemType : uint8_t {
  heading,
  task,
  completion,
  removal,
  highlight,
  quotation,
  bullet,
  numbered,
  code,
  media,
  math,
  timer,
  table,
  move,
  writeTo,
  comment,
  horizontalRule,
  find,
  metadata,
  footnoteDefinition,
  callout,
  escape,
  plainText,
};

inline constexpr std::size_t itemTypeCount = 23;

// How a type behaves in multi-line blocks (a doubled prefix on a line of its own).
enum class BlockCategory : uint8_t { container, composite, unblockable };

// How several lines of text become items of a type when markup is written for the user.
enum class WrappingStyle : uint8_t { perLine, block };

// Every type, in declaration order.
const std::array<ItemType, itemTypeCount>& allItemTypes();

// The text form: the case name, except "footnote-definition". Used in JSON, settings and keys.
kf::TextView rawValue(ItemType type);
std::string_view rawValueUtf8(ItemType type);

// Exact, case-sensitive match of one of the 23 raw values.
std::optional<ItemType> itemTypeFromRawValue(kf::TextView raw);

// Decoding a stored text never fails: an unknown text is a plain paragraph.
ItemType decodeItemType(kf::TextView raw);

// The built-in prefix: one character, or empty for callout and plainText.
kf::TextView defaultPrefix(ItemType type);

// The type's entry in `mapping`; empty when absent (no fallback to the built-in prefix).
kf::Text prefixInMapping(ItemType type, const PrefixMapping& mapping);

BlockCategory blockCategory(ItemType type);
bool isBlockable(ItemType type);
WrappingStyle wrappingStyle(ItemType type);
int defaultSortOrder(ItemType type);

bool carriesInlineSpans(ItemType type);
bool carriesInlineSpansOrComment(ItemType type);
bool skipsFootnoteSentinels(ItemType type);
bool isCalloutFamily(ItemType type);
bool isInlineEmbeddable(ItemType type);
bool acceptsHint(ItemType type);
bool isSearchableContent(ItemType type);
bool isDirectiveType(ItemType type);  // completion, removal, move, writeTo

std::optional<kf::TextView> builtInCalloutId(ItemType type);
std::optional<ItemType> contentTypeOrNone(ItemType type);
std::optional<ItemType> reducedContentType(ItemType type);

// Presentation.
std::string_view symbolName(ItemType type);
kf::Text captureButtonLabel(ItemType type);
std::optional<kf::Text> exportGroupHeading(ItemType type);

// A set of item types as a bit mask: cheap to copy, compare and test per parsed line.
class ItemTypeSet {
 public:
  constexpr ItemTypeSet() = default;
  constexpr ItemTypeSet(std::initializer_list<ItemType> types) {
    for (ItemType type : types) insert(type);
  }

  constexpr void insert(ItemType type) { bits_ |= bit(type); }
  constexpr void erase(ItemType type) { bits_ &= ~bit(type); }
  [[nodiscard]] constexpr bool contains(ItemType type) const { return (bits_ & bit(type)) != 0; }
  [[nodiscard]] constexpr bool isEmpty() const { return bits_ == 0; }
  [[nodiscard]] std::size_t size() const;
  // The members in declaration order.
  [[nodiscard]] std::vector<ItemType> members() const;
  [[nodiscard]] constexpr uint32_t bits() const { return bits_; }

  bool operator==(const ItemTypeSet&) const = default;

 private:
  static constexpr uint32_t bit(ItemType type) {
    return uint32_t{1} << static_cast<unsigned>(type);
  }
  uint32_t bits_ = 0;
};

// The five types whose rendered snapshot uses the leaf content signature.
const ItemTypeSet& leafSignatureTypes();

}  // namespace kestrow::markup

// Hashing feeds the raw value text, not the ordinal.
template <>
struct std::hash<kestrow::markup::ItemType> {
  std::size_t operator()(kestrow::markup::ItemType type) const noexcept {
    return std::hash<kf::TextView>{}(kestrow::markup::rawValue(type));
  }
};
