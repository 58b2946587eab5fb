#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/formatting/SentinelToken.h"
#include "core/markup/ItemType.h"
#include "core/markup/OptionalLine.h"
#include "core/markup/ParsedLine.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// One line of a note after block grouping. The block parser fills every field up to
// `calloutId`; the last four stay empty until the sync engine projects the resolved document
// back into items (through `withInlineSentinels` and `withResolution`).
//
// A long note keeps one of these per line and moves every row below an edit that adds or
// removes lines, so the fields are laid out without padding (the one-byte fields first), the
// directive lines take a word each and the texts that most lines leave empty are boxed: one
// pointer each, shared by copies. A boxed field is written by replacing its value; the rows of
// one block share its group id, name and hint.
struct ProcessedItem {
  // For every item of a block, the type of the block's delimiters.
  ItemType type = ItemType::plainText;
  // Empty on block items.
  std::optional<ItemType> completionTarget;
  DirectiveScope directiveScope = DirectiveScope::item;
  // On a block delimiter: whether the block is a literal one.
  bool isEscaped = false;
  // Delimiters and content of a block alike.
  bool isBlock = false;
  bool isBlockDelimiter = false;
  kf::Text content;
  int64_t lineNumber = 0;
  // Shared by all items of one block: "block-<opener line>-<type raw value>".
  kf::BoxedOptional<kf::Text> blockGroupId;
  kf::BoxedOptional<kf::Text> blockName;
  // On block items the opening line's hint, on other items the line's own.
  kf::BoxedOptional<kf::Text> languageHint;
  kf::BoxedOptional<kf::Text> moveDestination;
  kf::BoxedOptional<kf::Text> scopeLocation;
  int64_t indentLevel = 0;
  kf::BoxedOptional<kf::Text> calloutId;
  std::vector<formatting::SentinelToken> inlineSentinels;
  kf::BoxedOptional<std::vector<kf::Text>> foldedWords;
  OptionalLine removedByLine;
  OptionalLine completedByLine;

  bool operator==(const ProcessedItem&) const = default;

  // An ordinary (not block) item carrying every field the line shares with it.
  static ProcessedItem fromLine(const ParsedLine& line);
  static ProcessedItem fromLine(ParsedLine&& line);

  [[nodiscard]] ProcessedItem withResolution(std::optional<int64_t> removedBy,
                                             std::optional<int64_t> completedBy) const;
  // What footnote pairing hands back once it has scanned the item's text.
  [[nodiscard]] ProcessedItem withInlineSentinels(
      std::vector<formatting::SentinelToken> sentinels) const;
};

}  // namespace kestrow::markup
