#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/document/NodeID.h"
#include "core/document/ParseOptions.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/ItemType.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/ProcessedItem.h"
#include "platform/base/Text.h"

namespace kestrow::document {

// Turns note text into a document tree: the markup parser reads the lines, the block parser
// groups them, and every item that is not a block delimiter becomes an item node, every block
// delimiter opening a block that collects the following items of its group. Identifiers are
// fresh, or carried over from a previous tree of the same note by the identity matcher. Each
// node keeps the text it was read from, so that the tree writes unedited lines back exactly.
// Builds run on the main thread; the parser's caches may be shared with other threads.
class DocumentBuilder {
 public:
  explicit DocumentBuilder(std::shared_ptr<const markup::MarkupParser> parser);

  [[nodiscard]] const markup::MarkupParser& parser() const { return *parser_; }

  // Splits `text` at every line feed (carriage returns stay in their lines; "" is one empty
  // line). `previous` is only read; fresh identifiers continue from its allocator. The whole
  // note is read into a compact line table (no copy of each line, the parse cache untouched);
  // `text` is only borrowed for the call.
  [[nodiscard]] std::unique_ptr<DocumentNode> build(kf::TextView text, DocumentID id,
                                                    ParseOptions options = {},
                                                    const DocumentNode* previous = nullptr) const;
  // The same tree from lines that need not lie in one text, each parsed through the cache.
  [[nodiscard]] std::unique_ptr<DocumentNode> build(std::span<const kf::TextView> lines,
                                                    DocumentID id, ParseOptions options = {},
                                                    const DocumentNode* previous = nullptr) const;
  // The lines with their processed items, in the block parser's order; `options` are those the
  // items were parsed under, which the tree records for its later edits.
  [[nodiscard]] std::unique_ptr<DocumentNode> build(std::span<const kf::TextView> lines,
                                                    std::vector<markup::ProcessedItem> items,
                                                    DocumentID id, ParseOptions options = {},
                                                    const DocumentNode* previous = nullptr) const;

  // One item node from one processed item; `rawLine` is the line it was read from (a heading's
  // level is counted there). Only the fields a line gives are set.
  [[nodiscard]] ItemPtr makeItemNode(const markup::ProcessedItem& item, NodeID id,
                                     kf::TextView rawLine) const;
  // The same, taking the item's content instead of copying it.
  [[nodiscard]] ItemPtr makeItemNode(markup::ProcessedItem&& item, NodeID id,
                                     kf::TextView rawLine) const;

  // The inline content of `text` for an item of `type`: spans (links, embeds, inline metadata)
  // and emphasis for running-text types, emphasis only for the others; footnote sentinels for
  // the types searched for them.
  [[nodiscard]] formatting::InlineContent inlineContent(markup::ItemType type, kf::Text text) const;

  // Items for a stretch of lines without blocks, numbered from `lineOffset`. Each new item
  // takes the identifier of a previous item with the same type, content and indentation
  // (least line distance first), else a fresh one from `allocator`. Nothing when the lines
  // hold a block, a block member or any delimiter line, which a full build might pair with a
  // line outside the stretch; the allocator is then untouched. Section fields, timer caches
  // and source text are the caller's.
  [[nodiscard]] std::optional<std::vector<ItemPtr>> rebuildFlatItems(
      std::span<const kf::TextView> lines, int64_t lineOffset, NodeIDAllocator& allocator,
      std::span<ItemNode* const> previousItems, ParseOptions options = {}) const;

  // A timer item's parsed phases or instant, by its mode, read from the text it shows (its
  // display content when set, else its raw text); both absent for other types.
  static void refreshTimerCaches(ItemNode& item);
  // The inline metadata of each top-level heading that has any, by the heading's line.
  static std::map<int64_t, markup::MetadataValues> sectionMetadata(const std::vector<Node>& nodes);
  // Empty lines after the last line a node uses.
  static int64_t trailingBlankLines(int64_t lineCount, const std::vector<Node>& children);
  // The section index entries of top-level headings and horizontal rules; blocks are skipped.
  static std::vector<SectionIndex::Entry> sectionIndexEntries(const std::vector<Node>& children);
  // The section heading (text and line) of every item, inner items included: the last
  // top-level heading above it, none after a top-level horizontal rule.
  static void refreshSectionHeadings(const std::vector<Node>& children);
  // The last line a top-level node occupies.
  static int64_t lastLine(const Node& node);

  // Whether the block parser's item stands for an empty line, which makes no node.
  static bool isEmptyLine(const markup::ProcessedItem& item);

 private:
  class SharedContents;

  // `content` is the item's content, a copy or the item's own moved-from text: everything else
  // read from the item is read before it is taken. With `contents` the item takes the content
  // made there for it (shared with the items that read the same text alike), and `content` is
  // not read.
  [[nodiscard]] ItemPtr itemNode(const markup::ProcessedItem& item, kf::Text&& content, NodeID id,
                                 kf::TextView rawLine, SharedContents* contents = nullptr) const;

  std::shared_ptr<const markup::MarkupParser> parser_;
};

}  // namespace kestrow::document
