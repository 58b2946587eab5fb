#pragma once

#include <optional>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

class PrefixMapping;

// The target of a directive's location clause (the text after " @ "): a heading name, or a
// type prefix optionally followed by a block name.
struct DirectiveLocation {
  std::optional<kf::Text> heading;
  std::optional<kf::Text> blockName;
  std::optional<ItemType> type;
  kf::Text rawText;

  bool operator==(const DirectiveLocation&) const = default;

  // `text` is an already trimmed clause; it is not trimmed again.
  static DirectiveLocation parse(kf::TextView text, const PrefixMapping& mapping);
};

}  // namespace kestrow::markup
