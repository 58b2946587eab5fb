#include "core/document/ASTMutator.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/SourceText.h"
#include "core/markup/BlockParser.h"
#include "platform/base/Fnv1a.h"
#include "platform/base/Whitespace.h"

namespace kestrow::document::ASTMutator {

namespace {

using markup::ItemType;
using markup::ProcessedItem;

ApplyResult fallback(DocumentNode& document, FallbackReason reason) {
  document.setIsDirty(true);
  return {.outcome = {Outcome::Fallback{reason}}, .touched = TouchedCategories::fullRebuild()};
}

// The item as a build of the line would make it: for a block's line, the block's type and no
// directive fields; nothing for a blank line of a block that trims its lines.
std::optional<ProcessedItem> reparsed(const ItemNode& item, const markup::ParsedLine& parsed) {
  if (!item.isInBlock()) return ProcessedItem::fromLine(parsed);
  const bool keepsRaw = markup::BlockParser::keepsRawContent(item.type());
  kf::Text content = keepsRaw ? parsed.rawText : kf::trimmed(parsed.rawText);
  if (!keepsRaw && content.empty()) return std::nullopt;
  return ProcessedItem{.type = item.type(),
                       .content = std::move(content),
                       .lineNumber = parsed.lineNumber,
                       .isBlock = true,
                       .blockGroupId = item.parentBlockGroupId(),
                       .blockName = item.parentBlockName(),
                       .languageHint = item.parentBlockLanguageHint(),
                       .indentLevel = item.indentLevel(),
                       .calloutId = item.calloutId()};
}

bool hasNoteLink(const formatting::InlineContent& content) {
  return std::ranges::any_of(content.segments, [](const formatting::InlineSegment& segment) {
    return std::holds_alternative<formatting::NoteLinkSpan>(segment.value);
  });
}

void refreshSections(DocumentNode& document) {
  DocumentBuilder::refreshSectionHeadings(document.children());
  document.setSectionIndex(SectionIndex{DocumentBuilder::sectionIndexEntries(document.children())});
  document.setSectionMetadata(DocumentBuilder::sectionMetadata(document.children()));
}

// The touched categories, or why the edit cannot be applied in place: the item is gone or has
// moved (the classifier's view is stale), or a build would drop the line (a block line left
// blank in a block that trims its lines).
std::variant<TouchedCategories, FallbackReason> applyContentOnly(DocumentNode& document,
                                                                 const ContentOnlyEdit& edit,
                                                                 const DocumentBuilder& builder) {
  ItemNode* item = document.item(edit.nodeID);
  if (item == nullptr || item->range().start.line != edit.lineNumber) {
    return FallbackReason::unmappableRange;
  }
  const markup::ParsedLine parsed =
      builder.parser().parseCachedLine(edit.newRawLine, edit.lineNumber, {}, false);
  const auto processed = reparsed(*item, parsed);
  if (!processed) return FallbackReason::structuralChange;
  const ItemType oldType = item->type();
  const auto fresh = builder.makeItemNode(*processed, item->id(), edit.newRawLine);
  const bool isInner = item->isInBlock();
  item->applyEdit(fresh->content(), fresh->type(), processed->languageHint, fresh->typeData(),
                  fresh->references(), fresh->completionTarget(), fresh->directiveScope(), isInner);
  DocumentBuilder::refreshTimerCaches(*item);
  const auto& mapping = builder.parser().prefixMapping();
  item->setSourceLine(
      SourceLine{.text = edit.newRawLine,
                 .normalized = isInner ? item->emitBlockInnerLine() : item->lineText(mapping),
                 .isBlockInner = isInner});
  if (oldType == ItemType::heading) refreshSections(document);

  TouchedCategories touched;
  touched.types.insert(item->type());
  touched.lineStructureChanged = item->type() != oldType;
  touched.touchedLines.insert(edit.lineNumber);
  if (hasNoteLink(item->content())) touched.touchedNoteLinkLines.insert(edit.lineNumber);
  return touched;
}

// The texts of the blank lines around a window, as the nodes recorded them: old line number to
// text, for the lines between the node before the window and the first node after it.
class OldBlankLines {
 public:
  OldBlankLines(const DocumentNode& document, std::size_t start, std::size_t end, int64_t firstLine,
                int64_t oldLineCount) {
    const auto& children = document.children();
    int64_t cursor = firstLine;
    const auto take = [&](const std::vector<kf::Text>& blanks, int64_t upTo) {
      const bool matches = std::ssize(blanks) == upTo - cursor;
      for (int64_t line = cursor; line < upTo; ++line) {
        if (matches) texts_[line] = blanks[static_cast<std::size_t>(line - cursor)];
      }
    };
    for (std::size_t k = start; k <= end && k < children.size(); ++k) {
      const Node& node = children[k];
      const auto& blanks = node.item() != nullptr ? node.item()->sourceBlankLinesBefore()
                                                  : node.block()->sourceBlankLinesBefore();
      take(blanks, node.startLine());
      cursor = node.startLine() + 1;
    }
    if (end >= children.size()) take(document.sourceTrailingBlankLines(), oldLineCount);
  }

  [[nodiscard]] kf::Text text(int64_t line) const {
    const auto found = texts_.find(line);
    return found == texts_.end() ? kf::Text() : found->second;
  }

 private:
  std::map<int64_t, kf::Text> texts_;
};

void shiftNode(const Node& node, int64_t delta) {
  const auto shifted = [delta](SourceRange range) {
    range.start.line += delta;
    range.end.line += delta;
    return range;
  };
  if (ItemNode* item = node.item()) {
    item->setRange(shifted(item->range()));
    return;
  }
  BlockNode& block = *node.block();
  SourcePosition open = block.openDelimiter();
  open.line += delta;
  block.setOpenDelimiter(open);
  if (auto close = block.closeDelimiter()) {
    close->line += delta;
    block.setCloseDelimiter(close);
  }
  block.setRange(shifted(block.range()));
  // The group identifier names the opening line; a build of the moved text names the new one.
  block.setGroupId(markup::BlockParser::blockGroupId(open.line, block.type()));
  for (const auto& inner : block.innerItems()) {
    inner->setRange(shifted(inner->range()));
    inner->setParentBlockGroupId(block.groupId());
  }
}

void setBlanksBefore(const Node& node, std::vector<kf::Text> blanks) {
  if (ItemNode* item = node.item()) {
    item->setSourceBlankLinesBefore(std::move(blanks));
  } else {
    node.block()->setSourceBlankLinesBefore(std::move(blanks));
  }
}

// The types of the new items, or nothing when the new lines hold block structure (the tree is
// then unchanged).
std::optional<markup::ItemTypeSet> applyWindowed(DocumentNode& document, const WindowedEdit& edit,
                                                 int64_t totalLinesAfter,
                                                 const DocumentBuilder& builder) {
  const auto& children = document.children();
  const int64_t first = edit.firstLineBefore;
  const int64_t last = edit.lastLineBefore;
  const int64_t delta = edit.lineCountDelta;
  const auto startIt = std::ranges::lower_bound(children, first, {}, &Node::startLine);
  const auto endIt = std::ranges::upper_bound(children, last, {}, &Node::startLine);
  const auto start = static_cast<std::size_t>(startIt - children.begin());
  const auto end = static_cast<std::size_t>(endIt - children.begin());

  std::vector<ItemNode*> replaced;
  for (std::size_t k = start; k < end; ++k) {
    if (ItemNode* item = children[k].item()) replaced.push_back(item);
  }
  const std::vector<kf::TextView> newLines(edit.newLines.begin(), edit.newLines.end());
  auto items = builder.rebuildFlatItems(newLines, first, document.allocator(), replaced);
  if (!items) return std::nullopt;
  for (const auto& item : *items) DocumentBuilder::refreshTimerCaches(*item);

  // The stretch of lines from just after the node before the window to just before the node
  // after it: blanks, then the new lines, then blanks, as the new text has them.
  const int64_t stretchStart = start > 0 ? DocumentBuilder::lastLine(children[start - 1]) + 1 : 0;
  const int64_t oldLineCount =
      (children.empty() ? 0 : DocumentBuilder::lastLine(children.back()) + 1) +
      document.trailingBlankLines();
  const int64_t oldStretchEnd = end < children.size() ? children[end].startLine() : oldLineCount;
  const OldBlankLines oldBlanks(document, start, end, stretchStart, oldLineCount);
  std::vector<kf::Text> stretch;
  for (int64_t line = stretchStart; line < first; ++line) stretch.push_back(oldBlanks.text(line));
  stretch.insert(stretch.end(), edit.newLines.begin(), edit.newLines.end());
  for (int64_t line = last + 1; line < oldStretchEnd; ++line) {
    stretch.push_back(oldBlanks.text(line));
  }

  markup::ItemTypeSet types;
  for (const auto& item : *items) types.insert(item->type());
  const std::size_t newCount = items->size();
  document.modifyChildren([&](std::vector<Node>& list) {
    const auto at = list.erase(list.begin() + static_cast<std::ptrdiff_t>(start),
                               list.begin() + static_cast<std::ptrdiff_t>(end));
    list.insert(at, items->begin(), items->end());
  });
  const auto& updated = document.children();
  const std::size_t after = start + newCount;
  if (delta != 0) {
    for (std::size_t k = after; k < updated.size(); ++k) shiftNode(updated[k], delta);
  }

  SourceTextRecorder recorder(
      [&](int64_t line) {
        const int64_t index = line - stretchStart;
        return index >= 0 && index < std::ssize(stretch)
                   ? kf::TextView(stretch[static_cast<std::size_t>(index)])
                   : kf::TextView();
      },
      stretchStart, builder.parser().prefixMapping());
  for (std::size_t k = start; k < after; ++k) recorder.recordItem(*updated[k].item(), false);
  const int64_t stretchEnd = stretchStart + std::ssize(stretch);
  if (after < updated.size()) {
    setBlanksBefore(updated[after], recorder.blanksBefore(updated[after].startLine()));
  } else {
    document.setSourceTrailingBlankLines(recorder.blanksBefore(stretchEnd));
  }

  refreshSections(document);
  const int64_t lastNode = updated.empty() ? -1 : DocumentBuilder::lastLine(updated.back());
  if (last + delta >= lastNode) {
    document.setTrailingBlankLines(
        std::max<int64_t>(0, std::max<int64_t>(0, totalLinesAfter - 1) - lastNode));
  }
  return types;
}

}  // namespace

ApplyResult apply(DocumentNode& document, const EditEvent& edit, const DocumentBuilder& builder) {
  document.setLastAppliedSequence(static_cast<uint64_t>(edit.sequence) + 1);
  const EditClass editClass = EditClassifier::classify(document, edit, builder.parser());
  if (const auto* reason = std::get_if<FallbackReason>(&editClass.value)) {
    return fallback(document, *reason);
  }
  if (const auto* contentOnly = std::get_if<ContentOnlyEdit>(&editClass.value)) {
    auto applied = applyContentOnly(document, *contentOnly, builder);
    if (const auto* reason = std::get_if<FallbackReason>(&applied)) {
      return fallback(document, *reason);
    }
    return {.outcome = {Outcome::ContentOnly{}},
            .touched = std::move(std::get<TouchedCategories>(applied))};
  }
  const auto& windowed = std::get<WindowedEdit>(editClass.value);
  const auto types = applyWindowed(document, windowed, edit.totalLinesAfter, builder);
  if (!types) return fallback(document, FallbackReason::structuralChange);
  TouchedCategories touched;
  touched.types = *types;
  touched.lineStructureChanged = true;
  return {.outcome = {Outcome::Windowed{}}, .touched = std::move(touched)};
}

std::string contentHash(kf::TextView text) {
  const uint64_t hash = kf::fnv1a64(kf::toUtf8(text));
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash & 0xffffffffULL));
  return digits;
}

}  // namespace kestrow::document::ASTMutator
