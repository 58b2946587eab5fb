#pragma once

#include <cstdint>
#include <optional>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// Whether a directive acts on single items or, written with a doubled prefix, on a block.
enum class DirectiveScope : uint8_t { item, block };

kf::TextView rawValue(DirectiveScope scope);
std::optional<DirectiveScope> directiveScopeFromRawValue(kf::TextView raw);

// One line of markup as the line grammar reads it. Every field has the value it takes when
// it does not apply, so a default-constructed line is an empty plain paragraph.
struct ParsedLine {
  ItemType type = ItemType::plainText;
  // The text after the prefix, its space and any split-off clause; a named opener's name.
  kf::Text content;
  // The line exactly as given, leading whitespace included.
  kf::Text rawText;
  // Position in the parsed text, from 0; -1 in a cached copy.
  int64_t lineNumber = 0;
  // The type named by the inner prefix of a removal, move or write-to.
  std::optional<ItemType> completionTarget;
  DirectiveScope directiveScope = DirectiveScope::item;
  bool isEscaped = false;
  bool isBlockDelimiter = false;
  bool isNamedBlockOpener = false;
  // The word glued to the prefix: code language, table format, math aggregate, timer mode,
  // metadata scope.
  std::optional<kf::Text> languageHint;
  // After the last " @ " of a move or write-to.
  std::optional<kf::Text> moveDestination;
  // After the last " @ " of a completion or removal.
  std::optional<kf::Text> scopeLocation;
  int indentLevel = 0;
  std::optional<kf::Text> calloutId;

  bool operator==(const ParsedLine&) const = default;

  [[nodiscard]] ParsedLine withLineNumber(int64_t number) const {
    ParsedLine copy = *this;
    copy.lineNumber = number;
    return copy;
  }
};

}  // namespace kestrow::markup
