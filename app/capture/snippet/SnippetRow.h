#pragma once

#include <cstdint>
#include <memory>

#include "core/document/SharedItem.h"
#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::capture {

// One line of the capture bar's snippet: an item of the note, the title line of a named block,
// a link card or a card of a linked note. `line` is the item's start line (a card's preview
// line); it only makes the identity.
struct SnippetRow {
  enum class Kind : uint8_t { item, blockTitle, linkCard, noteCard };

  Kind kind = Kind::item;
  int64_t line = 0;
  // item: the node and the ordinal a numbered item shows.
  document::ItemPtr node;
  int64_t displayNumber = 1;
  // blockTitle: the block's name and the type that picks the accent colour.
  kf::Text name;
  markup::ItemType accentType = markup::ItemType::plainText;
  // linkCard: the address; noteCard: the linked note's vault path.
  kf::Text url;
  kf::Text target;

  static SnippetRow item(document::ItemPtr node, int64_t displayNumber, int64_t line);
  static SnippetRow blockTitle(kf::Text name, markup::ItemType accentType, int64_t line);
  static SnippetRow linkCard(kf::Text url, int64_t line);
  static SnippetRow noteCard(kf::Text target, int64_t line);

  // One letter for the kind ("i", "t", "l", "n") and the line: "i12", "t3".
  [[nodiscard]] kf::Text id() const;

  // Nodes compare by identity.
  bool operator==(const SnippetRow&) const = default;
};

}  // namespace kestrow::capture
