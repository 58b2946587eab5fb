#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

class MarkupParser;
class PrefixMapping;

// Whether a walk through a note is inside a multi-line block, and which.
struct BlockState {
  struct InBlock {
    ItemType type;
    bool isNamed = false;
    // The opening line's hint.
    std::optional<kf::Text> hint;
    bool operator==(const InBlock&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<InBlock, None> value = None{};

  static BlockState none() { return {}; }
  static BlockState inBlock(ItemType type, bool isNamed, std::optional<kf::Text> hint);
  [[nodiscard]] const InBlock* block() const { return std::get_if<InBlock>(&value); }
  bool operator==(const BlockState&) const = default;
};

// What one line is, with its block state before and after and where its parts lie.
struct LineLexResult {
  struct BlockDelimiter {
    ItemType type;
    std::optional<kf::Text> name;
    std::optional<kf::Text> hint;
    bool operator==(const BlockDelimiter&) const = default;
  };
  struct BlockContent {
    ItemType type;
    bool isNamed = false;
    bool operator==(const BlockContent&) const = default;
  };
  struct SingleLineItem {
    ItemType type;
    bool operator==(const SingleLineItem&) const = default;
  };
  struct ActionLine {
    ItemType type;
    std::optional<ItemType> target;
    bool operator==(const ActionLine&) const = default;
  };
  struct Empty {
    bool operator==(const Empty&) const = default;
  };
  struct PlainText {
    bool operator==(const PlainText&) const = default;
  };
  struct Escape {
    bool operator==(const Escape&) const = default;
  };
  struct HorizontalRule {
    bool operator==(const HorizontalRule&) const = default;
  };
  struct Heading {
    bool operator==(const Heading&) const = default;
  };
  using Kind = std::variant<BlockDelimiter, BlockContent, SingleLineItem, ActionLine, Empty,
                            PlainText, Escape, HorizontalRule, Heading>;

  Kind kind;
  BlockState stateAtStart;
  BlockState stateAtEnd;
  // UTF-16 ranges in the whole line.
  kf::Range prefixRange;
  kf::Range contentRange;
  int indentLevel = 0;

  bool operator==(const LineLexResult&) const = default;
};

// Classifies one line while a caller walks a note, threading `stateAtEnd` of each line into
// the next (starting from none). Keeps no state of its own.
namespace LineLexer {
LineLexResult lex(kf::TextView line, const BlockState& stateAtStart, const PrefixMapping& mapping,
                  ItemTypeSet disabled, bool multiLineBlocksDisabled);
// The same through `parser` (of the mapping wanted), for a walk over many lines: the form above
// builds a parser for every line.
LineLexResult lex(kf::TextView line, const BlockState& stateAtStart, const MarkupParser& parser,
                  ItemTypeSet disabled, bool multiLineBlocksDisabled);
}  // namespace LineLexer

}  // namespace kestrow::markup
