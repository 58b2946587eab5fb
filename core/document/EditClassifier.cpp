/*
 * Sorts an editor edit into the smallest change the tree can take: one item's text, a window of
 * top-level lines, lines inside one closed block, or a rebuild. classify turns away edits that
 * cannot be mapped, then hands a one-for-one line edit to classifyLine and the rest to
 * classifyRange. Both ask locate and liesInsideBlock where the old lines sit, through a binary
 * search that relies on nodes being in line order, and pass changes within a block to blockInner.
 * The document is only read, and its line numbers are those before the edit.
 */
#include "core/document/EditClassifier.h"

#include <algorithm>

#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Whitespace.h"

namespace kestrow::document {

namespace {

using markup::ItemType;

// The last top-level node starting at or before `line`; children are in line order.
const Node* candidateAt(int64_t line, const DocumentNode& document) {
  const auto& children = document.children();
  const auto after = std::ranges::upper_bound(children, line, {}, &Node::startLine);
  if (after == children.begin()) return nullptr;
  return &*std::prev(after);
}

WindowedEdit oneLineWindow(int64_t line, kf::Text text) {
  return {.firstLineBefore = line,
          .lastLineBefore = line,
          .lineCountDelta = 0,
          .newLines = {std::move(text)}};
}

// The closed block whose interior (the lines strictly between its delimiters) holds `line`.
const BlockNode* closedBlockAround(int64_t line, const DocumentNode& document) {
  const Node* node = candidateAt(line, document);
  if (node == nullptr || node->block() == nullptr) return nullptr;
  const BlockNode* block = node->block();
  if (!block->closeDelimiter()) return nullptr;
  const bool inside = block->openDelimiter().line < line && line < block->closeDelimiter()->line;
  return inside ? block : nullptr;
}

// Old lines `from`…`to` of a block's interior replaced by `newLines`. A new line that reads as a
// delimiter or an opener could pair with another line of the note, so it takes a rebuild.
// Dropping old lines, delimiters among them, cannot change the pairing: the lines before the
// block are paired before it, and its closer stays the first one after its opener.
EditClass blockInner(const DocumentNode& document, int64_t from, int64_t to,
                     const std::vector<kf::Text>& newLines, const markup::MarkupParser& parser,
                     const ParseOptions& options) {
  const BlockNode* block = closedBlockAround(from, document);
  // An unclosed block ends up here too, because closedBlockAround returns null for it, while
  // liesInsideBlock, which classifyLine asks first, accepts such blocks.
  if (block == nullptr || to >= block->closeDelimiter()->line) {
    return {FallbackReason::blockDelimiterTouched};
  }
  for (std::size_t k = 0; k < newLines.size(); ++k) {
    const markup::ParsedLine parsed = parser.parseCachedLine(
        newLines[k], from + static_cast<int64_t>(k), options.lockedTypes, options.blocksDisabled);
    if (parsed.isBlockDelimiter || parsed.isNamedBlockOpener) {
      return {FallbackReason::structuralChange};
    }
  }
  return {BlockInnerEdit{.blockID = block->id(),
                         .firstLineBefore = from,
                         .lastLineBefore = to,
                         .lineCountDelta = std::ssize(newLines) - (to - from + 1),
                         .newLines = newLines}};
}

EditClass classifyLine(const DocumentNode& document, int64_t line, const kf::Text& text,
                       const markup::MarkupParser& parser, const ParseOptions& options) {
  const auto location = EditClassifier::locate(line, document);
  if (!location) {
    // locate finds nothing for a blank line, whether it is in a block or between top-level nodes,
    // so this second question separates the two.
    if (EditClassifier::liesInsideBlock(line, document)) {
      return blockInner(document, line, line, {text}, parser, options);
    }
    return {oneLineWindow(line, text)};
  }
  const auto* item = std::get_if<NodeLocation::Item>(&location->value);
  if (item == nullptr) return {FallbackReason::blockDelimiterTouched};
  const markup::ParsedLine parsed =
      parser.parseCachedLine(text, line, options.lockedTypes, options.blocksDisabled);
  if (parsed.isBlockDelimiter || parsed.isNamedBlockOpener) {
    return {FallbackReason::structuralChange};
  }
  const ItemNode& node = *item->node;
  const ContentOnlyEdit contentOnly{.nodeID = node.id(), .newRawLine = text, .lineNumber = line};
  if (item->isInsideBlock) {
    // Inside a block only these two types carry an indentation apart from their text, the same two
    // for which ItemNode::emitBlockInnerLine writes one.
    const bool keepsIndent = node.type() == ItemType::bullet || node.type() == ItemType::numbered;
    // A new indentation, or a line left blank in a block that drops blank lines, changes what
    // the block holds rather than one item's text.
    const bool dropsLine =
        !markup::BlockParser::keepsRawContent(node.type()) && kf::trimmed(parsed.rawText).empty();
    if ((keepsIndent && parsed.indentLevel != node.indentLevel()) || dropsLine) {
      return blockInner(document, line, line, {text}, parser, options);
    }
    return {contentOnly};
  }
  // A line left empty makes no node: the window drops the item.
  const bool sameItem = parsed.type == node.type() && parsed.indentLevel == node.indentLevel() &&
                        parsed.isEscaped == node.isEscaped() &&
                        parsed.calloutId == node.calloutId() &&
                        !DocumentBuilder::isEmptyLine(markup::ProcessedItem::fromLine(parsed));
  // Outside a block the new line must read as the same item in type, indentation, escape and
  // callout; a plain line turned into a bullet becomes a window instead.
  if (sameItem) return {contentOnly};
  return {oneLineWindow(line, text)};
}

EditClass classifyRange(const DocumentNode& document, const EditEvent& edit, int64_t delta,
                        const markup::MarkupParser& parser, const ParseOptions& options) {
  // A range that starts in a block but reaches its closer goes on to the loop below, whose first
  // line already finds the block and falls back.
  if (const BlockNode* block = closedBlockAround(edit.fromLine, document)) {
    if (edit.toLine < block->closeDelimiter()->line) {
      return blockInner(document, edit.fromLine, edit.toLine, edit.newLines, parser, options);
    }
  }
  for (int64_t line = edit.fromLine; line <= edit.toLine; ++line) {
    const auto location = EditClassifier::locate(line, document);
    if (location) {
      const auto* item = std::get_if<NodeLocation::Item>(&location->value);
      if (item == nullptr || item->isInsideBlock) return {FallbackReason::blockDelimiterTouched};
    } else if (EditClassifier::liesInsideBlock(line, document)) {
      return {FallbackReason::blockDelimiterTouched};
    }
  }
  return {WindowedEdit{.firstLineBefore = edit.fromLine,
                       .lastLineBefore = edit.toLine,
                       .lineCountDelta = delta,
                       .newLines = edit.newLines}};
}

}  // namespace

std::string_view toString(FallbackReason reason) {
  switch (reason) {
    case FallbackReason::markedTextUpdate:
      return "markedTextUpdate";
    case FallbackReason::blockDelimiterTouched:
      return "blockDelimiterTouched";
    case FallbackReason::unmappableRange:
      return "unmappableRange";
    case FallbackReason::structuralChange:
      return "structuralChange";
    case FallbackReason::oversizedEdit:
      return "oversizedEdit";
    case FallbackReason::externalReplacement:
      return "externalReplacement";
  }
  return "unmappableRange";
}

// Only ever adds: flags once set stay set and the line sets grow, so merging in empty() changes
// nothing and the order of merges does not matter.
void TouchedCategories::formUnion(const TouchedCategories& other) {
  for (ItemType type : other.types.members()) types.insert(type);
  lineStructureChanged = lineStructureChanged || other.lineStructureChanged;
  fellBackToFullRebuild = fellBackToFullRebuild || other.fellBackToFullRebuild;
  touchedLines.insert(other.touchedLines.begin(), other.touchedLines.end());
  touchedNoteLinkLines.insert(other.touchedNoteLinkLines.begin(), other.touchedNoteLinkLines.end());
}

namespace EditClassifier {

std::optional<NodeLocation> locate(int64_t line, const DocumentNode& document) {
  const Node* node = candidateAt(line, document);
  if (node == nullptr) return std::nullopt;
  if (ItemNode* item = node->item()) {
    if (item->range().start.line == line) return NodeLocation{NodeLocation::Item{item, false}};
    return std::nullopt;
  }
  const BlockNode& block = *node->block();
  if (block.openDelimiter().line == line ||
      (block.closeDelimiter() && block.closeDelimiter()->line == line)) {
    return NodeLocation{NodeLocation::BlockDelimiter{}};
  }
  const auto& inner = block.innerItems();
  // The search needs the inner items ordered by starting line. For a line without an item it stops
  // at a later item or at the end, and the equality test then rejects it.
  const auto found = std::ranges::lower_bound(
      inner, line, {}, [](const auto& item) { return item->range().start.line; });
  if (found != inner.end() && (*found)->range().start.line == line) {
    return NodeLocation{NodeLocation::Item{found->get(), true}};
  }
  return std::nullopt;
}

bool liesInsideBlock(int64_t line, const DocumentNode& document) {
  const Node* node = candidateAt(line, document);
  if (node == nullptr || node->block() == nullptr) return false;
  const BlockNode& block = *node->block();
  // For an unclosed block the last line of the range is the exclusive end, so that line is not
  // reported as inside.
  const int64_t end =
      block.closeDelimiter() ? block.closeDelimiter()->line : block.range().end.line;
  return block.openDelimiter().line < line && line < end;
}

EditClass classify(const DocumentNode& document, const EditEvent& edit,
                   const markup::MarkupParser& parser, const ParseOptions& options) {
  if (edit.isExternalReplacement) return {FallbackReason::externalReplacement};
  if (edit.isMarkedTextUpdate) return {FallbackReason::markedTextUpdate};
  // Passing this test makes oldCount at least 1; a toLine beyond the end of the note is not
  // refused here.
  if (edit.newLines.empty() || edit.fromLine < 0 || edit.toLine < edit.fromLine) {
    return {FallbackReason::unmappableRange};
  }
  const int64_t oldCount = edit.toLine - edit.fromLine + 1;
  const int64_t delta = std::ssize(edit.newLines) - oldCount;
  if (oldCount == 1 && edit.newLines.size() == 1) {
    return classifyLine(document, edit.fromLine, edit.newLines.front(), parser, options);
  }
  return classifyRange(document, edit, delta, parser, options);
}

}  // namespace EditClassifier

}  // namespace kestrow::document
