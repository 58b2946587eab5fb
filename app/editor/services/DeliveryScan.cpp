/*
 * Gathers, from a document's items, the lists and flags that other services read, and keeps that
 * result between updates by redoing only the lines that changed. DeliveryScan::visit alone decides
 * what an item contributes, so a one-off scan, a fresh kept scan and a patch agree.
 * KeptDeliveryScan::update either scans afresh or patches. A patch shifts the kept lists with the
 * splice, drops the entries on changed lines, visits the items now there and merges them back by
 * line. The lists must stay in ascending line order for those merges to hold, and they store raw
 * item pointers that do not keep the items alive.
 */
#include "app/editor/services/DeliveryScan.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "app/editor/services/MediaReferenceCoordinator.h"
#include "app/sync/ItemSearch.h"
#include "app/sync/NodeRenderSubhash.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"

namespace kestrow::editor {

using markup::ItemType;

// Appends to the lists and only ever sets containsFindItem, so visiting an item twice duplicates
// its entries and no visit takes back an earlier one. findPrefix has to be set before the first
// visit, because it is compared with the item's whole raw text.
void DeliveryScan::visit(document::ItemNode& item) {
  const ItemType type = item.type();
  if (type == ItemType::media) {
    mediaItems.push_back(&item);
    if (!item.parentBlockId()) topLevelMediaItems.push_back(&item);
    if (mayRewriteReference(item)) rewritableMediaItems.push_back(&item);
  }
  if (type == ItemType::find) containsFindItem = true;
  if (type == ItemType::plainText && !item.isEscaped() && item.contentRawText() == findPrefix) {
    bareFindPrefixLines.push_back(item.range().start.line);
  }
  if (item.isRemoved()) removedLines.push_back(item.range().start.line);
  if (sync::containsNoteLinkSegment(item)) noteLinkItems.push_back(&item);
}

DeliveryScan DeliveryScan::scan(std::span<document::ItemNode* const> items,
                                kf::TextView findPrefix) {
  DeliveryScan result;
  result.findPrefix = kf::Text(findPrefix);
  for (document::ItemNode* item : items) result.visit(*item);
  return result;
}

const DeliveryScan& KeptDeliveryScan::update(
    const std::shared_ptr<document::DocumentNode>& document, kf::TextView findPrefix,
    const std::set<int64_t>* changedLines, const sync::SplicedLines* splice) {
  // An expired or forgotten document_ locks to null, so the null test keeps a null document from
  // matching it. Holding a weak pointer rather than an address also means a new document allocated
  // where a dead one stood is not mistaken for it.
  const bool kept = changedLines != nullptr && document != nullptr &&
                    document_.lock() == document && scan_.findPrefix == findPrefix;
  followedLastEdit_ = kept;
  if (kept) {
    patch(*document, *changedLines, splice);
#ifndef NDEBUG
    // Debug builds pay for a full scan on each patch to check it. The item lists are compared by
    // pointer and in order, so an equal item in another object, or the same items in another
    // order, fails too.
    KeptDeliveryScan fresh;
    fresh.scanAfresh(*document, findPrefix);
    assert(fresh.scan_.mediaItems == scan_.mediaItems &&
           fresh.scan_.topLevelMediaItems == scan_.topLevelMediaItems &&
           fresh.scan_.rewritableMediaItems == scan_.rewritableMediaItems &&
           fresh.scan_.bareFindPrefixLines == scan_.bareFindPrefixLines &&
           fresh.scan_.removedLines == scan_.removedLines &&
           fresh.scan_.containsFindItem == scan_.containsFindItem &&
           fresh.scan_.noteLinkItems == scan_.noteLinkItems && fresh.itemCount_ == itemCount_ &&
           "a patched scan reads as a fresh one");
#endif
  } else {
    document_ = document;
    scanAfresh(*document, findPrefix);
  }
  return scan_;
}

void KeptDeliveryScan::scanAfresh(const document::DocumentNode& document, kf::TextView findPrefix) {
  // Assigning a whole new value also puts containsFindItem back to false and empties the lists,
  // which visit never does.
  scan_ = DeliveryScan{.findPrefix = kf::Text(findPrefix)};
  itemCount_ = 0;
  findLines_.clear();
  document.forEachItem([this](document::ItemNode& item) {
    scan_.visit(item);
    // The flag in the scan cannot tell when the last find item goes away; these lines let a patch
    // work that out.
    if (item.type() == markup::ItemType::find) findLines_.push_back(item.range().start.line);
    ++itemCount_;
  });
  media_ = entriesOf(scan_.mediaItems);
  noteLinks_ = entriesOf(scan_.noteLinkItems);
}

std::vector<KeptDeliveryScan::ItemEntry> KeptDeliveryScan::entriesOf(
    const std::vector<document::ItemNode*>& items) {
  std::vector<ItemEntry> entries;
  entries.reserve(items.size());
  for (document::ItemNode* item : items) {
    // The line and both flags are copied out of the item, so a later patch can shift, drop and
    // merge entries without reading the items that did not change.
    entries.push_back({.line = item->range().start.line,
                       .item = item,
                       .topLevel = !item->parentBlockId().has_value(),
                       .rewritable = mayRewriteReference(*item)});
  }
  return entries;
}

namespace {

// Drops the entries standing on `lines`; `lineOf` answers an entry's line.
template <class T, class LineOf>
void eraseOnLines(std::vector<T>& entries, const std::set<int64_t>& lines, LineOf lineOf) {
  std::erase_if(entries, [&](const T& entry) { return lines.contains(lineOf(entry)); });
}

// Puts `added` (in line order) among `entries` (in line order) where their lines fall.
template <class T, class LineOf>
void mergeByLine(std::vector<T>& entries, const std::vector<T>& added, LineOf lineOf) {
  if (added.empty()) return;
  std::vector<T> merged;
  merged.reserve(entries.size() + added.size());
  std::merge(entries.begin(), entries.end(), added.begin(), added.end(), std::back_inserter(merged),
             [&](const T& a, const T& b) { return lineOf(a) < lineOf(b); });
  entries = std::move(merged);
}

// The document's own items starting on `lines`, in line order. The lines ascend, so each search
// over the line-ordered children starts where the last one ended and gallops forward: lines
// close together cost a few steps each instead of a bisection of the whole note.
std::vector<document::ItemPtr> itemsOnLines(const document::DocumentNode& document,
                                            const std::set<int64_t>& lines) {
  std::vector<document::ItemPtr> items;
  const std::vector<document::Node>& children = document.children();
  const auto startsAfter = [](int64_t wanted, const document::Node& node) {
    return wanted < node.startLine();
  };
  // Every child before `from` starts at or before the line looked for.
  auto from = children.begin();
  for (const int64_t line : lines) {
    std::ptrdiff_t step = 1;
    auto bound = from;
    while (children.end() - bound > step && !startsAfter(line, bound[step])) {
      bound += step;
      step *= 2;
    }
    const auto limit = children.end() - bound > step ? bound + step + 1 : children.end();
    const auto found = std::upper_bound(bound, limit, line, startsAfter);
    // Steps back to the child just matched, not past it, since the next line may fall in the same
    // block.
    from = found == children.begin() ? found : found - 1;
    if (found == children.begin()) continue;
    const document::Node& node = *(found - 1);
    if (const document::ItemNode* item = node.item()) {
      // A line inside an item but not its first one yields nothing: items are known by their start
      // line alone.
      if (item->range().start.line == line) items.push_back(node.sharedItem());
    } else if (const document::BlockNode* block = node.block()) {
      if (const auto index = sync::itemIndexStartingAt(block->innerItems(), line))
        items.push_back(block->innerItems()[*index]);
    }
  }
  return items;
}

}  // namespace

std::set<int64_t> KeptDeliveryScan::remadeLines(const document::DocumentNode& document,
                                                std::span<const document::ItemPtr> rows,
                                                const sync::SplicedLines& splice) {
  std::set<int64_t> lines;
  for (const std::size_t index : splice.rowsRemade) {
    assert(index < rows.size() && "a remade row of the run's list");
    // A row that is a copy stands on its item's lines.
    const document::ItemNode& row = *rows[index];
    // A row whose id the document does not hold falls back to its own start line. Rows that lead
    // to the same line collapse in the set.
    const document::ItemNode* item = document.item(row.id());
    lines.insert((item != nullptr ? *item : row).range().start.line);
  }
  return lines;
}

void KeptDeliveryScan::moveWith(const sync::SplicedLines& splice) {
  const int64_t from = splice.from;
  const int64_t oldEnd = splice.oldEnd;
  const int64_t delta = splice.delta;
  // Entries are in line order: those below the edit are moved, those on the lines it replaced
  // dropped.
  const auto move = [&](auto& entries, auto lineOf) {
    // Dropping comes before shifting, or a moved entry could land in the replaced range and be
    // lost. With from 4, oldEnd 6 and delta -1, entries on 3, 5, 6 and 9 become 3, 5 and 8: the
    // old 5 goes and the old 6 takes its line.
    std::erase_if(entries, [&](auto& entry) {
      const int64_t line = lineOf(entry);
      return line >= from && line < oldEnd;
    });
    for (auto& entry : entries) {
      if (int64_t& line = lineOf(entry); line >= oldEnd) line += delta;
    }
  };
  const auto same = [](int64_t& line) -> int64_t& { return line; };
  move(media_, [](ItemEntry& entry) -> int64_t& { return entry.line; });
  move(noteLinks_, [](ItemEntry& entry) -> int64_t& { return entry.line; });
  move(scan_.bareFindPrefixLines, same);
  move(scan_.removedLines, same);
  move(findLines_, same);
  // Added as signed numbers, since a splice may remove more items than it adds. Without a splice
  // the count stays as it was.
  itemCount_ = static_cast<std::size_t>(static_cast<int64_t>(itemCount_) + splice.itemDelta);
}

void KeptDeliveryScan::patch(const document::DocumentNode& document,
                             const std::set<int64_t>& changedLines,
                             const sync::SplicedLines* splice) {
  // The items off the changed lines (and off the lines a splice replaced) are the very objects
  // the kept scan read, on the same lines or moved with them.
  if (splice != nullptr) moveWith(*splice);
  const auto same = [](int64_t line) { return line; };
  const auto entryLine = [](const ItemEntry& entry) { return entry.line; };
  eraseOnLines(media_, changedLines, entryLine);
  eraseOnLines(noteLinks_, changedLines, entryLine);
  eraseOnLines(scan_.bareFindPrefixLines, changedLines, same);
  eraseOnLines(scan_.removedLines, changedLines, same);
  eraseOnLines(findLines_, changedLines, same);
  // What the items on the changed lines and on the new lines give now.
  std::vector<document::ItemPtr> items;
  if (splice != nullptr) {
    for (sync::LocatedItem& located :
         sync::itemsBetween(document, splice->from - 1, splice->newEnd())) {
      // Items on changed lines are left to itemsOnLines below, so none is visited twice.
      if (!changedLines.contains(located.item->range().start.line))
        items.push_back(std::move(located.item));
    }
  }
  for (document::ItemPtr& item : itemsOnLines(document, changedLines))
    items.push_back(std::move(item));
  // The two groups can interleave. If the splice gives items on 4 and 6 and the changed lines give
  // 5 and 9, the merges need 4, 5, 6, 9.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return a->range().start.line < b->range().start.line;
  });
  DeliveryScan fresh{.findPrefix = scan_.findPrefix};
  std::vector<int64_t> freshFindLines;
  for (const document::ItemPtr& item : items) {
    fresh.visit(*item);
    if (item->type() == markup::ItemType::find) freshFindLines.push_back(item->range().start.line);
  }
  mergeByLine(media_, entriesOf(fresh.mediaItems), entryLine);
  mergeByLine(noteLinks_, entriesOf(fresh.noteLinkItems), entryLine);
  mergeByLine(scan_.bareFindPrefixLines, fresh.bareFindPrefixLines, same);
  mergeByLine(scan_.removedLines, fresh.removedLines, same);
  mergeByLine(findLines_, freshFindLines, same);
  // The pointer lists carry no lines to merge by, so they are rebuilt from the merged entries,
  // whose stored flags sort the media items into their lists.
  scan_.mediaItems.clear();
  scan_.topLevelMediaItems.clear();
  scan_.rewritableMediaItems.clear();
  for (const ItemEntry& entry : media_) {
    scan_.mediaItems.push_back(entry.item);
    if (entry.topLevel) scan_.topLevelMediaItems.push_back(entry.item);
    if (entry.rewritable) scan_.rewritableMediaItems.push_back(entry.item);
  }
  scan_.noteLinkItems.clear();
  for (const ItemEntry& entry : noteLinks_) scan_.noteLinkItems.push_back(entry.item);
  scan_.containsFindItem = !findLines_.empty();
}

}  // namespace kestrow::editor
