/*
 * Turns note text into a DocumentNode in one pass over the block parser's items, taken in line
 * order. A running line cursor gives every item and delimiter the unclaimed lines above it as its
 * blank lines, so each item must take its lines exactly once and in order. Nodes get their ids as
 * they are made, and the allocator then goes into the finished document. Line views, cursor and
 * allocator are members reset per build, so one factory can build several trees in turn but not at
 * once.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "core/document/DocumentNode.h"
#include "core/document/NodeRef.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Lines.h"

// The least tree builder the serializer tests need: parsed lines through the block parser into
// items and blocks, each keeping the line it was read from. Content segments are formatter runs
// only, and headings, move and find lines get their payloads; section index, metadata and timer
// payloads are left out.
namespace kestrow::document::testing {

class TreeFactory {
 public:
  // Keeps a reference, so the parser has to outlive the factory.
  explicit TreeFactory(const markup::MarkupParser& parser) : parser_(parser) {}

  [[nodiscard]] std::unique_ptr<DocumentNode> build(kf::TextView text) {
    lines_ = kf::splitLinesLf(text);
    const auto parsed = parser_.parse(std::span<const kf::TextView>(lines_), {}, false);
    auto items = markup::BlockParser::process(parsed, {}, false);
    // A container block's delimiters come out ahead of its lines.
    std::ranges::stable_sort(items, {}, &markup::ProcessedItem::lineNumber);
    next_ = 0;
    std::vector<Node> children;
    std::shared_ptr<BlockNode> open;
    for (const markup::ProcessedItem& item : items) {
      // A delimiter closes the open block only when their group ids match; one without a group id
      // matches nothing and opens a block instead.
      if (item.isBlockDelimiter && open && item.blockGroupId == kf::Text(open->groupId())) {
        open->setSourceBlankLinesBeforeClose(blanksBefore(item.lineNumber));
        open->setCloseDelimiter(SourcePosition{item.lineNumber, 0});
        open->setRange({open->range().start, {item.lineNumber + 1, 0}});
        // closeLine() is dereferenced here, so the close delimiter has to be set first.
        open->setSourceCloseLine(
            SourceDelimiter{kf::Text(line(item.lineNumber)), *open->closeLine(mapping())});
        open = nullptr;
      } else if (item.isBlockDelimiter) {
        open = blockOpenedBy(item);
        // The block goes into the children while still empty; `open` shares it, so the inner lines
        // and the close added later reach the tree.
        children.emplace_back(open);
      } else if (item.isBlock && open) {
        auto inner = itemFrom(item, true);
        inner->setParentBlockId(open->id());
        inner->setParentBlockGroupId(item.blockGroupId);
        inner->setParentBlockName(item.blockName);
        inner->setParentBlockLanguageHint(item.languageHint);
        open->modifyInnerItems([&](auto& list) { list.push_back(inner); });
        open->setRange({open->range().start, {item.lineNumber + 1, 0}});
      } else {
        children.emplace_back(itemFrom(item, false));
      }
    }
    auto document = std::make_unique<DocumentNode>(DocumentID{u"test"}, std::move(children),
                                                   SectionIndex{}, std::move(allocator_));
    // Asking for the line one past the end collects what is left after the last item.
    const auto trailing = blanksBefore(std::ssize(lines_));
    document->setTrailingBlankLines(std::ssize(trailing));
    document->setSourceTrailingBlankLines(trailing);
    // The old allocator was moved into the document; the next build needs a fresh one.
    allocator_ = NodeIDAllocator();
    return document;
  }

 private:
  [[nodiscard]] const markup::PrefixMapping& mapping() const { return parser_.prefixMapping(); }
  [[nodiscard]] kf::TextView line(int64_t number) const {
    return lines_[static_cast<std::size_t>(number)];
  }

  // The lines from the last one taken up to `number`, which is taken next.
  std::vector<kf::Text> blanksBefore(int64_t number) {
    std::vector<kf::Text> blanks;
    for (; next_ < number; ++next_) blanks.emplace_back(line(next_));
    next_ = number + 1;
    return blanks;
  }

  std::shared_ptr<BlockNode> blockOpenedBy(const markup::ProcessedItem& item) {
    auto block = BlockNode::make({.id = allocator_.allocate(),
                                  .type = item.type,
                                  .name = item.blockName,
                                  .languageHint = item.languageHint,
                                  .calloutId = item.calloutId,
                                  .openDelimiter = {item.lineNumber, 0},
                                  .range = SourceRange::wholeLine(item.lineNumber),
                                  .groupId = item.blockGroupId.value_or(kf::Text())});
    block->setSourceBlankLinesBefore(blanksBefore(item.lineNumber));
    block->setSourceOpenLine(
        SourceDelimiter{kf::Text(line(item.lineNumber)), block->openLine(mapping())});
    return block;
  }

  ItemTypeData typeDataOf(const markup::ProcessedItem& item) const {
    switch (item.type) {
      case markup::ItemType::heading:
        // The level is read from the raw source line, not from the item's content.
        return {ItemTypeData::Heading{headingLevel(line(item.lineNumber), mapping())}};
      case markup::ItemType::move:
        return {ItemTypeData::Move{item.moveDestination}};
      case markup::ItemType::find:
        return {ItemTypeData::Find{item.content}};
      default:
        return {};
    }
  }

  std::shared_ptr<ItemNode> itemFrom(const markup::ProcessedItem& item, bool isBlockInner) {
    auto node =
        ItemNode::make({.id = allocator_.allocate(),
                        .type = item.type,
                        .content = formatting::InlineContent::fromFormattedText(item.content, {}),
                        .range = SourceRange::wholeLine(item.lineNumber),
                        .indentLevel = item.indentLevel,
                        .isEscaped = item.isEscaped,
                        .calloutId = item.calloutId,
                        .typeData = isBlockInner ? ItemTypeData{} : typeDataOf(item),
                        .references = isBlockInner ? std::vector<NodeRef>{} : referencesFor(item),
                        .isStructural = item.type == markup::ItemType::horizontalRule,
                        .completionTarget = item.completionTarget,
                        .directiveScope = item.directiveScope});
    // An inner line gets its block's hint from build(), as the parent's hint and not its own.
    if (!isBlockInner) node->setOwnLanguageHint(item.languageHint);
    node->setSourceBlankLinesBefore(blanksBefore(item.lineNumber));
    // The line the node itself writes is stored beside the text it was read from, in the form that
    // fits where it stands: inside a block or at top level.
    const kf::Text normalized =
        isBlockInner ? node->emitBlockInnerLine() : node->lineText(mapping());
    node->setSourceLine(SourceLine{.text = kf::Text(line(item.lineNumber)),
                                   .normalized = normalized,
                                   .isBlockInner = isBlockInner});
    return node;
  }

  const markup::MarkupParser& parser_;
  std::vector<kf::TextView> lines_;
  int64_t next_ = 0;
  NodeIDAllocator allocator_;
};

}  // namespace kestrow::document::testing
