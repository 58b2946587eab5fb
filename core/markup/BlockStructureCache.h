#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// What the block parser remembers of a note between passes: the role each line played in
// the last full pass, under the fingerprint of the lines' block structure. Owned by its
// caller (one per editor's sync engine); a new, empty cache makes the next pass a full one.
// The caller serialises access.
struct BlockStructureCache {
  // The block a delimiter or content line belongs to, all taken from its opening line.
  struct Block {
    ItemType type = ItemType::plainText;
    kf::Text groupId;
    std::optional<kf::Text> blockName;
    std::optional<kf::Text> languageHint;
    std::optional<kf::Text> calloutId;
    bool operator==(const Block&) const = default;
  };

  struct LineRole {
    // The line opened or closed `block`.
    struct BlockDelimiter {
      Block block;
      bool operator==(const BlockDelimiter&) const = default;
    };
    // The line lies between the delimiters of `block`.
    struct BlockContent {
      Block block;
      bool operator==(const BlockContent&) const = default;
    };
    // An item of its own: an ordinary line, or an opener that found no closer.
    struct Standalone {
      bool operator==(const Standalone&) const = default;
    };

    std::variant<Standalone, BlockDelimiter, BlockContent> role;
    bool operator==(const LineRole&) const = default;

    static LineRole standalone() { return LineRole{}; }
    static LineRole blockDelimiter(Block block) {
      return LineRole{BlockDelimiter{std::move(block)}};
    }
    static LineRole blockContent(Block block) { return LineRole{BlockContent{std::move(block)}}; }
  };

  // The structure fingerprint of the lines behind `lineRoles`; 0 in a new cache. Valid in
  // this process only.
  int64_t fingerprint = 0;
  std::vector<LineRole> lineRoles;

  bool operator==(const BlockStructureCache&) const = default;
};

}  // namespace kestrow::markup
