#include <algorithm>
#include <cassert>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "app/sync/ItemSearch.h"
#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/SyncEngine.h"
#include "app/sync/SyncEngineState.h"
#include "app/sync/SyncProjectionInternal.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/WindowedEditRecord.h"
#include "core/markup/LocalContent.h"

namespace kestrow::sync {

namespace {

// What an item of the edited lines may be for the rows around it to stand: local content, a
// comment or a metadata line, without a footnote sentinel or definition, which reach the footnote
// numbering. A comment is no candidate for any directive, stays out of a removed heading's
// section and is ignored by the note's resolve: it reaches no row but its own. A metadata line
// is ignored by the resolve too, and opens no section; one with words is a candidate for the
// directives, as a task is, so that a directive it draws to itself or away from another item
// changes resolutions, which the outputs tell and whose rows are made afresh.
bool staysLocal(const document::ItemNode& item) {
  const markup::ItemType type = item.type();
  return (markup::isLocalContent(type) || type == markup::ItemType::comment ||
          type == markup::ItemType::metadata) &&
         item.contentSentinels().empty();
}

// A heading among the edited lines leaves the sections of the rows around them as they were when
// it is still there, on its line, read the same: Return or a paste at its end, or the empty line
// after it joined away. One that came, went or changed retitles the rows below the edited lines
// up to the next section (`sectionsRetitled`); the directives that name it change resolutions,
// which the outputs tell. Only a heading of the note's top level without sentinels is let
// through either way.
bool headingMayStay(const document::ItemNode& item) {
  return item.type() == markup::ItemType::heading && !item.isInBlock() &&
         item.contentSentinels().empty();
}

// Whether a row opens a section: the rows after it take their heading from it, not from above.
bool opensSection(const document::ItemNode& item) {
  return (item.type() == markup::ItemType::heading ||
          item.type() == markup::ItemType::horizontalRule) &&
         !item.isInBlock();
}

bool sameHeading(const document::ItemNode& before, const document::ItemNode& now) {
  return headingMayStay(now) && headingMayStay(before) &&
         before.range().start.line == now.range().start.line &&
         before.contentRawText() == now.contentRawText() &&
         before.indentLevel() == now.indentLevel() && before.typeData() == now.typeData() &&
         before.isRemoved() == now.isRemoved() && before.isIgnored() == now.isIgnored();
}

// The top-level node holding `row` (the document's own item, at index `index` of rows that
// follow the document) and the index of the node's first row; the first node when the row is
// not found where its line says.
std::pair<std::size_t, std::size_t> nodeHolding(const document::DocumentNode& document,
                                                const document::ItemNode& row, std::size_t index) {
  const std::vector<document::Node>& children = document.children();
  const int64_t line = row.range().start.line;
  const auto after = std::upper_bound(
      children.begin(), children.end(), line,
      [](int64_t wanted, const document::Node& child) { return wanted < child.startLine(); });
  if (after == children.begin()) return {0, 0};
  const auto node = static_cast<std::size_t>(after - children.begin()) - 1;
  if (children[node].item() == &row) return {node, index};
  const document::BlockNode* block = children[node].block();
  if (block == nullptr) return {0, 0};
  const auto& inner = block->innerItems();
  const auto at = std::lower_bound(inner.begin(), inner.end(), line,
                                   [](const document::ItemPtr& item, int64_t wanted) {
                                     return item->range().start.line < wanted;
                                   });
  const auto position = static_cast<std::size_t>(at - inner.begin());
  if (at == inner.end() || at->get() != &row || position > index) return {0, 0};
  return {node, index - position};
}

// Lets a copy made of `item` read its lines through the anchor of `item`, so that a later edit
// above them moves both; the row that is `item` itself already does. A copy inside a block keeps
// the lines it was made with: its group word reads its line against its frozen group's opening
// line, and the digests take a copy's stored group word from its lines as they were.
void followTree(const document::ItemPtr& row, const document::ItemNode& item) {
  if (row.get() != &item && !item.parentBlockGroupId()) row->followAnchorOf(item);
}

// Whether the copy `row` of `item`, its override kept but for its heading line, moved with its
// item: its item's lines and block group. It then stands for a copy made now, once it names its
// override's heading line: its own moved with its anchor, which a heading above the edit did
// not. The rest of a copy changes only with its item's resolution.
bool copyFollowed(document::ItemNode& row, const document::ItemNode& item,
                  const SyncEngine::ResolverOutput& output) {
  if (!(row.range() == item.range()) || row.parentBlockGroupId() != item.parentBlockGroupId())
    return false;
  std::optional<int64_t> headingLine;
  if (const auto section = output.sectionOverrides.find(item.id());
      section != output.sectionOverrides.end()) {
    headingLine = section->second.line;
  } else if (const auto writeTo = output.writeToResolutions.find(item.id());
             writeTo != output.writeToResolutions.end()) {
    headingLine = writeTo->second.destinationHeadingLine;
  } else {
    return false;
  }
  if (row.cachedSectionHeadingLine() != headingLine) row.setCachedSectionHeadingLine(headingLine);
  return true;
}

// Starts fetching the field of a block a walk over the document reads (its row count): a long
// note's blocks lie all over the heap, and a walk that reads each of them would otherwise wait
// on memory at each one. Only a hint, taken without reading the block.
void fetchBlockHeaders(const document::BlockNode& block) {
  __builtin_prefetch(&block.innerItems());
}

}  // namespace

std::optional<SyncEngine::LineSplice> SyncEngine::lineSplice(const document::DocumentNode& document,
                                                             const ItemList& stored,
                                                             const PendingEdit::LineEdit& edit) {
  const int64_t delta = edit.delta();
  // A window may leave as many lines as it replaced (the first letter on a line a Return opened
  // changes the line's kind, which the tree takes as a window): nothing below it moves, and its
  // rows are spliced as those of any other window.
  if (stored.empty()) return std::nullopt;
  // A row is the document's own, current item: not one the edit replaced, not a copy.
  const auto current = [&](const document::ItemPtr& row) {
    return document.item(row->id()) == row.get();
  };
  // Above the edit nothing moved or changed: the rows before the first edited line stand, and
  // the last of them must still stand for the document's item (else the edit reached above its
  // lines).
  const auto firstEdited = std::lower_bound(
      stored.begin(), stored.end(), edit.fromLine,
      [](const document::ItemPtr& row, int64_t line) { return row->range().start.line < line; });
  const auto first = static_cast<std::size_t>(firstEdited - stored.begin());
  // That row is the item itself, or a copy carrying an override (a task a move placed under
  // another heading). A copy shares its item's content, and an item the edit made afresh or
  // rewrote has a content of its own: a copy sharing the content of the item of its id was made
  // of that item, which the edit left in place.
  const document::ItemNode* above = nullptr;
  if (first > 0) {
    const document::ItemPtr& row = stored[first - 1];
    above = document.item(row->id());
    if (above == nullptr || (above != row.get() && &above->content() != &row->content()))
      return std::nullopt;
  }
  // Below the new lines every node was kept and moved: the first current row there starts the
  // moved rows. Rows before it were replaced (or are copies of items among the new lines).
  const int64_t lastNewLine = edit.fromLine + edit.insertedLines - 1;
  std::size_t last = first;
  while (last < stored.size() &&
         !(current(stored[last]) && stored[last]->range().start.line > lastNewLine)) {
    ++last;
  }
  const int64_t windowStart = first > 0 ? stored[first - 1]->range().start.line + 1 : 0;
  const int64_t movedFrom =
      last < stored.size() ? stored[last]->range().start.line : std::numeric_limits<int64_t>::max();
  // The headings of the edited lines, as they were and as they are.
  std::vector<const document::ItemNode*> headingsBefore;
  for (std::size_t i = first; i < last; ++i) {
    if (staysLocal(*stored[i])) continue;
    if (!headingMayStay(*stored[i])) return std::nullopt;
    headingsBefore.push_back(stored[i].get());
  }
  LineSplice splice{.first = first,
                    .last = last,
                    .inserted = itemsBetween(document, windowStart - 1, movedFrom),
                    .delta = delta,
                    .windowStart = windowStart,
                    .oldMovedFrom = last < stored.size() ? movedFrom - delta : movedFrom};
  std::size_t headingsNow = 0;
  for (const LocatedItem& located : splice.inserted) {
    if (staysLocal(*located.item)) continue;
    if (!headingMayStay(*located.item)) return std::nullopt;
    if (headingsNow >= headingsBefore.size() ||
        !sameHeading(*headingsBefore[headingsNow], *located.item)) {
      splice.sectionsRetitled = true;
    }
    ++headingsNow;
  }
  if (headingsNow != headingsBefore.size()) splice.sectionsRetitled = true;
  if (above != nullptr) {
    const auto [node, row] = nodeHolding(document, *above, first - 1);
    splice.walkNode = node;
    splice.walkRow = row;
  }
#ifndef NDEBUG
  std::size_t rowsAbove = 0;
  for (std::size_t k = 0; k < splice.walkNode; ++k) {
    const document::Node& node = document.children()[k];
    rowsAbove += node.item() != nullptr ? 1 : node.block()->innerItems().size();
  }
  assert(rowsAbove == splice.walkRow && "the walks start at the first row of their node");
#endif
  return splice;
}

std::shared_ptr<SyncEngine::ItemList> SyncEngine::spliceLines(
    const kf::Text& path, const document::DocumentNode& document,
    const std::shared_ptr<ItemList>& stored, bool storedExclusive, LineSplice& splice,
    const ResolverOutput& before, const ResolverOutput& after,
    const std::vector<RowPlace>* priorPlaces) {
  static const document::ItemPtr none;
  if (priorPlaces != nullptr && priorPlaces->size() != stored->size()) priorPlaces = nullptr;
  ItemList inserted;
  inserted.reserve(splice.inserted.size());
  for (const LocatedItem& located : splice.inserted) {
    inserted.push_back(projectItem(located.item, after, none));
    followTree(inserted.back(), *located.item);
  }
  // A result still holding the stored list keeps it as it was. The version before it differs
  // from it by the last splice: the same rows replaced, the moved rows the same objects.
  // No row is rewritten in part: a row made afresh is a new object.
  const auto unmoved = [](document::ItemPtr&, int64_t) {};
  const auto wholeRow = [](document::ItemPtr& row, const document::ItemPtr& now, bool) {
    row = now;
  };
  const std::shared_ptr<ItemList> projected =
      state_->projectionRecycler_.splicedWritable(path, stored, storedExclusive,
                                                  {.first = splice.first,
                                                   .last = splice.last,
                                                   .inserted = inserted.size(),
                                                   .delta = splice.delta},
                                                  std::move(inserted), unmoved, wholeRow, {});

  // Besides the rows whose resolution changed, every row that is or was a copy carrying an
  // override is made afresh where its lines are not those a copy made now would carry: a copy
  // below the edit follows its item only where the tree moved both by their run's anchor.
  // A copy above the edited lines whose override and status stayed still carries its lines.
  // The items whose rows are looked at, with their current lines; `restamp` for those whose
  // status changed only in its directive lines, `copyMayStand` for those looked at only for
  // the lines of their copy (their override kept but for its heading line).
  struct Wanted {
    int64_t line = 0;
    document::NodeID id;
    const document::ItemNode* item = nullptr;
    bool restamp = false;
    bool copyMayStand = false;
    // The item's status, for a row looked at for its status's directive lines alone.
    const resolution::NodeStatus* status = nullptr;
  };
  std::vector<Wanted> wanted;
  wanted.reserve(after.sectionOverrides.size() + after.writeToResolutions.size() + 16);
  // Every status whose lines moved is among the changes, and each is looked up in the tree's
  // index and then read for its line: a long note's items lie all over the heap. The lookups go
  // first, each a step of its own, so that their misses overlap; the items' lines are then read
  // with the items some steps ahead fetched.
  struct Change {
    document::NodeID id;
    projection::ResolutionChange change{};
    const resolution::NodeStatus* status = nullptr;
  };
  std::vector<Change> changes;
  changes.reserve(wanted.capacity());
  projection::forEachResolutionChange(
      before, after,
      [&](document::NodeID id, projection::ResolutionChange change,
          const resolution::NodeStatus* status) {
        changes.push_back({.id = id, .change = change, .status = status});
      });
  std::vector<const document::ItemNode*> changedItems(changes.size());
  for (std::size_t k = 0; k < changes.size(); ++k) changedItems[k] = document.item(changes[k].id);
  constexpr std::size_t fetchAhead = 8;
  for (std::size_t k = 0; k < changes.size(); ++k) {
    if (k + fetchAhead < changes.size() && changedItems[k + fetchAhead] != nullptr)
      __builtin_prefetch(changedItems[k + fetchAhead]);
    // An id no longer in the tree has no row.
    const document::ItemNode* item = changedItems[k];
    if (item == nullptr) continue;
    const auto [id, change, status] = changes[k];
    const int64_t line = item->range().start.line;
    if (change == projection::ResolutionChange::overrideKept && line < splice.windowStart) continue;
    const bool restamp = change == projection::ResolutionChange::statusLines;
    wanted.push_back({.line = line,
                      .id = id,
                      .item = item,
                      .restamp = restamp,
                      .copyMayStand = change == projection::ResolutionChange::overrideKept ||
                                      change == projection::ResolutionChange::overrideLines,
                      .status = restamp ? status : nullptr});
  }
  // Looked at in the order of their lines, so that each search for a row goes on from the last.
  // An item wanted more than once is looked at once, made afresh when any reason says so (one
  // item to a line: the same line is the same item).
  std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
    return a.line != b.line ? a.line < b.line : a.restamp < b.restamp;
  });
  // The first of the visits of one item stands for them all; it is looked at only for its copy's
  // lines when every visit says so.
  std::size_t distinct = 0;
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    if (distinct > 0 && wanted[distinct - 1].id == wanted[k].id) {
      wanted[distinct - 1].copyMayStand =
          wanted[distinct - 1].copyMayStand && wanted[k].copyMayStand;
      continue;
    }
    wanted[distinct++] = wanted[k];
  }
  wanted.resize(distinct);
  // A copy's own line may be stale: rows are ordered by their items' current lines.
  const auto lineOf = [&](const document::ItemPtr& row) {
    const document::ItemNode* item = document.item(row->id());
    return (item != nullptr ? item : row.get())->range().start.line;
  };
  const std::size_t firstMoved = splice.first + splice.inserted.size();
  const auto byPlace = [](const RowPlace& place, int64_t wanted) { return place.line < wanted; };
  // The first stored place in [from, end) not before `line`: the places a step of 1, 2, 4, ...
  // on are tried until one is not before it, then the last step is searched.
  const auto placeFrom = [&](std::size_t from, std::size_t end, int64_t line) {
    const auto places = priorPlaces->begin();
    std::size_t low = from;
    for (std::size_t step = 1;; step *= 2) {
      const std::size_t probe = end - low > step ? low + step : end;
      if (probe == end || !byPlace((*priorPlaces)[probe], line)) {
        return static_cast<std::size_t>(
            std::lower_bound(places + static_cast<std::ptrdiff_t>(low),
                             places + static_cast<std::ptrdiff_t>(probe), line, byPlace) -
            places);
      }
      low = probe + 1;
    }
  };
  // Where the last search above and below the new rows ended: the lines come in order.
  std::size_t aboveAt = 0;
  std::size_t belowAt = splice.last;
  // The row of the item now on `line`: found among the stored places above and below the new
  // rows (a moved row's place holds its line before the move), else among the new rows.
  const auto rowAt = [&](int64_t line) -> std::size_t {
    if (priorPlaces == nullptr) {
      return static_cast<std::size_t>(
          std::lower_bound(
              projected->begin(), projected->end(), line,
              [&](const document::ItemPtr& row, int64_t wanted) { return lineOf(row) < wanted; }) -
          projected->begin());
    }
    if (splice.first > 0 && line <= (*priorPlaces)[splice.first - 1].line) {
      aboveAt = placeFrom(aboveAt, splice.first, line);
      return aboveAt;
    }
    if (splice.last < priorPlaces->size() &&
        line - splice.delta >= (*priorPlaces)[splice.last].line) {
      belowAt = placeFrom(belowAt, priorPlaces->size(), line - splice.delta);
      return belowAt - splice.last + firstMoved;
    }
    std::size_t at = splice.first;
    while (at < firstMoved && lineOf((*projected)[at]) < line) ++at;
    return at;
  };
  const auto statusChanged = [&](document::NodeID id) {
    const auto old = before.statuses.find(id);
    const auto now = after.statuses.find(id);
    const bool hadOld = old != before.statuses.end();
    if (hadOld != (now != after.statuses.end())) return true;
    return hadOld && !(old->second == now->second);
  };
  // The row of the item `id` made afresh; false when it cannot be placed.
  const auto makeAfresh = [&](document::NodeID id, const document::ItemNode& item,
                              ItemList::iterator found) {
    // A row that is the item itself needs no search of the tree for its shared object.
    document::ItemPtr source =
        found->get() == &item ? *found : locateItem(document, item.range().start.line).item;
    if (source == nullptr || source->id() != id) return false;
    const document::ItemPtr old = *found;
    const auto index = static_cast<std::size_t>(found - projected->begin());
    // A copy below the edit that moved with its item reads as a copy made now, yet may carry
    // what its item's status gave it before (the line of the directive that completed it, which
    // its render subhash does not read): it is made afresh, as one that kept its lines would be,
    // and is not offered for reuse.
    const bool movedCopy = index >= firstMoved && old.get() != &item;
    *found = projectItem(source, after, movedCopy ? none : old);
    if (*found != old) followTree(*found, *source);
    splice.changed.push_back(index);
    // A copy is written after it was made in its lines only (the digests take its stored lines
    // from the stored places), so its stored subhashes are still its own; a row outside the
    // window has them at its index. A copy that only moved (the common case below the edit)
    // keeps them, with its group word exchanged (and its lines word, where the digests find it
    // changed).
    const bool outsideWindow = index < splice.first || index >= firstMoved;
    if (outsideWindow && *found != old && old.get() != &item && sameButPlace(*old, **found)) {
      splice.placeMoved.push_back(
          {.row = index, .shift = groupPlaceWord(**found) - groupPlaceWord(*old)});
    }
    if (statusChanged(id)) splice.rederived.push_back(index);
    return true;
  };
  // The rows are all found first (a row made afresh below keeps its item, and so its line: the
  // searches find what they would find between the steps), then read with the rows some steps
  // ahead fetched: the rows of the changed items lie all over the projection.
  std::vector<std::size_t> rowsWanted(wanted.size());
  for (std::size_t k = 0; k < wanted.size(); ++k) rowsWanted[k] = rowAt(wanted[k].line);
  const std::size_t rows = projected->size();
  splice.resolvedLines.clear();
  splice.resolvedLines.reserve(wanted.size());
  splice.restampedLines.clear();
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    if (k + fetchAhead < wanted.size() && rowsWanted[k + fetchAhead] < rows)
      __builtin_prefetch(projected->data() + rowsWanted[k + fetchAhead]);
    const Wanted& row = wanted[k];
    const auto found = projected->begin() + static_cast<std::ptrdiff_t>(rowsWanted[k]);
    // A row that is the item is the item's row; only a copy is read for its id (a long note's
    // rows lie all over the heap).
    if (found == projected->end() || (found->get() != row.item && (*found)->id() != row.id))
      return nullptr;
    // A status naming a directive that moved with the lines leaves a row that is its item as
    // it was; a copy carries the lines of the item it was made from and is made afresh.
    if (row.restamp && found->get() == row.item) {
      splice.restamped.push_back(static_cast<std::size_t>(found - projected->begin()));
      splice.restampedLines.push_back({.removedByLine = row.status->removedByLine,
                                       .completedByLine = row.status->completedByLine});
      splice.resolvedLines.push_back(row.line);
    } else if (row.copyMayStand &&
               found >= projected->begin() + static_cast<std::ptrdiff_t>(firstMoved) &&
               found->get() != row.item && copyFollowed(**found, *row.item, after)) {
      // A moved copy that reads the lines a copy made now would carry is that copy.
      ++counters_.copiesFollowed;
      continue;
    } else if (!makeAfresh(row.id, *row.item, found)) {
      return nullptr;
    } else {
      splice.resolvedLines.push_back(row.line);
    }
  }
  if (splice.sectionsRetitled && !retitleMovedRows(document, *projected, splice, after))
    return nullptr;
  std::sort(splice.changed.begin(), splice.changed.end());
  std::sort(
      splice.placeMoved.begin(), splice.placeMoved.end(),
      [](const LineSplice::PlaceMove& a, const LineSplice::PlaceMove& b) { return a.row < b.row; });
  splice.changed.erase(std::unique(splice.changed.begin(), splice.changed.end()),
                       splice.changed.end());
  state_->projectionRecycler_.alsoChanged(projected, splice.changed);
  state_->projectionRecycler_.alsoChanged(projected, splice.retitled);
  splice.placedFromStored = priorPlaces != nullptr;
  BlockRows blocks;
  if (std::optional<BlockRows> known = state_->blockRows_.take(path)) blocks = std::move(*known);
  placeMovedRows(document, *projected, splice, blocks);
  state_->blockRows_.insert(std::move(blocks), path);
#ifndef NDEBUG
  {
    const ItemList items = flattenedItems(document);
    assert(items.size() == projected->size() && "a spliced projection has a row per item");
    for (std::size_t i = 0; i < items.size(); ++i)
      assert(items[i]->id() == (*projected)[i]->id() && "spliced rows follow the document");
  }
#endif
  return projected;
}

bool SyncEngine::retitleMovedRows(const document::DocumentNode& document, ItemList& projected,
                                  LineSplice& splice, const ResolverOutput& output) {
  static const document::ItemPtr none;
  const std::size_t firstMoved = splice.first + splice.inserted.size();
  splice.retitled.clear();
  bool copiesMade = false;
  for (std::size_t index = firstMoved; index < projected.size(); ++index) {
    document::ItemPtr& row = projected[index];
    const document::ItemNode* item = document.item(row->id());
    if (item == nullptr) return false;
    if (opensSection(*item)) break;
    // A row that is its item took its new heading in the tree. A copy took its item's heading
    // when it was made, where its override names none: it is made afresh from the item.
    if (row.get() != item) {
      document::ItemPtr source = locateItem(document, item->range().start.line).item;
      if (source == nullptr || source->id() != row->id()) return false;
      row = projectItem(source, output, none);
      followTree(row, *source);
      copiesMade = true;
    }
    splice.retitled.push_back(index);
  }
  // A copy made again is hashed afresh, not moved from its stored hashes.
  if (copiesMade) {
    const std::size_t end = firstMoved + splice.retitled.size();
    std::erase_if(splice.placeMoved, [&](const LineSplice::PlaceMove& move) {
      return move.row >= firstMoved && move.row < end;
    });
  }
  return true;
}

SyncEngine::RowPlace SyncEngine::placeOf(const document::ItemNode& row) {
  const std::optional<int64_t>& heading = row.cachedSectionHeadingLine();
  return RowPlace{.line = static_cast<int32_t>(row.range().start.line),
                  .headingLine = heading ? static_cast<int32_t>(*heading) : RowPlace::noHeading};
}

bool SyncEngine::placesFit(const ItemList& projected) {
  return projected.empty() ||
         projected.back()->range().start.line <= std::numeric_limits<int32_t>::max();
}

void SyncEngine::placeMovedRows(const document::DocumentNode& document, const ItemList& projected,
                                LineSplice& splice, BlockRows& blocks) {
  const std::size_t firstMoved = splice.first + splice.inserted.size();
  const std::size_t end = projected.size();
  splice.movedAfresh.clear();
  splice.movedGroups.clear();
  splice.blocksCarried = false;
  constexpr int64_t none = std::numeric_limits<int64_t>::max();
  const int64_t movedFrom = splice.oldMovedFrom == none ? none : splice.oldMovedFrom + splice.delta;
  // A moved row's subhashes read its place only relative to the row before it and, inside a
  // block, its block's opening line relative to its own: the walk reads the blocks only.
  const std::vector<document::Node>& children = document.children();
  const std::size_t nodes = children.size();
  const std::size_t walkFrom = std::min(splice.walkNode, nodes);
  // The first line of the last node, which moves with every block below an edit.
  const int64_t lastStart = nodes > 0 ? children.back().startLine() : 0;
  // The block `known` tells of (its lines to the last node's) whose rows start at `blockRow`.
  const auto place = [&](std::size_t blockRow, std::size_t count, const BlockRows::Block& known) {
    if (blockRow + count <= firstMoved) return;
    const std::size_t blockEnd = std::min(blockRow + count, end);
    const int64_t openLine = lastStart - known.linesToLast;
    // A block that moved whole is named after its new opening line. One below the first moved
    // row opens below that row's line, among the moved lines; the one holding the first moved
    // row may open among the edited lines.
    if (blockRow > firstMoved || (blockRow == firstMoved && openLine >= movedFrom)) {
      splice.movedGroups.push_back({.begin = blockRow,
                                    .end = blockEnd,
                                    .block = known.block,
                                    .id = known.id,
                                    .type = known.type,
                                    .groupFollowsOpening = known.groupFollowsOpening,
                                    .openLine = openLine});
      return;
    }
    for (std::size_t at = std::max(blockRow, firstMoved); at < blockEnd; ++at)
      splice.movedAfresh.push_back(at);
  };
  // How many of the known blocks (the last first) lie from the node `node` on, which the walk
  // reached on `row`; none when they do not line up with the tree. The tree vouches for those
  // nodes: the first and the last block are checked, which catches a list that does not line up.
  const auto knownBelow = [&](std::size_t node, std::size_t row) -> std::optional<std::size_t> {
    const std::size_t nodesToEnd = nodes - node;
    const auto below = std::partition_point(
        blocks.blocks.begin(), blocks.blocks.end(),
        [&](const BlockRows::Block& block) { return block.nodesToEnd <= nodesToEnd; });
    const auto count = static_cast<std::size_t>(below - blocks.blocks.begin());
    // The nodes between two blocks are items of a row each.
    const std::size_t rowsToEnd =
        count > 0 ? below[-1].rowsToEnd + (nodesToEnd - below[-1].nodesToEnd) : nodesToEnd;
    if (row + rowsToEnd != end) return std::nullopt;
    const auto stands = [&](const BlockRows::Block& block) {
      return children[nodes - block.nodesToEnd].block() == block.block;
    };
    if (count > 0 && (!stands(below[-1]) || !stands(blocks.blocks.front()))) return std::nullopt;
    return count;
  };
  const std::size_t knownFrom = knownBlocksFrom(document, splice.delta, blocks, walkFrom);
  // Blocks are fetched this many nodes ahead of the walk, which steps over an item in a few
  // instructions; the group text of a block reached is fetched for the processed items.
  constexpr std::size_t fetchAhead = 64;
  const std::size_t fetchEnd = std::min(knownFrom, nodes);
  for (std::size_t k = walkFrom; k < std::min(walkFrom + fetchAhead, fetchEnd); ++k) {
    if (const document::BlockNode* block = children[k].block()) fetchBlockHeaders(*block);
  }
  // The blocks the walk reads, in order.
  std::vector<BlockRows::Block> walked;
  std::size_t kept = 0;
  std::size_t row = splice.walkRow;
  std::size_t k = walkFrom;
  for (; k < nodes && row < end; ++k) {
    if (k == knownFrom) {
      if (const std::optional<std::size_t> below = knownBelow(k, row)) {
        kept = *below;
        splice.movedGroups.reserve(splice.movedGroups.size() + kept);
        for (std::size_t at = kept; at-- > 0;) {
          const BlockRows::Block& block = blocks.blocks[at];
          // The items after the block up to the next block, or to the end.
          const std::size_t itemsAfter =
              at > 0 ? block.nodesToEnd - 1 - blocks.blocks[at - 1].nodesToEnd
                     : block.nodesToEnd - std::size_t{1};
          const std::size_t rowsAfter =
              (at > 0 ? blocks.blocks[at - 1].rowsToEnd : std::size_t{0}) + itemsAfter;
          place(end - block.rowsToEnd, block.rowsToEnd - rowsAfter, block);
        }
        splice.blocksCarried = true;
        k = nodes;
        row = end;
        break;
      }
    }
    if (k + fetchAhead < fetchEnd) {
      if (const document::BlockNode* later = children[k + fetchAhead].block())
        fetchBlockHeaders(*later);
    }
    const document::BlockNode* block = children[k].block();
    if (block == nullptr) {
      ++row;
      continue;
    }
    __builtin_prefetch(block->groupId().data());
    const std::size_t count = block->innerItems().size();
    walked.push_back({.nodesToEnd = static_cast<uint32_t>(nodes - k),
                      .rowsToEnd = static_cast<uint32_t>(end - row),
                      .block = block,
                      .id = block->id(),
                      .type = block->type(),
                      .groupFollowsOpening = block->groupFollowsOpening(),
                      .linesToLast = lastStart - block->openDelimiter().line});
    place(row, count, walked.back());
    row += count;
  }
  // Rows the walk did not reach (the document has fewer) are hashed afresh.
  for (std::size_t at = std::max(row, firstMoved); at < end; ++at) splice.movedAfresh.push_back(at);
  // The blocks below the walked ones stay where they are in the list, the last first.
  blocks.blocks.resize(kept);
  blocks.blocks.insert(blocks.blocks.end(), walked.rbegin(), walked.rend());
  blocks.fromNode = walkFrom;
  blocks.nodes = nodes;
  blocks.rows = end;
  // Blocks are known only when the walk went over every node and row (and their counts fit).
  const bool counted =
      nodes <= std::numeric_limits<uint32_t>::max() && end <= std::numeric_limits<uint32_t>::max();
  blocks.revision =
      k == nodes && row == end && counted ? std::optional(document.revision()) : std::nullopt;
#ifndef NDEBUG
  if (splice.blocksCarried) {
    LineSplice fresh = splice;
    BlockRows unknown;
    placeMovedRows(document, projected, fresh, unknown);
    assert(fresh.movedGroups == splice.movedGroups && fresh.movedAfresh == splice.movedAfresh &&
           unknown == blocks && "the known blocks below an edit are those a walk finds");
  }
#endif
}

std::size_t SyncEngine::knownBlocksFrom(const document::DocumentNode& document, int64_t delta,
                                        const BlockRows& blocks, std::size_t walkFrom) {
  const std::size_t nodes = document.children().size();
  const document::WindowedEditRecord* record = document.lastWindowedEdit();
  if (!blocks.revision || record == nullptr || record->revisionBefore != *blocks.revision ||
      record->lineShift != delta) {
    return nodes;
  }
  const std::size_t node = record->firstChildBelow;
  // The node's index among the known tree's nodes: as many nodes follow it there as here.
  if (node < walkFrom || node >= nodes || node + blocks.nodes < nodes) return nodes;
  const std::size_t oldNode = node + blocks.nodes - nodes;
  if (oldNode < blocks.fromNode || oldNode >= blocks.nodes) return nodes;
  return node;
}

std::shared_ptr<SyncEngine::ItemList> SyncEngine::spliceProjection(
    const kf::Text& path, const document::DocumentNode& document, const ResolverOutput& output,
    const std::shared_ptr<ItemList>& stored, bool storedExclusive,
    const std::set<int64_t>& touchedLines) {
  // A reused resolution leaves every override as it was, and only the touched items changed:
  // every other row of the stored projection still stands. A row is made from its item, the
  // item's overrides and the row before it alone, never from the section it lies in: a touched
  // heading, whose text the items below it share in the tree, leaves their rows as they were
  // (a row that is its item is that same object; a copy carrying an override takes its heading
  // from the override).
  std::vector<std::pair<std::size_t, document::ItemPtr>> replaced;
  for (const int64_t line : touchedLines) {
    const auto index = itemIndexStartingAt(*stored, line);
    const document::ItemPtr source = locateItem(document, line).item;
    if (!index || source == nullptr || source->id() != (*stored)[*index]->id()) return nullptr;
    document::ItemPtr item = projectItem(source, output, (*stored)[*index]);
    if (item != (*stored)[*index]) replaced.emplace_back(*index, std::move(item));
  }
  if (replaced.empty()) return stored;
  // A result still holding the stored list keeps it as it was.
  std::vector<std::size_t> indices;
  indices.reserve(replaced.size());
  for (const auto& [index, item] : replaced) indices.push_back(index);
  const std::shared_ptr<ItemList> spliced =
      state_->projectionRecycler_.writable(path, stored, storedExclusive, indices);
  for (auto& [index, item] : replaced) (*spliced)[index] = std::move(item);
  return spliced;
}

}  // namespace kestrow::sync
