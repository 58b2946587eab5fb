#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/formatting/SentinelToken.h"
#include "core/markup/ItemType.h"
#include "core/markup/OptionalItemType.h"
#include "core/markup/OptionalLine.h"
#include "core/markup/ParsedLine.h"
#include "core/markup/SharedWordList.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// One line of a note after block grouping. The block parser fills every field up to `extras`
// but the sentinels and the directive lines; those and the folded words stay empty until the
// sync engine projects the resolved document back into items (through `withInlineSentinels` and
// `withResolution`).
//
// A long note keeps one of these per line and moves every row below an edit that adds or
// removes lines, so a row takes 40 bytes: the small fields share the first word, the text is
// shared (with the tree's item where the row was made from one, see kf::SharedText), and what
// most lines leave empty lies in boxes of one pointer, shared by copies. The rows of one block
// share its extras (group id, name, hint, callout). A boxed field is written by replacing its
// value.
struct ProcessedItem {
  // The fields most rows leave empty, boxed together: a block's rows share the block's, and a
  // line of a block that carries sentinels or directive lines holds a copy of its own. A row
  // with extras mostly sets one of their texts, so each text is a box of its own (shared by the
  // copies of the extras): the extras stay in the allocator's 96-byte class, not its 256-byte
  // one.
  struct Extras {
    // Shared by all items of one block: "block-<opener line>-<type raw value>". A block that
    // moves takes a new one on every row: the rows of a block holding their extras alone have
    // it rewritten in place (see the splice of the sync engine).
    kf::BoxedOptional<kf::Text> blockGroupId;
    kf::BoxedOptional<kf::Text> blockName;
    // On block items the opening line's hint, on other items the line's own.
    kf::BoxedOptional<kf::Text> languageHint;
    kf::BoxedOptional<kf::Text> moveDestination;
    kf::BoxedOptional<kf::Text> scopeLocation;
    kf::BoxedOptional<kf::Text> calloutId;
    std::vector<formatting::SentinelToken> inlineSentinels;
    // The directive lines that removed or completed the item: few items have one.
    OptionalLine removedByLine;
    OptionalLine completedByLine;

    bool operator==(const Extras&) const = default;
    [[nodiscard]] bool isEmpty() const;
  };

  // For every item of a block, the type of the block's delimiters.
  ItemType type = ItemType::plainText;
  // Empty on block items. One byte, and the flags below are bits, so that the small fields and
  // the indent take one word.
  OptionalItemType completionTarget;
  DirectiveScope directiveScope = DirectiveScope::item;
  // On a block delimiter: whether the block is a literal one.
  bool isEscaped : 1 = false;
  // Delimiters and content of a block alike.
  bool isBlock : 1 = false;
  bool isBlockDelimiter : 1 = false;
  // A line's leading indent, which a parsed line keeps as an int.
  int32_t indentLevel = 0;
  kf::SharedText content;
  int64_t lineNumber = 0;
  // None when every field of it is empty (see `boxedExtras`), so that rows compare as values.
  kf::BoxedOptional<Extras> extras;
  // Shared with the item the row was derived from.
  kf::BoxedOptional<SharedWordList> foldedWords;

  bool operator==(const ProcessedItem&) const = default;

  // The box a row keeps `extras` in: none when it is all empty.
  static kf::BoxedOptional<Extras> boxedExtras(Extras extras);

  // None outside a block.
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& blockGroupId() const {
    return extras ? extras->blockGroupId : noText;
  }
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& blockName() const {
    return extras ? extras->blockName : noText;
  }
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& languageHint() const {
    return extras ? extras->languageHint : noText;
  }
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& moveDestination() const {
    return extras ? extras->moveDestination : noText;
  }
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& scopeLocation() const {
    return extras ? extras->scopeLocation : noText;
  }
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& calloutId() const {
    return extras ? extras->calloutId : noText;
  }
  [[nodiscard]] const std::vector<formatting::SentinelToken>& inlineSentinels() const {
    return extras ? extras->inlineSentinels : noSentinels;
  }
  [[nodiscard]] OptionalLine removedByLine() const {
    return extras ? extras->removedByLine : OptionalLine();
  }
  [[nodiscard]] OptionalLine completedByLine() const {
    return extras ? extras->completedByLine : OptionalLine();
  }

  // An ordinary (not block) item carrying every field the line shares with it.
  static ProcessedItem fromLine(const ParsedLine& line);
  static ProcessedItem fromLine(ParsedLine&& line);

  [[nodiscard]] ProcessedItem withResolution(std::optional<int64_t> removedBy,
                                             std::optional<int64_t> completedBy) const;
  // Gives the row `id` as its group: the box of its extras is replaced (by one holding `id` and
  // the rest of the former extras) only when the group changes.
  void setBlockGroupId(kf::BoxedOptional<kf::Text> id);
  // Writes the directive lines into the row's extras when they change: in the box where it lies
  // when no other row holds it, else into a new box.
  void setResolution(OptionalLine removedBy, OptionalLine completedBy);
  // What footnote pairing hands back once it has scanned the item's text.
  [[nodiscard]] ProcessedItem withInlineSentinels(
      std::vector<formatting::SentinelToken> sentinels) const;

 private:
  static const kf::BoxedOptional<kf::Text> noText;
  static const std::vector<formatting::SentinelToken> noSentinels;
};

}  // namespace kestrow::markup
