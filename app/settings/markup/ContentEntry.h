#pragma once

#include <utility>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::settings {

// One row of the content types list: a built-in item type or a custom callout. Its key (`id`)
// names it in the stored category lists, in a note's display preference and as its row: the
// type's raw value, or "callout:" followed by the callout's id.
struct ContentEntry {
  enum class Kind { type, callout };

  Kind kind = Kind::type;
  markup::ItemType type = markup::ItemType::plainText;  // for `type`
  kf::Text calloutId;                                    // for `callout`

  [[nodiscard]] static ContentEntry ofType(markup::ItemType type) {
    return {.kind = Kind::type, .type = type, .calloutId = {}};
  }
  [[nodiscard]] static ContentEntry ofCallout(kf::Text calloutId) {
    return {.kind = Kind::callout, .type = markup::ItemType::plainText,
            .calloutId = std::move(calloutId)};
  }

  [[nodiscard]] kf::Text id() const;

  bool operator==(const ContentEntry& other) const {
    if (kind != other.kind) return false;
    return kind == Kind::type ? type == other.type : calloutId == other.calloutId;
  }
};

// The two tiers whose rows can be dragged into another order.
enum class ContentTier { uplift, downcast };

}  // namespace kestrow::settings
