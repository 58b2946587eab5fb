#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/formatting/SentinelToken.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// One line of a note after block grouping. The block parser fills every field up to
// `calloutId`; the last four stay empty until the sync engine projects the resolved document
// back into items (through `withInlineSentinels` and `withResolution`).
struct ProcessedItem {
  // For every item of a block, the type of the block's delimiters.
  ItemType type = ItemType::plainText;
  kf::Text content;
  int64_t lineNumber = 0;
  // Empty on block items.
  std::optional<ItemType> completionTarget;
  DirectiveScope directiveScope = DirectiveScope::item;
  // On a block delimiter: whether the block is a literal one.
  bool isEscaped = false;
  // Delimiters and content of a block alike.
  bool isBlock = false;
  // Shared by all items of one block: "block-<opener line>-<type raw value>".
  std::optional<kf::Text> blockGroupId;
  bool isBlockDelimiter = false;
  std::optional<kf::Text> blockName;
  // On block items the opening line's hint, on other items the line's own.
  std::optional<kf::Text> languageHint;
  std::optional<kf::Text> moveDestination;
  std::optional<kf::Text> scopeLocation;
  int64_t indentLevel = 0;
  std::optional<kf::Text> calloutId;
  std::vector<formatting::SentinelToken> inlineSentinels;
  std::optional<std::vector<kf::Text>> foldedWords;
  std::optional<int64_t> removedByLine;
  std::optional<int64_t> completedByLine;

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
