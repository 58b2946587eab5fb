#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/themes/ReservedKeyPresentation.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::markup {
class PrefixMapping;
}

// What the one-line rows of small previews show in place of the full item views. Pure, safe on
// any thread.
namespace kestrow::media::views {

// A media item as a symbol and a name.
struct CompactMediaRowValues {
  std::string icon;
  std::string label;
  bool operator==(const CompactMediaRowValues&) const = default;
};

// The row of a reference: its placeholder symbol, and its last path component or, when that is
// empty, the fallback label.
[[nodiscard]] CompactMediaRowValues compactMediaRowValues(std::string_view reference);

// The directive row's text: the type's prefix in `mapping` (empty without one), one space, and
// the item text.
[[nodiscard]] kf::Text compactDirectiveText(const document::ItemNode& node,
                                            const markup::PrefixMapping& mapping);

// One chip of the metadata row.
struct CompactChip {
  enum class Kind { tags, aliases, status, priority, due, source, archived, generic };
  Kind kind = Kind::generic;
  // The pair's key as written (chips are identified by it).
  kf::Text key;
  std::string symbol;
  themes::ThemeColorField symbolColor = themes::ThemeColorField::secondary;
  // The status dot is drawn smaller than the other symbols.
  bool smallSymbol = false;
  // The text after the symbol; for tags and aliases the pills instead.
  kf::Text text;
  std::vector<kf::Text> pills;
  // Tags or aliases not shown as pills.
  int hiddenPills = 0;
  // source: the web address the text links to.
  std::optional<std::string> link;

  bool operator==(const CompactChip&) const = default;
};

// The metadata row of one line: the chips of its first three pairs and how many pairs are not
// shown, else its first free-form entry, else nothing.
struct CompactMetadataRowValues {
  std::vector<CompactChip> chips;
  int hiddenPairs = 0;
  std::optional<kf::Text> freeform;
  bool operator==(const CompactMetadataRowValues&) const = default;
};

inline constexpr size_t compactShownPairs = 3;
inline constexpr size_t compactShownTags = 6;
inline constexpr size_t compactShownAliases = 4;

[[nodiscard]] CompactMetadataRowValues compactMetadataRowValues(kf::TextView itemText);

}  // namespace kestrow::media::views
