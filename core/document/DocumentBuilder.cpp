#include "core/document/DocumentBuilder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <functional>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/document/CompactTextSharing.h"
#include "core/document/InlineMetadata.h"
#include "core/document/NodeIdentityMatcher.h"
#include "core/document/NodeRef.h"
#include "core/document/SourceText.h"
#include "core/formatting/InlineFormatter.h"
#include "core/formatting/TextConcat.h"
#include "core/markup/BlockParser.h"
#include "core/markup/DurationParser.h"
#include "core/markup/InlineSpanScanner.h"
#include "core/markup/ParsedLineTable.h"
#include "core/markup/TimerInstantParser.h"
#include "core/markup/TimerMode.h"
#include "core/search/FootnotePairing.h"
#include "core/search/FootnoteSentinelScanner.h"
#include "platform/base/Lines.h"
#include "platform/base/SharedText.h"

namespace kestrow::document {

namespace {

using markup::ItemType;
using markup::ProcessedItem;

ItemTypeData typeDataFor(const ProcessedItem& item, kf::TextView rawLine,
                         const markup::PrefixMapping& mapping) {
  switch (item.type) {
    case ItemType::heading:
      // The line keeps however many heading prefixes were typed; the level writes them back.
      return {ItemTypeData::Heading{headingLevel(rawLine, mapping)}};
    case ItemType::move:
      return {ItemTypeData::Move{item.moveDestination()}};
    case ItemType::find:
      return {ItemTypeData::Find{item.content}};
    default:
      return {};
  }
}

// Line order; on one line a delimiter before the item that is not one. Only the closers of
// blocks stand out of order, so the positions are sorted (stably, as the items would be) and
// each item is then moved once along the cycles of that order: no merge buffer of items, which
// for a long note would be half its items again.
void sortInLineOrder(std::vector<ProcessedItem>& items) {
  const auto key = [&items](std::size_t k) {
    return std::pair(items[k].lineNumber, items[k].isBlockDelimiter ? 0 : 1);
  };
  bool sorted = true;
  for (std::size_t k = 1; k < items.size() && sorted; ++k) sorted = !(key(k) < key(k - 1));
  if (sorted) return;
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, {}, key);
  // Position k takes the item at order[k]; a placed position is marked by order[k] == k.
  for (std::size_t start = 0; start < items.size(); ++start) {
    if (order[start] == start) continue;
    ProcessedItem carried = std::move(items[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      items[at] = std::move(items[from]);
      order[at] = at;
      at = from;
    }
    items[at] = std::move(carried);
    order[at] = at;
  }
}

std::vector<NodeID> identifiersFor(std::span<const ProcessedItem> items,
                                   const DocumentNode* previous, NodeIDAllocator& allocator) {
  std::vector<NodeID> ids;
  ids.reserve(items.size());
  if (previous == nullptr) {
    for (std::size_t k = 0; k < items.size(); ++k) ids.push_back(allocator.allocate());
    return ids;
  }
  for (const auto& assignment : NodeIdentityMatcher::assign(*previous, items, allocator)) {
    ids.push_back(assignment.id);
  }
  return ids;
}

// The parent-block fields of inner items and every item's timer caches.
void propagateBlockFacts(const std::vector<Node>& children) {
  for (const Node& node : children) {
    if (ItemNode* item = node.item()) {
      DocumentBuilder::refreshTimerCaches(*item);
      continue;
    }
    // The first inner item takes the block's fields; the others share its copy of them.
    const BlockNode& block = *node.block();
    const ItemNode* first = nullptr;
    for (const auto& inner : block.innerItems()) {
      if (first == nullptr) {
        inner->setParentBlockId(block.id());
        inner->setParentBlockGroupId(block.groupId());
        inner->setParentBlockName(block.name());
        inner->setParentBlockLanguageHint(block.languageHint());
        first = inner.get();
      } else {
        inner->shareParentBlockFields(*first);
      }
      DocumentBuilder::refreshTimerCaches(*inner);
    }
  }
}

SectionIndex::Entry sectionEntry(const ItemNode& item) {
  if (item.type() == ItemType::heading) {
    return {.line = item.range().start.line,
            .kind = SectionIndex::Entry::Kind::heading,
            .nodeID = item.id(),
            .text = item.content().rawText};
  }
  return {.line = item.range().start.line,
          .kind = SectionIndex::Entry::Kind::sectionBreak,
          .nodeID = item.id()};
}

std::shared_ptr<BlockNode> blockOf(const ProcessedItem& opener, NodeID id, kf::Text group,
                                   std::vector<ItemPtr> inner, std::optional<int64_t> closingLine) {
  const int64_t lastLine = closingLine      ? *closingLine
                           : !inner.empty() ? inner.back()->range().start.line
                                            : opener.lineNumber;
  std::optional<SourcePosition> close;
  if (closingLine) close = SourcePosition{*closingLine, 0};
  return BlockNode::make({.id = id,
                          .type = opener.type,
                          .name = opener.blockName(),
                          .languageHint = opener.languageHint(),
                          .calloutId = opener.calloutId(),
                          .openDelimiter = {opener.lineNumber, 0},
                          .closeDelimiter = close,
                          .innerItems = std::move(inner),
                          .range = {{opener.lineNumber, 0}, {lastLine + 1, 0}},
                          .groupId = std::move(group)});
}

// How an item's type reads its text into inline content: the branches of `inlineContent`.
enum class ContentReading : uint8_t {
  spans = 1,      // links, embeds and inline metadata besides emphasis
  sentinels = 2,  // footnote sentinels
};

uint8_t contentReading(ItemType type, kf::TextView text) {
  uint8_t reading = 0;
  if (markup::holdsInlineSpans(type)) reading |= static_cast<uint8_t>(ContentReading::spans);
  if (search::footnoteRoleOf(type) == search::FootnoteRole::searched && !text.empty()) {
    reading |= static_cast<uint8_t>(ContentReading::sentinels);
  }
  return reading;
}

bool reads(uint8_t reading, ContentReading part) {
  return (reading & static_cast<uint8_t>(part)) != 0;
}

// The top-level nodes: each item that is not a delimiter on its own, each delimiter opening a
// block that takes the following items of its group up to its closer. A delimiter's or
// member's group mismatch ends a block unclosed. The content of each item that becomes a node
// is taken, so that a long note's texts are not held twice at the build's peak.
template <class MakeNode>
std::vector<Node> assemble(std::vector<ProcessedItem>& items, const std::vector<NodeID>& ids,
                           const MakeNode& makeNode,
                           const std::function<kf::TextView(int64_t)>& rawLine) {
  std::vector<Node> children;
  children.reserve(items.size());
  std::size_t i = 0;
  while (i < items.size()) {
    ProcessedItem& item = items[i];
    if (!item.isBlockDelimiter) {
      auto node = makeNode(std::move(item), ids[i], rawLine(item.lineNumber));
      node->setOwnLanguageHint(item.languageHint());
      children.emplace_back(std::move(node));
      ++i;
      continue;
    }
    const kf::Text group = item.blockGroupId().value_or(kf::Text());
    std::vector<ItemPtr> inner;
    std::optional<int64_t> closingLine;
    std::size_t j = i + 1;
    for (; j < items.size(); ++j) {
      ProcessedItem& next = items[j];
      if (next.blockGroupId() != group) break;
      if (next.isBlockDelimiter) {
        closingLine = next.lineNumber;
        ++j;
        break;
      }
      inner.push_back(makeNode(std::move(next), ids[j], rawLine(next.lineNumber)));
    }
    inner.shrink_to_fit();
    children.emplace_back(blockOf(item, ids[i], group, std::move(inner), closingLine));
    i = j;
  }
  // Room was made for every item; the inner items of blocks are not children.
  children.shrink_to_fit();
  return children;
}

kf::Text flatKey(ItemType type, kf::TextView content, int64_t indentLevel) {
  return formatting::concat({markup::rawValue(type), u"\u001f", content, u"\u001f",
                             kf::toUtf16(std::to_string(indentLevel))});
}

// For each new item, the identifier of the previous item with its flat key at the least line
// distance (ties: the earlier new line, then the higher old line), each used once.
std::vector<std::optional<NodeID>> flatAssignments(const std::vector<ProcessedItem>& items,
                                                   int64_t lineOffset,
                                                   std::span<ItemNode* const> previousItems) {
  struct Previous {
    NodeID id;
    int64_t line = 0;
  };
  std::unordered_map<kf::Text, std::vector<Previous>> previousByKey;
  for (const ItemNode* item : previousItems) {
    previousByKey[flatKey(item->type(), item->content().rawText, item->indentLevel())].push_back(
        {item->id(), item->range().start.line});
  }
  std::unordered_map<kf::Text, std::vector<std::size_t>> newByKey;
  for (std::size_t k = 0; k < items.size(); ++k) {
    newByKey[flatKey(items[k].type, items[k].content, items[k].indentLevel)].push_back(k);
  }

  struct Candidate {
    int64_t distance;
    std::size_t newIndex;
    int64_t newLine;
    std::size_t oldPosition;
    int64_t oldLine;
    NodeID oldId;
  };
  std::vector<std::optional<NodeID>> assigned(items.size());
  for (const auto& [key, newIndices] : newByKey) {
    const auto found = previousByKey.find(key);
    if (found == previousByKey.end()) continue;
    std::vector<Candidate> candidates;
    for (std::size_t newIndex : newIndices) {
      const int64_t newLine = lineOffset + items[newIndex].lineNumber;
      for (std::size_t position = 0; position < found->second.size(); ++position) {
        const Previous& old = found->second[position];
        candidates.push_back(
            {std::abs(newLine - old.line), newIndex, newLine, position, old.line, old.id});
      }
    }
    std::ranges::sort(candidates, {}, [](const Candidate& c) {
      return std::tuple(c.distance, c.newLine, c.oldLine, c.newIndex, c.oldPosition);
    });
    std::vector<bool> usedOld(found->second.size(), false);
    for (const Candidate& c : candidates) {
      if (assigned[c.newIndex] || usedOld[c.oldPosition]) continue;
      assigned[c.newIndex] = c.oldId;
      usedOld[c.oldPosition] = true;
    }
  }

  return assigned;
}

}  // namespace

// The contents made in one build, by how their text was read and the text itself. A note
// repeats many of its lines (recurring tasks, equal headings and rows), and each of their
// items would otherwise hold its own copy of the text and of what was parsed from it. An
// open-addressing table of at most half load: a slot holds a tag (the reading and the text's
// hash) and the position of its content, so that a lookup reads one slot array and only the
// content whose tag matches.
class DocumentBuilder::SharedContents {
 public:
  // Room for `items` contents.
  explicit SharedContents(std::size_t items)
      : slots_(std::bit_ceil(std::max<std::size_t>(2 * items, 16))) {
    contents_.reserve(items);
  }

  // Makes the contents of `items`, block delimiters aside, in their order, for `next` to hand
  // out in the same order.
  void makeAll(std::span<const ProcessedItem> items, const DocumentBuilder& builder) {
    made_.reserve(items.size());
    for (const ProcessedItem& item : items) {
      if (!item.isBlockDelimiter) {
        made_.push_back(contentOf(item.type, kf::Text(item.content.text()), builder));
      }
    }
  }
  // The content made for `item`, the next of `makeAll`'s.
  kf::SharedText next([[maybe_unused]] const ProcessedItem& item) {
    assert(next_ < made_.size() && made_[next_].text() == item.content.text());
    return std::move(made_[next_++]);
  }

  // The content's raw text as `ItemNode::Init::contentText` takes it: the items of one content
  // share its holder too.
  kf::SharedText contentOf(ItemType type, kf::Text&& text, const DocumentBuilder& builder) {
    const uint8_t reading = contentReading(type, text);
    // The reading in the two low bits, the hash above them; 0 marks a free slot.
    const uint32_t tag =
        static_cast<uint32_t>(std::hash<kf::TextView>{}(text) << 2 | reading) | (1u << 31);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = tag & mask;; k = (k + 1) & mask) {
      Slot& slot = slots_[k];
      if (slot.tag == 0) {
        // A full table (more contents than it was made for) makes contents without sharing.
        if (contents_.size() * 2 >= slots_.size()) break;
        slot = {.tag = tag, .index = static_cast<uint32_t>(contents_.size())};
        contents_.push_back(ItemNode::contentText(formatting::InlineContent::shared(
            builder.inlineContent(type, std::move(text)))));
        return contents_.back();
      }
      if (slot.tag == tag && contents_[slot.index].text() == text) return contents_[slot.index];
    }
    return ItemNode::contentText(formatting::InlineContent::shared(
        builder.inlineContent(type, std::move(text))));
  }

 private:
  struct Slot {
    uint32_t tag = 0;
    uint32_t index = 0;
  };
  std::vector<Slot> slots_;
  std::vector<kf::SharedText> contents_;
  std::vector<kf::SharedText> made_;
  std::size_t next_ = 0;
};

DocumentBuilder::DocumentBuilder(std::shared_ptr<const markup::MarkupParser> parser)
    : parser_(std::move(parser)) {}

bool DocumentBuilder::isEmptyLine(const ProcessedItem& item) {
  return !item.isBlock && item.type == ItemType::plainText && !item.isEscaped &&
         item.content.empty();
}

std::unique_ptr<DocumentNode> DocumentBuilder::build(kf::TextView text, DocumentID id,
                                                     ParseOptions options,
                                                     const DocumentNode* previous) const {
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  // The whole note goes through the compact table, which borrows `text` and is dropped here,
  // before the tree is made: `text` outlives it unchanged. The items are those of the owning
  // route (`build(lines, ...)`), but no owned copy of every line is made, and the parse cache,
  // whose bound a long note would only cycle through, is left as it was.
  auto items = [&] {
    const auto table = parser_->parseTable(text, options.lockedTypes, options.blocksDisabled);
    return markup::BlockParser::processTable(table, options.lockedTypes, options.blocksDisabled);
  }();
  return build(std::span<const kf::TextView>(lines), std::move(items), std::move(id), options,
               previous);
}

std::unique_ptr<DocumentNode> DocumentBuilder::build(std::span<const kf::TextView> lines,
                                                     DocumentID id, ParseOptions options,
                                                     const DocumentNode* previous) const {
  // The parsed lines are dropped before the tree is made: a build's peak holds one of the two.
  auto items = [&] {
    const auto parsed = parser_->parse(lines, options.lockedTypes, options.blocksDisabled);
    return markup::BlockParser::process(parsed, options.lockedTypes, options.blocksDisabled);
  }();
  return build(lines, std::move(items), std::move(id), options, previous);
}

std::unique_ptr<DocumentNode> DocumentBuilder::build(std::span<const kf::TextView> lines,
                                                     std::vector<ProcessedItem> items,
                                                     DocumentID id, ParseOptions options,
                                                     const DocumentNode* previous) const {
  std::erase_if(items, isEmptyLine);
  // The block parser hands a container's two delimiters ahead of its lines.
  sortInLineOrder(items);
  NodeIDAllocator allocator(previous != nullptr ? previous->allocator().next() : 1);
  const std::vector<NodeID> ids = identifiersFor(items, previous, allocator);
  const auto rawLine = [&](int64_t line) {
    return line >= 0 && line < std::ssize(lines) ? lines[static_cast<std::size_t>(line)]
                                                 : kf::TextView();
  };

  std::vector<Node> children = [&] {
    SharedContents contents(items.size());
    // Every content is made before the first node: the tree's contents outlive it (its copies
    // share them) and would otherwise lie between its nodes, keeping the allocator's pages of
    // nodes that a dropped tree frees. `assemble` makes the nodes in the items' order.
    contents.makeAll(items, *this);
    const auto makeNode = [&](ProcessedItem&& item, NodeID id, kf::TextView line) {
      return itemNode(item, kf::Text(), id, line, &contents);
    };
    return assemble(items, ids, makeNode, rawLine);
  }();
  items = {};  // the nodes hold what they need of them
  refreshSectionHeadings(children);
  propagateBlockFacts(children);
  const int64_t lineCount = std::max<int64_t>(std::ssize(lines), 1);
  SourceTextRecorder recorder(rawLine, 0, parser_->prefixMapping());
  {
    // The items' recorded lines share their repeated prefixes and lines.
    const CompactTextSharing sharing(lines.size());
    for (const Node& node : children) {
      if (ItemNode* item = node.item()) {
        recorder.recordItem(*item, false);
      } else {
        recorder.recordBlock(*node.block());
      }
    }
  }
  const int64_t trailing = trailingBlankLines(lineCount, children);
  auto sourceTrailing = recorder.blanksBefore(lineCount);
  SectionIndex sections{sectionIndexEntries(children)};
  auto document = std::make_unique<DocumentNode>(std::move(id), std::move(children),
                                                 std::move(sections), std::move(allocator));
  document->setTrailingBlankLines(trailing);
  document->setSourceTrailingBlankLines(std::move(sourceTrailing));
  document->setParseOptions(options);
  document->setSectionMetadata(sectionMetadata(document->children()));
  return document;
}

formatting::InlineContent DocumentBuilder::inlineContent(ItemType type, kf::Text text) const {
  formatting::InlineContent content;
  const uint8_t reading = contentReading(type, text);
  if (reads(reading, ContentReading::spans)) {
    const markup::MarkupParser& parser = *parser_;
    const auto metadata = [&parser](kf::TextView brace) {
      return markup::InlineSpanScanner::metadataPairsOfLine(brace, parser, {}, false);
    };
    content.segments =
        markup::InlineSpanScanner::segmentsUsingFormatCache(text, metadata, parser, {}, false);
  } else if (formatting::InlineFormatter::isOwnDisplayText(text)) {
    // Most lines hold no marker: one literal run of the text, as its parse would give, without
    // a parse or a cache entry made and dropped beside the segments the tree keeps.
    if (!text.empty()) content.segments.push_back({formatting::InlineSegment::Literal{text}});
  } else {
    content.segments = formatting::InlineContent::segmentsFromSpans(
        *formatting::InlineFormatter::cachedParse(text));
  }
  if (reads(reading, ContentReading::sentinels)) {
    content.sentinels = search::FootnoteSentinelScanner::scan(text);
  }
  content.rawText = std::move(text);
  // The tree keeps these for as long as the note is open: no spare room.
  content.rawText.shrink_to_fit();
  content.segments.shrink_to_fit();
  content.sentinels.shrink_to_fit();
  return content;
}

ItemPtr DocumentBuilder::makeItemNode(const ProcessedItem& item, NodeID id,
                                      kf::TextView rawLine) const {
  return itemNode(item, kf::Text(item.content), id, rawLine);
}

ItemPtr DocumentBuilder::makeItemNode(ProcessedItem&& item, NodeID id, kf::TextView rawLine) const {
  return itemNode(item, kf::Text(item.content.text()), id, rawLine);
}

ItemPtr DocumentBuilder::itemNode(const ProcessedItem& item, kf::Text&& content, NodeID id,
                                  kf::TextView rawLine, SharedContents* contents) const {
  // Reads the item's content, which may be the text taken below.
  ItemTypeData typeData = typeDataFor(item, rawLine, parser_->prefixMapping());
  kf::SharedText shared =
      contents != nullptr ? contents->next(item)
                          : ItemNode::contentText(formatting::InlineContent::shared(
                                inlineContent(item.type, std::move(content))));
  // A directive's primary reference shares the item's raw text rather than holding a copy.
  std::vector<NodeRef> references = referencesFor(item, shared);
  return ItemNode::make({.id = id,
                         .type = item.type,
                         .range = SourceRange::wholeLine(item.lineNumber),
                         .indentLevel = item.indentLevel,
                         .isEscaped = item.isEscaped,
                         .calloutId = item.calloutId(),
                         .typeData = std::move(typeData),
                         .references = std::move(references),
                         .isStructural = item.type == ItemType::horizontalRule,
                         .completionTarget = item.completionTarget,
                         .directiveScope = item.directiveScope,
                         .contentText = std::move(shared)});
}

std::optional<std::vector<ItemPtr>> DocumentBuilder::rebuildFlatItems(
    std::span<const kf::TextView> lines, int64_t lineOffset, NodeIDAllocator& allocator,
    std::span<ItemNode* const> previousItems, ParseOptions options) const {
  const auto parsed = parser_->parse(lines, options.lockedTypes, options.blocksDisabled);
  if (!options.blocksDisabled && std::ranges::any_of(parsed, [](const markup::ParsedLine& line) {
        return line.isBlockDelimiter || line.isNamedBlockOpener;
      })) {
    return std::nullopt;
  }
  auto items = markup::BlockParser::process(parsed, options.lockedTypes, options.blocksDisabled);
  if (std::ranges::any_of(
          items, [](const ProcessedItem& item) { return item.isBlockDelimiter || item.isBlock; })) {
    return std::nullopt;
  }
  std::erase_if(items, isEmptyLine);

  const auto assigned = flatAssignments(items, lineOffset, previousItems);
  std::vector<ItemPtr> nodes;
  nodes.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    ProcessedItem item = items[k];
    const kf::TextView rawLine = lines[static_cast<std::size_t>(item.lineNumber)];
    item.lineNumber += lineOffset;
    const NodeID id = assigned[k] ? *assigned[k] : allocator.allocate();
    auto node = makeItemNode(std::move(item), id, rawLine);
    node->setOwnLanguageHint(item.languageHint());
    nodes.push_back(std::move(node));
  }
  return nodes;
}

void DocumentBuilder::refreshTimerCaches(ItemNode& item) {
  if (item.type() != ItemType::timer) {
    if (item.parsedPhases()) item.setParsedPhases(std::nullopt);
    item.setParsedInstant(std::nullopt);
    return;
  }
  const auto parentHint = item.parentBlockLanguageHint();
  const markup::TimerMode mode = markup::TimerModeVocabulary::itemTimerMode(
      item.type(), item.ownLanguageHint(),
      parentHint ? std::optional<kf::TextView>(*parentHint) : std::nullopt);
  const kf::Text& text = item.displayContent().value_or(item.content().rawText);
  if (mode == markup::TimerMode::alarm || mode == markup::TimerMode::since) {
    if (item.parsedPhases()) item.setParsedPhases(std::nullopt);
    item.setParsedInstant(markup::TimerInstantParser::parse(text));
  } else {
    item.setParsedPhases(markup::DurationParser::parse(text));
    item.setParsedInstant(std::nullopt);
  }
}

std::map<int64_t, markup::MetadataValues> DocumentBuilder::sectionMetadata(
    const std::vector<Node>& nodes) {
  std::map<int64_t, markup::MetadataValues> metadata;
  for (const Node& node : nodes) {
    const ItemNode* item = node.item();
    if (item == nullptr || item->type() != ItemType::heading) continue;
    if (!item->content().hasInlineMetadata()) continue;
    markup::MetadataValues values = inlineMetadata(item->content());
    if (!values.isEmpty()) metadata.emplace(item->range().start.line, std::move(values));
  }
  return metadata;
}

std::vector<SectionIndex::Entry> DocumentBuilder::sectionIndexEntries(
    const std::vector<Node>& children) {
  std::vector<SectionIndex::Entry> entries;
  for (const Node& node : children) {
    const ItemNode* item = node.item();
    if (item != nullptr &&
        (item->type() == ItemType::heading || item->type() == ItemType::horizontalRule)) {
      entries.push_back(sectionEntry(*item));
    }
  }
  return entries;
}

void DocumentBuilder::refreshSectionHeadings(const std::vector<Node>& children) {
  // One text per heading, shared by the items under it. On a refresh the first item under a
  // heading usually holds that text already: its copy is handed on, so that unchanged items
  // need no comparison of texts.
  SharedSectionHeading heading;
  const kf::Text* pendingHeading = nullptr;  // a heading whose shared text is not chosen yet
  std::optional<int64_t> headingLine;
  const auto setOn = [&](ItemNode& item) {
    if (pendingHeading != nullptr) {
      const auto& held = item.sharedCachedSectionHeading();
      heading = held && *held == *pendingHeading ? held : shareSectionHeading(*pendingHeading);
      pendingHeading = nullptr;
    }
    item.shareCachedSectionHeading(heading);
    item.setCachedSectionHeadingLine(headingLine);
  };
  for (const Node& node : children) {
    ItemNode* item = node.item();
    if (item == nullptr) {
      for (const auto& inner : node.block()->innerItems()) setOn(*inner);
      continue;
    }
    if (item->type() == ItemType::heading) {
      pendingHeading = &item->content().rawText;
      headingLine = item->range().start.line;
    } else if (item->type() == ItemType::horizontalRule) {
      heading.reset();
      pendingHeading = nullptr;
      headingLine.reset();
    }
    setOn(*item);
  }
}

int64_t DocumentBuilder::lastLine(const Node& node) {
  if (const ItemNode* item = node.item()) return item->range().start.line;
  const BlockNode& block = *node.block();
  if (block.closeDelimiter()) return block.closeDelimiter()->line;
  if (!block.innerItems().empty()) return block.innerItems().back()->range().start.line;
  return block.openDelimiter().line;
}

int64_t DocumentBuilder::trailingBlankLines(int64_t lineCount, const std::vector<Node>& children) {
  const int64_t last = children.empty() ? -1 : lastLine(children.back());
  return std::max<int64_t>((lineCount - 1) - last, 0);
}

}  // namespace kestrow::document
