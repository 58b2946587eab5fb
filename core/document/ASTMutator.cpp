#include "core/document/ASTMutator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/SourceText.h"
#include "core/markup/BlockParser.h"
#include "platform/base/Fnv1a.h"
#include "platform/base/MainThread.h"
#include "platform/base/VectorRoom.h"
#include "platform/base/Whitespace.h"

namespace kestrow::document::ASTMutator {

namespace {

using markup::ItemType;
using markup::ProcessedItem;

DiagnosticsHook& installedHook() {
  static DiagnosticsHook hook;
  return hook;
}

void report(std::string_view event, const DiagnosticFields& fields) {
  if (const auto& hook = installedHook()) hook(event, fields);
}

ApplyResult fallback(DocumentNode& document, FallbackReason reason) {
  document.setIsDirty(true);
  return {.outcome = {Outcome::Fallback{reason}}, .touched = TouchedCategories::fullRebuild()};
}

DiagnosticFields fallbackFields(int64_t sequence, std::string reason) {
  return {{"mutationKind", std::string("fallback")},
          {"sequence", sequence},
          {"reason", std::move(reason)}};
}

// Hashes only while someone listens.
std::string hashIf(bool diagnostics, kf::TextView text) {
  return diagnostics ? contentHash(text) : std::string();
}

std::string joinedHash(bool diagnostics, const std::vector<ItemNode*>& items) {
  if (!diagnostics) return {};
  kf::Text joined;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) joined += u'\n';
    joined += items[k]->content().rawText;
  }
  return contentHash(joined);
}

struct AppliedContentOnly {
  TouchedCategories touched;
  NodeID nodeID;
  int64_t nodeLine = 0;
  int64_t editLine = 0;
  std::string oldContentHash;
  std::string newContentHash;
};

struct RejectedContentOnly {
  FallbackReason fallbackReason = FallbackReason::unmappableRange;
  std::string diagnosticReason;
  NodeID nodeID;
  std::optional<int64_t> nodeLine;
  int64_t editLine = 0;
  std::optional<std::string> oldContentHash;
  std::string newContentHash;
};

struct AppliedWindowed {
  markup::ItemTypeSet types;
  std::optional<NodeID> targetNodeID;
  std::optional<int64_t> nodeLine;
  int64_t editLine = 0;
  std::string oldContentHash;
  std::string newContentHash;
  std::vector<std::string> oldIDToNewLine;
  // The top-level nodes from this one on are the old ones moved by `lineShift` lines.
  std::size_t firstChildBelow = 0;
  // The top-level nodes before this one are the old ones, untouched.
  std::size_t firstChildReplaced = 0;
  int64_t lineShift = 0;
};

// A line inside a block as the block parser makes it: `block` carries the block's type and
// fields (group, name, language hint, callout) and the indent; the content is the line as typed
// for a block that keeps its lines raw, trimmed otherwise. Nothing for a blank line of a block
// that trims its lines.
std::optional<ProcessedItem> blockLineItem(ProcessedItem block, const markup::ParsedLine& parsed) {
  const bool keepsRaw = markup::BlockParser::keepsRawContent(block.type);
  kf::Text content = keepsRaw ? parsed.rawText : kf::trimmed(parsed.rawText);
  if (!keepsRaw && content.empty()) return std::nullopt;
  block.content = std::move(content);
  block.lineNumber = parsed.lineNumber;
  block.isBlock = true;
  return block;
}

// The item as a build of the line would make it: for a block's line, the block's type and no
// directive fields; nothing for a blank line of a block that trims its lines.
std::optional<ProcessedItem> reparsed(const ItemNode& item, const markup::ParsedLine& parsed) {
  if (!item.isInBlock()) return ProcessedItem::fromLine(parsed);
  return blockLineItem(ProcessedItem{.type = item.type(),
                                     .indentLevel = static_cast<int32_t>(item.indentLevel()),
                                     .extras = ProcessedItem::boxedExtras(
                                         {.blockGroupId = item.parentBlockGroupId(),
                                          .blockName = item.parentBlockName(),
                                          .languageHint = item.parentBlockLanguageHint(),
                                          .calloutId = item.calloutId()})},
                       parsed);
}

bool hasNoteLink(const formatting::InlineContent& content) {
  return std::ranges::any_of(content.segmentView(), [](const formatting::InlineSegment& segment) {
    return segment.holds<formatting::NoteLinkSpan>();
  });
}

// Old lines `firstLineBefore`...`lastLineBefore` were replaced; the old lines after them now sit
// `delta` lines further down.
struct LineShift {
  int64_t firstLineBefore = 0;
  int64_t lastLineBefore = 0;
  int64_t delta = 0;
};

// Whether the item already holds the governing heading a refresh would give it.
bool holdsHeading(const ItemNode& item,
                  const SharedSectionHeading& heading,
                  const std::optional<int64_t>& headingLine) {
  if (item.cachedSectionHeadingLine() != headingLine) return false;
  static const std::optional<kf::Text> none;
  return item.cachedSectionHeading() == (heading ? *heading : none);
}

// The governing heading of every item from the top-level node `start` on, as a refresh of the
// whole note sets it (`DocumentBuilder::refreshSectionHeadings`), walking only as far as the edit
// reaches: past the new nodes [start, after) it stops at the first heading or section break (the
// items below it never depended on the edit) or at the first item that already holds what it
// would be given (the items after it, up to the next heading, held the same heading before the
// edit and were moved alike). Later items must already have been moved by the edit.
void followSectionHeadings(const DocumentNode& document, std::size_t start, std::size_t after) {
  const auto& children = document.children();
  if (start >= children.size()) return;
  SharedSectionHeading heading;
  std::optional<int64_t> headingLine;
  // The heading or break above `start` is the last section entry before its line; a heading
  // item's own cache holds the text it shares.
  const auto& entries = document.sectionIndex().entries;
  const auto above = std::ranges::lower_bound(entries, children[start].startLine(), {},
                                              &SectionIndex::Entry::line);
  if (above != entries.begin() && std::prev(above)->kind == SectionIndex::Entry::Kind::heading) {
    const int64_t line = std::prev(above)->line;
    const auto node = std::ranges::lower_bound(children, line, {}, &Node::startLine);
    if (node != children.end() && node->item() != nullptr) {
      heading = node->item()->sharedCachedSectionHeading();
      headingLine = line;
    }
  }
  const auto setOn = [&](ItemNode& item) {
    item.shareCachedSectionHeading(heading);
    item.setCachedSectionHeadingLine(headingLine);
  };
  for (std::size_t k = start; k < children.size(); ++k) {
    const bool pastEdit = k >= after;
    ItemNode* item = children[k].item();
    if (item == nullptr) {
      const auto& inner = children[k].block()->innerItems();
      if (pastEdit && !inner.empty() && holdsHeading(*inner.front(), heading, headingLine)) return;
      for (const auto& innerItem : inner) setOn(*innerItem);
      continue;
    }
    const bool opensSection =
        item->type() == ItemType::heading || item->type() == ItemType::horizontalRule;
    if (pastEdit && (opensSection || holdsHeading(*item, heading, headingLine))) return;
    if (item->type() == ItemType::heading) {
      const auto& held = item->sharedCachedSectionHeading();
      heading = held && *held == item->content().rawText
                    ? held
                    : shareSectionHeading(item->content().rawText);
      headingLine = item->range().start.line;
    } else if (item->type() == ItemType::horizontalRule) {
      heading.reset();
      headingLine.reset();
    }
    setOn(*item);
  }
}

// The document's section facts after the old lines of `shift` were replaced by the top-level
// nodes [start, after) and every later node was moved: the section index and the section
// metadata lose the entries of the old lines, take those of the new nodes and move the later ones;
// the governing headings are set from `start` as far as the edit reaches.
void followSections(DocumentNode& document, std::size_t start, std::size_t after,
                    const LineShift& shift) {
  const auto& children = document.children();
  const std::vector<Node> fresh(children.begin() + static_cast<std::ptrdiff_t>(start),
                                children.begin() + static_cast<std::ptrdiff_t>(after));
  document.modifySectionIndex([&](SectionIndex& index) {
    auto& entries = index.entries;
    const auto from =
        std::ranges::lower_bound(entries, shift.firstLineBefore, {}, &SectionIndex::Entry::line);
    const auto to = std::upper_bound(
        from, entries.end(), shift.lastLineBefore,
        [](int64_t line, const SectionIndex::Entry& entry) { return line < entry.line; });
    for (auto later = to; later != entries.end(); ++later) later->line += shift.delta;
    const auto at = entries.erase(from, to);
    const auto made = DocumentBuilder::sectionIndexEntries(fresh);
    entries.insert(at, made.begin(), made.end());
  });
  document.modifySectionMetadata([&](std::map<int64_t, markup::MetadataValues>& metadata) {
    metadata.erase(metadata.lower_bound(shift.firstLineBefore),
                   metadata.upper_bound(shift.lastLineBefore));
    if (shift.delta != 0) {
      std::vector<std::map<int64_t, markup::MetadataValues>::node_type> moved;
      for (auto later = metadata.upper_bound(shift.lastLineBefore); later != metadata.end();) {
        moved.push_back(metadata.extract(later++));
      }
      for (auto& entry : moved) {
        entry.key() += shift.delta;
        metadata.insert(metadata.end(), std::move(entry));
      }
    }
    metadata.merge(DocumentBuilder::sectionMetadata(fresh));
  });
  followSectionHeadings(document, start, after);
}

// Rejected when the item is gone or has moved (the classifier's view is stale), or when a build
// would drop the line (a block line left blank in a block that trims its lines).
std::variant<AppliedContentOnly, RejectedContentOnly> applyContentOnly(
    DocumentNode& document, const ContentOnlyEdit& edit, const DocumentBuilder& builder,
    bool diagnostics) {
  ItemNode* item = document.item(edit.nodeID);
  RejectedContentOnly rejected{.nodeID = edit.nodeID,
                               .editLine = edit.lineNumber,
                               .newContentHash = hashIf(diagnostics, edit.newRawLine)};
  if (item == nullptr) {
    rejected.diagnosticReason = "nodeMissing";
    return rejected;
  }
  rejected.nodeLine = item->range().start.line;
  rejected.oldContentHash = hashIf(diagnostics, item->content().rawText);
  if (item->range().start.line != edit.lineNumber) {
    rejected.diagnosticReason = "nodeLineMismatch";
    return rejected;
  }
  const ParseOptions& options = document.parseOptions();
  const markup::ParsedLine parsed = builder.parser().parseCachedLine(
      edit.newRawLine, edit.lineNumber, options.lockedTypes, options.blocksDisabled);
  const auto processed = reparsed(*item, parsed);
  if (!processed) {
    rejected.fallbackReason = FallbackReason::structuralChange;
    rejected.diagnosticReason = "blankBlockLine";
    return rejected;
  }
  const ItemType oldType = item->type();
  const auto fresh = builder.makeItemNode(*processed, item->id(), edit.newRawLine);
  const bool isInner = item->isInBlock();
  item->applyEdit(fresh->content(), fresh->type(), processed->languageHint(), fresh->typeData(),
                  fresh->references(), fresh->completionTarget(), fresh->directiveScope(), isInner);
  DocumentBuilder::refreshTimerCaches(*item);
  const auto& mapping = builder.parser().prefixMapping();
  item->setSourceLine(
      SourceLine{.text = edit.newRawLine,
                 .normalized = isInner ? item->emitBlockInnerLine() : item->lineText(mapping),
                 .isBlockInner = isInner});
  if (oldType == ItemType::heading && !isInner) {
    const auto& children = document.children();
    const auto at = static_cast<std::size_t>(
        std::ranges::lower_bound(children, edit.lineNumber, {}, &Node::startLine) -
        children.begin());
    followSections(document, at, at + 1,
                   {.firstLineBefore = edit.lineNumber, .lastLineBefore = edit.lineNumber});
  }

  TouchedCategories touched;
  touched.types.insert(item->type());
  touched.lineStructureChanged = item->type() != oldType;
  touched.touchedLines.insert(edit.lineNumber);
  if (hasNoteLink(item->content())) touched.touchedNoteLinkLines.insert(edit.lineNumber);
  return AppliedContentOnly{.touched = std::move(touched),
                            .nodeID = item->id(),
                            .nodeLine = item->range().start.line,
                            .editLine = edit.lineNumber,
                            .oldContentHash = rejected.oldContentHash.value_or(std::string()),
                            .newContentHash = hashIf(diagnostics, item->content().rawText)};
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

// A node below the edit moved down by `shift.delta` lines; so is the line of each item's governing
// heading when that heading lies below the edited lines too. One write per field and no new text:
// a long note has tens of thousands of nodes below an edit near its start.
void shiftNode(const Node& node, const LineShift& shift) {
  if (ItemNode* item = node.item()) {
    item->moveLines(shift.delta, shift.lastLineBefore);
    return;
  }
  BlockNode& block = *node.block();
  // The group identifier names the opening line; a build of the moved text names the new one.
  block.moveLines(shift.delta);
  ItemNode::moveBlockItems(block.innerItems(), shift.delta, shift.lastLineBefore, block.groupId());
}

// The top-level nodes [from, to) moved by the edit one by one. The nodes lie all over the heap and
// a long note's do not fit the caches: each one's line fields are fetched a few nodes ahead, so
// that the loads overlap instead of waiting on memory one node at a time.
void shiftEachNode(const std::vector<Node>& children, std::size_t from, std::size_t to,
                   const LineShift& shift) {
  // A block's inner items are fetched in steps: the block, once it has arrived its list of
  // items and its group text, then the items.
  constexpr std::size_t ahead = 8;
  constexpr std::size_t listAhead = 6;
  constexpr std::size_t innerAhead = 4;
  for (std::size_t k = from; k < to; ++k) {
    if (k + ahead < to) {
      const Node& next = children[k + ahead];
      if (const ItemNode* item = next.item()) {
        item->prefetchLineFields();
      } else {
        const BlockNode* block = next.block();
        __builtin_prefetch(block);
        block->prefetchLineFields();
        __builtin_prefetch(&block->innerItems());
      }
    }
    if (k + listAhead < to) {
      if (const BlockNode* block = children[k + listAhead].block()) {
        __builtin_prefetch(block->innerItems().data());
      }
    }
    if (k + innerAhead < to) {
      if (const BlockNode* block = children[k + innerAhead].block()) {
        for (const auto& item : block->innerItems()) {
          item->prefetchLineFields();
          item->prefetchBlockFields();
        }
      }
    }
    shiftNode(children[k], shift);
  }
}

// The blocks of the runs from `from` on that were moved with their anchor but must still be
// moved one by one (see `LineAnchor::movesOneByOne`): the group of a block whose id does not
// follow its opening line, and that of items whose block fields are not linked to the anchor;
// and the observers of either hear of the move. The other runs' blocks are left alone.
void shiftBlocksFrom(const LineChunks& chunks, const std::vector<Node>& children, std::size_t from,
                     const LineShift& shift) {
  for (const auto& [first, end] : chunks.runsMovedOneByOne(from, children.size())) {
    for (std::size_t k = first; k < end; ++k) {
      BlockNode* block = children[k].block();
      if (block == nullptr) continue;
      block->followAnchorMove(shift.delta);
      ItemNode::moveBlockGroup(block->innerItems(), block->groupId());
    }
  }
}

// A run's anchor moves every line its items read, the line of a governing heading above the edit
// too: the items from `from` on that still lie in the section the edit reached take that line
// back, as far as the first heading or section break (later items are governed by a heading
// below the edit, which moved with them) or the first item whose heading was not above it.
void keepHeadingsAboveFrom(const std::vector<Node>& children, std::size_t from,
                           const LineShift& shift) {
  for (std::size_t k = from; k < children.size(); ++k) {
    if (ItemNode* item = children[k].item()) {
      if (item->type() == ItemType::heading || item->type() == ItemType::horizontalRule) return;
      if (!item->keepSectionHeadingAbove(shift.delta, shift.lastLineBefore)) return;
      continue;
    }
    const auto& inner = children[k].block()->innerItems();
    if (inner.empty()) continue;
    bool above = false;
    for (const auto& innerItem : inner)
      above = innerItem->keepSectionHeadingAbove(shift.delta, shift.lastLineBefore) || above;
    if (!above) return;
  }
}

// Every top-level node from `from` on moved by the edit: the items of each whole run below it
// through the run's anchor, the rest one by one. The tree is cut into runs on its first move.
void shiftNodesFrom(DocumentNode& document, std::size_t from, const LineShift& shift) {
  if (shift.delta == 0) return;
  // Checked once here for every node's move.
  kf::assertMain();
  const auto& children = document.children();
  LineChunks& chunks = document.lineChunks();
  if (chunks.isEmpty()) chunks.anchor(children);
  const std::size_t runsFrom = chunks.moveRunsFrom(from, shift.delta, children.size());
  shiftEachNode(children, from, runsFrom, shift);
  shiftBlocksFrom(chunks, children, runsFrom, shift);
  keepHeadingsAboveFrom(children, runsFrom, shift);
}

// The elements [from, to) of `list` replaced by [first, last): as many as both have are assigned
// in place and the rest inserted or erased, so that the elements after them move once. An erase
// followed by an insert would move a long note's every later node twice.
template <class T, class Iterator>
void replaceRange(std::vector<T>& list, std::size_t from, std::size_t to, Iterator first,
                  Iterator last) {
  const auto count = static_cast<std::size_t>(std::distance(first, last));
  const std::size_t common = std::min(to - from, count);
  // The top-level list of a long note is made at its size; an insert past it would double it.
  if (count > common) kf::makeRoomFor(list, list.size() + count - common);
  auto at = list.begin() + static_cast<std::ptrdiff_t>(from);
  for (std::size_t k = 0; k < common; ++k) *at++ = *first++;
  if (count > common) {
    list.insert(at, first, last);
  } else {
    list.erase(at, list.begin() + static_cast<std::ptrdiff_t>(to));
  }
}

void setBlanksBefore(const Node& node, std::vector<kf::Text> blanks) {
  if (ItemNode* item = node.item()) {
    item->setSourceBlankLinesBefore(std::move(blanks));
  } else {
    node.block()->setSourceBlankLinesBefore(std::move(blanks));
  }
}

// The top-level nodes [start, end) whose start line lies in the old window, and its items.
struct Window {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<ItemNode*> replaced;
};

Window windowOf(const std::vector<Node>& children, const WindowedEdit& edit) {
  Window window;
  window.start = static_cast<std::size_t>(
      std::ranges::lower_bound(children, edit.firstLineBefore, {}, &Node::startLine) -
      children.begin());
  window.end = static_cast<std::size_t>(
      std::ranges::upper_bound(children, edit.lastLineBefore, {}, &Node::startLine) -
      children.begin());
  for (std::size_t k = window.start; k < window.end; ++k) {
    if (ItemNode* item = children[k].item()) window.replaced.push_back(item);
  }
  return window;
}

// The new text of the lines from just after the node before the window to just before the
// node after it (the window's blanks, then the new lines, then blanks), from `stretchStart`.
std::vector<kf::Text> stretchLines(const DocumentNode& document, const Window& window,
                                   const WindowedEdit& edit, int64_t stretchStart) {
  const auto& children = document.children();
  const int64_t oldLineCount =
      (children.empty() ? 0 : DocumentBuilder::lastLine(children.back()) + 1) +
      document.trailingBlankLines();
  const int64_t oldEnd =
      window.end < children.size() ? children[window.end].startLine() : oldLineCount;
  const OldBlankLines oldBlanks(document, window.start, window.end, stretchStart, oldLineCount);
  std::vector<kf::Text> stretch;
  for (int64_t line = stretchStart; line < edit.firstLineBefore; ++line) {
    stretch.push_back(oldBlanks.text(line));
  }
  stretch.insert(stretch.end(), edit.newLines.begin(), edit.newLines.end());
  for (int64_t line = edit.lastLineBefore + 1; line < oldEnd; ++line) {
    stretch.push_back(oldBlanks.text(line));
  }
  return stretch;
}

// The source text of the new items [start, after) and the blank lines after them, which belong
// to the next node or, at the end of the note, to the trailing blank lines.
void recordStretch(DocumentNode& document, std::size_t start, std::size_t after,
                   int64_t stretchStart, const std::vector<kf::Text>& stretch,
                   const markup::PrefixMapping& mapping) {
  SourceTextRecorder recorder(
      [&](int64_t line) {
        const int64_t index = line - stretchStart;
        return index >= 0 && index < std::ssize(stretch)
                   ? kf::TextView(stretch[static_cast<std::size_t>(index)])
                   : kf::TextView();
      },
      stretchStart, mapping);
  const auto& children = document.children();
  for (std::size_t k = start; k < after; ++k) recorder.recordItem(*children[k].item(), false);
  if (after < children.size()) {
    setBlanksBefore(children[after], recorder.blanksBefore(children[after].startLine()));
  } else {
    document.setSourceTrailingBlankLines(recorder.blanksBefore(stretchStart + std::ssize(stretch)));
  }
}

// The record's description of the new items; identifiers and hashes only for diagnostics.
void describeNewItems(AppliedWindowed& applied, const Window& window,
                      const std::vector<ItemPtr>& items, bool diagnostics) {
  std::vector<ItemNode*> created;
  for (const auto& item : items) {
    applied.types.insert(item->type());
    created.push_back(item.get());
    const bool carried = std::ranges::any_of(
        window.replaced, [&](const ItemNode* old) { return old->id() == item->id(); });
    if (diagnostics && carried) {
      applied.oldIDToNewLine.push_back(std::to_string(item->id().raw) + "->" +
                                       std::to_string(item->range().start.line));
    }
  }
  if (!created.empty()) {
    applied.targetNodeID = created.front()->id();
    applied.nodeLine = created.front()->range().start.line;
  }
  applied.newContentHash = joinedHash(diagnostics, created);
}

// Nothing when the new lines hold block structure; the tree is then unchanged.
std::optional<AppliedWindowed> applyWindowed(DocumentNode& document, const WindowedEdit& edit,
                                             int64_t totalLinesAfter,
                                             const DocumentBuilder& builder, bool diagnostics) {
  const Window window = windowOf(document.children(), edit);
  AppliedWindowed applied{.editLine = edit.firstLineBefore,
                          .oldContentHash = joinedHash(diagnostics, window.replaced)};
  const std::vector<kf::TextView> newLines(edit.newLines.begin(), edit.newLines.end());
  auto items = builder.rebuildFlatItems(newLines, edit.firstLineBefore, document.allocator(),
                                        window.replaced, document.parseOptions());
  if (!items) return std::nullopt;
  for (const auto& item : *items) DocumentBuilder::refreshTimerCaches(*item);
  describeNewItems(applied, window, *items, diagnostics);

  const int64_t stretchStart =
      window.start > 0 ? DocumentBuilder::lastLine(document.children()[window.start - 1]) + 1 : 0;
  const std::vector<kf::Text> stretch = stretchLines(document, window, edit, stretchStart);
  std::vector<ItemNode*> removed;
  for (std::size_t k = window.start; k < window.end; ++k) {
    const Node& node = document.children()[k];
    if (ItemNode* item = node.item()) {
      removed.push_back(item);
    } else {
      for (const auto& inner : node.block()->innerItems()) removed.push_back(inner.get());
    }
  }
  std::vector<ItemNode*> added;
  for (const auto& item : *items) added.push_back(item.get());
  // Whoever still holds a removed item or block keeps the lines it read: it leaves its run
  // first.
  for (ItemNode* item : removed) item->anchorLines({});
  for (std::size_t k = window.start; k < window.end; ++k) {
    if (BlockNode* block = document.children()[k].block()) block->anchorLines({});
  }
  document.replaceItems(removed, added, [&] {
    document.spliceChildren(window.start, window.end, items->size(), [&](std::vector<Node>& list) {
      replaceRange(list, window.start, window.end, items->begin(), items->end());
    });
  });
  const auto& children = document.children();
  const std::size_t after = window.start + items->size();
  document.lineChunks().anchorNodes(children, window.start, after);
  const LineShift shift{.firstLineBefore = edit.firstLineBefore,
                        .lastLineBefore = edit.lastLineBefore,
                        .delta = edit.lineCountDelta};
  shiftNodesFrom(document, after, shift);
  applied.firstChildBelow = after;
  applied.firstChildReplaced = window.start;
  applied.lineShift = edit.lineCountDelta;
  recordStretch(document, window.start, after, stretchStart, stretch,
                builder.parser().prefixMapping());
  followSections(document, window.start, after, shift);

  const int64_t lastNode = children.empty() ? -1 : DocumentBuilder::lastLine(children.back());
  if (edit.lastLineBefore + edit.lineCountDelta >= lastNode) {
    document.setTrailingBlankLines(
        std::max<int64_t>(0, std::max<int64_t>(0, totalLinesAfter - 1) - lastNode));
  }
  return applied;
}

// The item a build makes of a line inside `block` (the block parser's content item); nothing for
// a blank line of a block that trims its lines.
std::optional<ProcessedItem> blockContentItem(const BlockNode& block,
                                              const markup::ParsedLine& parsed) {
  const bool keepsIndent = block.type() == ItemType::bullet || block.type() == ItemType::numbered;
  return blockLineItem(
      ProcessedItem{.type = block.type(),
                    .indentLevel = keepsIndent ? parsed.indentLevel : 0,
                    .extras = ProcessedItem::boxedExtras({.blockGroupId = block.groupId(),
                                                          .blockName = block.name(),
                                                          .languageHint = block.languageHint(),
                                                          .calloutId = block.calloutId()})},
      parsed);
}

// Line number to text of the blank lines recorded before each of `nodes` (their blanks and
// start lines, in line order), from `firstLine`; as `OldBlankLines`, a gap whose recorded
// count no longer matches reads as empty lines.
std::map<int64_t, kf::Text> recordedBlanks(
    const std::vector<std::pair<const std::vector<kf::Text>*, int64_t>>& nodes, int64_t firstLine) {
  std::map<int64_t, kf::Text> texts;
  int64_t cursor = firstLine;
  for (const auto& [blanks, line] : nodes) {
    if (std::ssize(*blanks) == line - cursor) {
      for (int64_t k = cursor; k < line; ++k)
        texts[k] = (*blanks)[static_cast<std::size_t>(k - cursor)];
    }
    cursor = line + 1;
  }
  return texts;
}

// New inner items for a block's edited lines: each takes the identifier of an unused replaced
// item with the same type, content and indentation at the least line distance, else a fresh one.
std::vector<ItemPtr> blockItemsFor(const BlockNode& block, const BlockInnerEdit& edit,
                                   std::span<ItemNode* const> replaced, DocumentNode& document,
                                   const DocumentBuilder& builder) {
  std::vector<bool> used(replaced.size(), false);
  std::vector<ItemPtr> items;
  const ParseOptions& options = document.parseOptions();
  for (std::size_t k = 0; k < edit.newLines.size(); ++k) {
    const kf::Text& text = edit.newLines[k];
    const int64_t line = edit.firstLineBefore + static_cast<int64_t>(k);
    const auto processed = blockContentItem(
        block,
        builder.parser().parseCachedLine(text, line, options.lockedTypes, options.blocksDisabled));
    if (!processed) continue;
    std::optional<std::size_t> match;
    for (std::size_t old = 0; old < replaced.size(); ++old) {
      const ItemNode& candidate = *replaced[old];
      if (used[old] || candidate.indentLevel() != processed->indentLevel ||
          candidate.content().rawText != processed->content) {
        continue;
      }
      const auto distance = [&](std::size_t at) {
        return std::abs(replaced[at]->range().start.line - line);
      };
      if (!match || distance(old) < distance(*match)) match = old;
    }
    NodeID id;
    if (match) {
      used[*match] = true;
      id = replaced[*match]->id();
    } else {
      id = document.allocator().allocate();
    }
    auto item = builder.makeItemNode(*processed, id, text);
    item->setParentBlockId(block.id());
    item->setParentBlockGroupId(block.groupId());
    item->setParentBlockName(block.name());
    item->setParentBlockLanguageHint(block.languageHint());
    DocumentBuilder::refreshTimerCaches(*item);
    items.push_back(std::move(item));
  }
  return items;
}

// The new inner items `items` of a block, anchored to `anchor`, take the block fields of a kept
// inner item (outside [first, last) of `inner`) linked to the anchor where they hold the same,
// as a build shares one copy of them: the block's group then still follows its opening line
// through the anchor. Else the anchor's run moves one by one.
void shareLinkedBlockFields(const std::vector<ItemPtr>& inner, std::size_t first, std::size_t last,
                            const std::vector<ItemPtr>& items, const LineAnchorRef& anchor) {
  if (items.empty()) return;
  const ItemNode* linked = nullptr;
  for (std::size_t k = 0; k < inner.size() && linked == nullptr; ++k) {
    if ((k < first || k >= last) && inner[k]->hasLinkedBlockFields()) linked = inner[k].get();
  }
  const auto sameFields = [&](const ItemNode& item) {
    return item.parentBlockId() == linked->parentBlockId() &&
           item.parentBlockGroupId() == linked->parentBlockGroupId() &&
           item.parentBlockName() == linked->parentBlockName() &&
           item.parentBlockLanguageHint() == linked->parentBlockLanguageHint();
  };
  if (linked == nullptr ||
      !std::ranges::all_of(items, [&](const auto& item) { return sameFields(*item); })) {
    anchor->markMovesOneByOne();
    return;
  }
  for (const auto& item : items) item->shareParentBlockFields(*linked);
}

// Lines inside one closed block replaced: its inner items on those lines rebuilt, the later inner
// items, its closer and every later node moved by the change in line count. Nothing when the
// block the classifier saw is not where it was; the tree is then unchanged.
std::optional<AppliedWindowed> applyBlockInner(DocumentNode& document, const BlockInnerEdit& edit,
                                               const DocumentBuilder& builder, bool diagnostics) {
  const auto& children = document.children();
  const auto after = std::ranges::upper_bound(children, edit.firstLineBefore, {}, &Node::startLine);
  if (after == children.begin()) return std::nullopt;
  const auto blockIndex = static_cast<std::size_t>(after - children.begin()) - 1;
  BlockNode* found = children[blockIndex].block();
  if (found == nullptr || found->id() != edit.blockID || !found->closeDelimiter()) {
    return std::nullopt;
  }
  BlockNode& block = *found;
  const int64_t closeLine = block.closeDelimiter()->line;
  if (edit.firstLineBefore <= block.openDelimiter().line || edit.lastLineBefore >= closeLine) {
    return std::nullopt;
  }

  const auto& inner = block.innerItems();
  const auto lineOf = [](const ItemPtr& item) { return item->range().start.line; };
  const auto first = static_cast<std::size_t>(
      std::ranges::lower_bound(inner, edit.firstLineBefore, {}, lineOf) - inner.begin());
  const auto last = static_cast<std::size_t>(
      std::ranges::upper_bound(inner, edit.lastLineBefore, {}, lineOf) - inner.begin());
  std::vector<ItemNode*> replaced;
  for (std::size_t k = first; k < last; ++k) replaced.push_back(inner[k].get());
  AppliedWindowed applied{.editLine = edit.firstLineBefore,
                          .oldContentHash = joinedHash(diagnostics, replaced)};

  // The text of the stretch from just after the inner item before the edit to just before the
  // next inner item (or the closer), as it reads after the edit.
  const int64_t stretchStart =
      first > 0 ? inner[first - 1]->range().start.line + 1 : block.openDelimiter().line + 1;
  const int64_t oldEnd = last < inner.size() ? inner[last]->range().start.line : closeLine;
  std::vector<std::pair<const std::vector<kf::Text>*, int64_t>> recorded;
  for (ItemNode* item : replaced) {
    recorded.emplace_back(&item->sourceBlankLinesBefore(), item->range().start.line);
  }
  recorded.emplace_back(last < inner.size() ? &inner[last]->sourceBlankLinesBefore()
                                            : &block.sourceBlankLinesBeforeClose(),
                        oldEnd);
  const auto oldBlanks = recordedBlanks(recorded, stretchStart);
  const auto oldBlank = [&](int64_t line) {
    const auto text = oldBlanks.find(line);
    return text == oldBlanks.end() ? kf::Text() : text->second;
  };
  std::vector<kf::Text> stretch;
  for (int64_t line = stretchStart; line < edit.firstLineBefore; ++line) {
    stretch.push_back(oldBlank(line));
  }
  stretch.insert(stretch.end(), edit.newLines.begin(), edit.newLines.end());
  for (int64_t line = edit.lastLineBefore + 1; line < oldEnd; ++line) {
    stretch.push_back(oldBlank(line));
  }

  auto items = blockItemsFor(block, edit, replaced, document, builder);
  describeNewItems(applied, Window{.replaced = replaced}, items, diagnostics);

  const int64_t delta = edit.lineCountDelta;
  if (delta != 0) {
    for (std::size_t k = last; k < inner.size(); ++k) {
      SourceRange range = inner[k]->range();
      range.start.line += delta;
      range.end.line += delta;
      inner[k]->setRange(range);
    }
    block.setCloseDelimiter(SourcePosition{closeLine + delta, 0});
    SourceRange range = block.range();
    range.end.line += delta;
    block.setRange(range);
  }
  const std::size_t count = items.size();
  std::vector<ItemNode*> added;
  for (const auto& item : items) added.push_back(item.get());
  // As for top-level items: a removed one leaves its run, a new one joins its block's.
  for (ItemNode* item : replaced) item->anchorLines({});
  if (!document.lineChunks().isEmpty()) {
    const LineAnchorRef& anchor = document.lineChunks().anchorOf(blockIndex);
    for (const auto& item : items) item->anchorLines(anchor);
    shareLinkedBlockFields(inner, first, last, items, anchor);
  }
  document.replaceItems(replaced, added, [&] {
    block.modifyInnerItems([&](std::vector<ItemPtr>& list) {
      replaceRange(list, first, last, std::make_move_iterator(items.begin()),
                   std::make_move_iterator(items.end()));
    });
  });
  const LineShift shift{.firstLineBefore = edit.firstLineBefore,
                        .lastLineBefore = edit.lastLineBefore,
                        .delta = delta};
  shiftNodesFrom(document, blockIndex + 1, shift);
  applied.firstChildBelow = blockIndex + 1;
  // The block itself holds the edited lines: its inner items changed.
  applied.firstChildReplaced = blockIndex;
  applied.lineShift = delta;

  SourceTextRecorder recorder(
      [&](int64_t line) {
        const int64_t index = line - stretchStart;
        return index >= 0 && index < std::ssize(stretch)
                   ? kf::TextView(stretch[static_cast<std::size_t>(index)])
                   : kf::TextView();
      },
      stretchStart, builder.parser().prefixMapping());
  const auto& updated = block.innerItems();
  for (std::size_t k = first; k < first + count; ++k) recorder.recordItem(*updated[k], true);
  const int64_t newEnd = oldEnd + delta;
  if (first + count < updated.size()) {
    updated[first + count]->setSourceBlankLinesBefore(recorder.blanksBefore(newEnd));
  } else {
    block.setSourceBlankLinesBeforeClose(recorder.blanksBefore(newEnd));
  }
  followSections(document, blockIndex, blockIndex + 1, shift);
  applied.types.insert(block.type());
  return applied;
}

void reportContentOnly(const AppliedContentOnly& applied, int64_t sequence,
                       const ContentOnlyEdit& edit) {
  report("editor.astMutated", {{"mutationKind", std::string("contentOnly")},
                               {"sequence", sequence},
                               {"lineNumber", edit.lineNumber},
                               {"targetNodeID", applied.nodeID.raw},
                               {"nodeLine", applied.nodeLine},
                               {"editLine", applied.editLine},
                               {"oldContentHash", applied.oldContentHash},
                               {"newContentHash", applied.newContentHash}});
}

void reportRejection(const RejectedContentOnly& rejected, int64_t sequence) {
  DiagnosticFields fields{{"reason", rejected.diagnosticReason},
                          {"sequence", sequence},
                          {"targetNodeID", rejected.nodeID.raw},
                          {"editLine", rejected.editLine},
                          {"newContentHash", rejected.newContentHash}};
  if (rejected.nodeLine) fields["nodeLine"] = *rejected.nodeLine;
  if (rejected.oldContentHash) fields["oldContentHash"] = *rejected.oldContentHash;
  report("editor.astMutationRejected", fields);
  fields["mutationKind"] = std::string("fallback");
  report("editor.astMutated", fields);
}

void reportWindowed(const AppliedWindowed& applied, int64_t sequence, const WindowedEdit& edit) {
  DiagnosticFields fields{
      {"mutationKind", std::string("windowed")},  {"sequence", sequence},
      {"firstLineBefore", edit.firstLineBefore},  {"lastLineBefore", edit.lastLineBefore},
      {"lineCountDelta", edit.lineCountDelta},    {"editLine", applied.editLine},
      {"oldContentHash", applied.oldContentHash}, {"newContentHash", applied.newContentHash},
      {"oldIDToNewLine", applied.oldIDToNewLine}};
  if (applied.targetNodeID) fields["targetNodeID"] = applied.targetNodeID->raw;
  if (applied.nodeLine) fields["nodeLine"] = *applied.nodeLine;
  report("editor.astMutated", fields);
}

}  // namespace

void setDiagnosticsHook(DiagnosticsHook hook) {
  kf::assertMain();
  installedHook() = std::move(hook);
}

ApplyResult apply(DocumentNode& document, const EditEvent& edit, const DocumentBuilder& builder) {
  kf::assertMain();
  // Every route may change nodes in place (a content-only edit rewrites one item's text): the
  // revision moves on before any of them.
  const uint64_t revisionBefore = document.revision();
  document.noteChange();
  const int64_t sequence = edit.sequence + 1;
  document.setLastAppliedSequence(static_cast<uint64_t>(sequence));
  const EditClass editClass =
      EditClassifier::classify(document, edit, builder.parser(), document.parseOptions());
  const bool diagnostics = static_cast<bool>(installedHook());
  if (const auto* reason = std::get_if<FallbackReason>(&editClass.value)) {
    auto result = fallback(document, *reason);
    if (diagnostics)
      report("editor.astMutated", fallbackFields(sequence, std::string(toString(*reason))));
    return result;
  }
  if (const auto* contentOnly = std::get_if<ContentOnlyEdit>(&editClass.value)) {
    auto outcome = applyContentOnly(document, *contentOnly, builder, diagnostics);
    if (auto* rejected = std::get_if<RejectedContentOnly>(&outcome)) {
      auto result = fallback(document, rejected->fallbackReason);
      if (diagnostics) reportRejection(*rejected, sequence);
      return result;
    }
    auto& applied = std::get<AppliedContentOnly>(outcome);
    if (diagnostics) reportContentOnly(applied, sequence, *contentOnly);
    return {.outcome = {Outcome::ContentOnly{}}, .touched = std::move(applied.touched)};
  }
  std::optional<AppliedWindowed> applied;
  if (const auto* blockInner = std::get_if<BlockInnerEdit>(&editClass.value)) {
    applied = applyBlockInner(document, *blockInner, builder, diagnostics);
    if (applied && diagnostics) {
      reportWindowed(*applied, sequence,
                     {.firstLineBefore = blockInner->firstLineBefore,
                      .lastLineBefore = blockInner->lastLineBefore,
                      .lineCountDelta = blockInner->lineCountDelta});
    }
  } else {
    const auto& windowed = std::get<WindowedEdit>(editClass.value);
    applied = applyWindowed(document, windowed, edit.totalLinesAfter, builder, diagnostics);
    if (applied && diagnostics) reportWindowed(*applied, sequence, windowed);
  }
  if (!applied) {
    auto result = fallback(document, FallbackReason::structuralChange);
    if (diagnostics) report("editor.astMutated", fallbackFields(sequence, "structuralChange"));
    return result;
  }
  document.recordWindowedEdit(revisionBefore, applied->lineShift, applied->firstChildBelow,
                              applied->firstChildReplaced);
  TouchedCategories touched;
  touched.types = applied->types;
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
