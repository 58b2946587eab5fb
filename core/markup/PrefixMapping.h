#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// The user's table of line prefixes: one character per configurable item type, one per custom
// callout (key "callout:" + id) and the escape character (key "escape", absent = no escaping).
// A plain value; its raw value (a JSON object text with sorted keys) is what the
// "prefixMapping" setting stores.
class PrefixMapping {
 public:
  using Entries = std::map<kf::Text, kf::Text>;

  PrefixMapping();
  explicit PrefixMapping(Entries mapping);

  // The 21 built-in pairs (20 types and the escape); built once, thread-safe.
  static const PrefixMapping& defaultMapping();
  // The 20 types with a configurable prefix, in validation and decoding order.
  static std::span<const ItemType> configurableTypes();

  // A mapping decoded from its raw value, or nothing when the text is not a JSON object whose
  // values are all strings. Missing type entries are filled with the defaults; "escape" is
  // not; unknown keys are dropped; values are not validated.
  static std::optional<PrefixMapping> fromRawValue(kf::TextView rawValue);
  // The JSON text with sorted keys and no whitespace; "{}" if it cannot be encoded. Kept
  // beside the entries and written again by every change: the text is read on every keystroke
  // (caches and settings comparisons), and a mapping changes only when the user edits it.
  [[nodiscard]] const kf::Text& rawValue() const { return rawValue_; }

  [[nodiscard]] const Entries& mapping() const { return mapping_; }

  // Empty when the type has no entry.
  [[nodiscard]] kf::Text prefixForType(ItemType type) const;
  // The first character of the type's entry; nothing when absent or empty.
  [[nodiscard]] std::optional<kf::Text> prefixCharacterForType(ItemType type) const;
  [[nodiscard]] std::optional<kf::Text> escapeCharacter() const;
  // Replaces the escape entry with `character`, or removes it; not validated.
  void setEscapeCharacter(std::optional<kf::TextView> character);

  [[nodiscard]] std::optional<kf::Text> calloutPrefix(kf::TextView calloutId) const;
  [[nodiscard]] std::optional<kf::Text> calloutIdForPrefix(kf::TextView prefix) const;
  // The type whose entry equals `prefix` exactly: a callout entry gives callout, "escape"
  // gives escape. When several entries share the prefix, the first key in sorted order wins.
  [[nodiscard]] std::optional<ItemType> itemTypeForPrefix(kf::TextView prefix) const;

  // Validating setters: on failure they return false and leave the mapping as it was.
  [[nodiscard]] bool setPrefixForType(kf::TextView prefix, ItemType type);
  [[nodiscard]] bool setCalloutPrefix(kf::TextView prefix, kf::TextView calloutId);
  void removeCalloutPrefix(kf::TextView calloutId);

  [[nodiscard]] bool isValid() const;
  [[nodiscard]] bool isValidIncludingCallouts() const;
  // One printable ASCII character that is neither a letter, a digit nor the backslash.
  static bool isValidPrefixCharacter(kf::TextView character);

  [[nodiscard]] std::set<kf::Text> prefixesInUseExcludingType(ItemType type) const;
  [[nodiscard]] std::set<kf::Text> prefixesInUseExcludingCallout(kf::TextView calloutId) const;
  // Every "callout:" key, whole, ascending.
  [[nodiscard]] std::vector<kf::Text> calloutKeys() const;

  // Equal exactly when the raw values are equal, that is when the dictionaries are.
  bool operator==(const PrefixMapping& other) const { return mapping_ == other.mapping_; }

 private:
  [[nodiscard]] bool setValidated(const kf::Text& key, kf::TextView prefix,
                                  bool (PrefixMapping::*check)() const);
  // Writes `rawValue_` from the entries; called after every change of `mapping_`.
  void encodeRawValue();

  Entries mapping_;
  kf::Text rawValue_;
};

inline constexpr kf::TextView calloutKeyPrefix = u"callout:";
inline constexpr kf::TextView escapeKey = u"escape";

}  // namespace kestrow::markup

// Hashes the raw value text, like equality.
template <>
struct std::hash<kestrow::markup::PrefixMapping> {
  std::size_t operator()(const kestrow::markup::PrefixMapping& mapping) const noexcept {
    return std::hash<kf::Text>{}(mapping.rawValue());
  }
};
