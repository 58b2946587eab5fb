#include <algorithm>
#include <cassert>
#include <iterator>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "app/sync/ItemSearch.h"
#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/SyncEngine.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/markup/BlockParser.h"
#include "core/resolution/tree/NoteLinkResolutionPass.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/MainThread.h"
#include "platform/base/PerfRecorder.h"

namespace kestrow::sync {

namespace {

// Replaces the elements [first, last) of `list` with `replacement`, moving the elements after
// them once (an erase followed by an insert would move them twice).
template <class T>
void replaceRange(std::vector<T>& list, std::size_t first, std::size_t last,
                  std::vector<T>&& replacement) {
  const std::size_t common = std::min(last - first, replacement.size());
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(first);
  std::move(replacement.begin(), replacement.begin() + static_cast<std::ptrdiff_t>(common), at);
  if (replacement.size() > common) {
    list.insert(at + static_cast<std::ptrdiff_t>(common),
                std::make_move_iterator(replacement.begin() + static_cast<std::ptrdiff_t>(common)),
                std::make_move_iterator(replacement.end()));
  } else {
    list.erase(at + static_cast<std::ptrdiff_t>(common),
               list.begin() + static_cast<std::ptrdiff_t>(last));
  }
}

std::vector<NoteRenderEditEvent> toEditEvents(
    const std::vector<resolution::ResolverEditEvent>& events) {
  kf::assertMain();
  std::vector<NoteRenderEditEvent> converted;
  converted.reserve(events.size());
  for (const auto& event : events) {
    converted.push_back(
        NoteRenderEditEvent{.triggerLine = event.triggerLine, .primaryLine = event.primaryLine});
  }
  return converted;
}

// The processed item of `item`, with the block fields of `block` when it lies in one.
markup::ProcessedItem processedItemIn(const document::ItemNode& item,
                                      const document::BlockNode* block) {
  markup::ProcessedItem processed{
      .type = item.type(),
      .content = item.content().rawText,
      .lineNumber = item.range().start.line,
      .completionTarget = item.completionTarget(),
      .directiveScope = item.directiveScope(),
      .isEscaped = item.isEscaped(),
      .moveDestination = item.destinationText(),
      .scopeLocation = item.scopeLocationText(),
      .indentLevel = item.indentLevel(),
      .calloutId = item.calloutId(),
      .inlineSentinels = item.contentSentinels(),
      .foldedWords = item.cachedFuzzyWords(),
      .removedByLine = item.removedByLine(),
      .completedByLine = item.completedByLine(),
  };
  if (block != nullptr) {
    processed.isBlock = true;
    processed.blockGroupId = block->groupId();
    processed.blockName = block->name();
    processed.languageHint = block->languageHint();
  }
  return processed;
}

}  // namespace

SyncEngine::ItemList SyncEngine::flattenedItems(const document::DocumentNode& document) {
  ItemList items;
  for (const document::Node& node : document.children()) {
    if (const auto* item = node.itemPointer()) {
      items.push_back(*item);
    } else if (const document::BlockNode* block = node.block()) {
      items.insert(items.end(), block->innerItems().begin(), block->innerItems().end());
    }
  }
  return items;
}

SyncResult SyncEngine::project(const std::shared_ptr<document::DocumentNode>& document,
                               const kf::Text& path, ProjectInput input) {
  kf::assertMain();
  // Before the record replaces them: the output and the document the stored rows were made for.
  std::shared_ptr<const ResolverOutput> priorOutput;
  bool storedForThisDocument = false;
  if (input.lineEdit) {
    if (const auto* entry = lastResolverOutput_.peek(path)) priorOutput = *entry;
    if (const auto* resolved = lastResolvedDoc_.peek(path))
      storedForThisDocument = resolved->lock() == document;
  }
  recordResolve(document, path, input);
  const LinkPhase links = resolveNoteLinks(*document, path, input);

  const ResolverOutput& output = *input.resolverOutput;
  const auto* storedEntry = lastProjectedNodes_.peek(path);
  // Decided before any local copy of the pointer: whether a result still holds the list.
  const bool storedExclusive = storedEntry != nullptr && storedEntry->use_count() == 1;
  const std::shared_ptr<ItemList> stored = storedEntry != nullptr ? *storedEntry : nullptr;
  std::shared_ptr<ItemList> projected;
  std::optional<std::vector<ChangedRow>> changedRows;
  if (input.incrementalResolve && stored != nullptr) {
    changedRows = incrementalRows(*document, *stored, input);
  }
  std::optional<LineSplice> splice;
  if (input.lineEdit && priorOutput != nullptr && storedForThisDocument && stored != nullptr &&
      !input.incrementalResolve && !input.resolutionReused && input.touched.touchedLines.empty() &&
      !input.touched.fellBackToFullRebuild) {
    splice = lineSplice(*document, *stored, *input.lineEdit);
    if (splice) {
      projected = spliceLines(*document, stored, storedExclusive, *splice, *priorOutput, output,
                              perNodePlace_.peek(path));
      if (projected == nullptr) splice.reset();
    }
  }
  if (splice) {
    ++counters_.lineSpliced;
    if (splice->placedFromStored) ++counters_.placesMoved;
    counters_.rowsRestamped += std::ssize(splice->restamped);
  } else if (changedRows) {
    // Every other row still stands: its item and its overrides are what they were.
    ++counters_.incrementalRowsSpliced;
    static const std::shared_ptr<document::ItemNode> none;
    std::vector<std::pair<std::size_t, std::shared_ptr<document::ItemNode>>> replaced;
    for (const ChangedRow& row : *changedRows) {
      std::shared_ptr<document::ItemNode> item = projectItem(row.located.item, output, none);
      if (item != (*stored)[row.index]) replaced.emplace_back(row.index, std::move(item));
    }
    // A result still holding the stored list keeps it as it was.
    if (replaced.empty()) {
      projected = stored;
    } else {
      std::vector<std::size_t> indices;
      indices.reserve(replaced.size());
      for (const auto& [index, item] : replaced) indices.push_back(index);
      projected = projectionRecycler_.writable(path, stored, storedExclusive, indices);
    }
    for (auto& [index, item] : replaced) (*projected)[index] = std::move(item);
  } else if (input.resolutionReused && stored != nullptr) {
    if (output.writeToResolutions.empty() && output.sectionOverrides.empty()) {
      // Nothing overridden and the resolution unchanged: the items are the document's own
      // objects, edited in place, so the stored list is this sync's projection.
      ++counters_.tailReused;
      projected = stored;
    } else {
      projectionRecycler_.forget();
      projected =
          spliceProjection(*document, output, stored, storedExclusive, input.touched.touchedLines);
      if (projected != nullptr) ++counters_.projectionSpliced;
    }
  }
  recordFingerprint(*document, path, input, splice ? &*splice : nullptr);
  if (splice || projected == nullptr) projectionRecycler_.forget();
  if (projected == nullptr) {
    const ItemList* pool = input.resolutionReused ? stored.get() : nullptr;
    projected = std::make_shared<ItemList>(kf::timePhase(
        input.recorder, "Project", [&] { return projectNodes(*document, output, pool); }));
  }
  lastProjectedNodes_.insert(projected, path);

  std::vector<search::FootnotePair> pairs;
  std::optional<std::vector<search::FootnotePair>> shifted;
  if (splice) {
    shifted =
        footnotes_.shiftedPairs(path, splice->windowStart, splice->oldMovedFrom, splice->delta);
  }
  if (shifted) {
    pairs = std::move(*shifted);
  } else if (changedRows) {
    // No line moved, and only these rows can have changed.
    std::set<int64_t> changedLines;
    for (const ChangedRow& row : *changedRows)
      changedLines.insert((*projected)[row.index]->range().start.line);
    pairs = footnotes_.pairs(path, *projected, changedLines, true, input.recorder);
  } else {
    pairs = footnotes_.pairs(path, *projected, input.touched.touchedLines, input.resolutionReused,
                             input.recorder);
  }
  const std::vector<ChangedRow>* rows = changedRows ? &*changedRows : nullptr;
  const LineSplice* spliced = splice ? &*splice : nullptr;
  const Digests digests = recordDigests(path, *projected, input, links, rows, spliced);

  SyncResult result{
      .completionResults = output.completionResults,
      .actionLineStates = output.actionLineStates,
      .clauseAsPayloadLines = output.clauseAsPayloadLines,
      .moveMatches = output.moveMatches,
      .nodes = SharedList<std::shared_ptr<document::ItemNode>>(
          std::shared_ptr<const ItemList>(projected)),
      .nodesChanged = digests.nodesChanged,
      .processedItems = {},
      .editEvents = toEditEvents(output.editEvents),
      .footnotePairs = std::move(pairs),
      .document = document,
      .nodesHash = digests.nodesHash,
      .renderStructureFold = digests.renderStructureFold,
      .touched = input.touched,
      .noteLinkStateUnchanged = links.noteLinkStateUnchanged,
  };
  result.processedItems = processedItemsPhase(path, *document, *projected, input, rows, spliced);
  return result;
}

std::optional<std::vector<SyncEngine::ChangedRow>> SyncEngine::incrementalRows(
    const document::DocumentNode& document, const ItemList& stored, const ProjectInput& input) {
  // The stored projection lines up with the document only while no line moved; the resolver's
  // changes are known only against the stored output, and its writes only when it names them
  // or stayed inside a segment.
  if (!input.applyScope || (!input.resolverWrote && !input.segment) ||
      input.touched.fellBackToFullRebuild || input.touched.lineStructureChanged || stored.empty())
    return std::nullopt;
  std::vector<ChangedRow> rows;
  const auto addRow = [&](std::size_t index, const document::NodeID& id) {
    LocatedItem located = locateItem(document, stored[index]->range().start.line);
    if (located.item == nullptr || located.item->id() != id) return false;
    rows.push_back(ChangedRow{.index = index, .located = std::move(located)});
    return true;
  };
  for (const int64_t line : input.touched.touchedLines) {
    const auto index = itemIndexStartingAt(stored, line);
    if (!index || !addRow(*index, stored[*index]->id())) return std::nullopt;
    // A heading's text reaches the section of every row below it.
    if (stored[*index]->type() == markup::ItemType::heading ||
        rows.back().located.item->type() == markup::ItemType::heading)
      return std::nullopt;
  }
  const auto addRowsOf = [&](const NodeIDSet& ids) {
    for (const document::NodeID id : ids) {
      // An id no longer in the tree has no row.
      const document::ItemNode* item = document.item(id);
      if (item == nullptr) continue;
      const auto index = itemIndexStartingAt(stored, item->range().start.line);
      if (!index || stored[*index]->id() != id || !addRow(*index, id)) return false;
    }
    return true;
  };
  if (!addRowsOf(*input.applyScope)) return std::nullopt;
  if (input.resolverWrote) {
    if (!addRowsOf(*input.resolverWrote)) return std::nullopt;
  } else {
    const auto [begin, end] =
        segmentNodeRange(input.segment->lowerBarrier, input.segment->upperRule, stored);
    for (std::size_t i = begin; i < end; ++i) {
      if (!addRow(i, stored[i]->id())) return std::nullopt;
    }
  }
  std::sort(rows.begin(), rows.end(),
            [](const ChangedRow& a, const ChangedRow& b) { return a.index < b.index; });
  rows.erase(
      std::unique(rows.begin(), rows.end(),
                  [](const ChangedRow& a, const ChangedRow& b) { return a.index == b.index; }),
      rows.end());
  return rows;
}

namespace {

// What an item of the edited lines may be for the rows around it to stand: running text, tasks
// and block content. Directives, headings and rules reach other items' resolution, sections or
// segments, and a sentinel or definition the footnote numbering.
bool staysLocal(const document::ItemNode& item) {
  using markup::ItemType;
  switch (item.type()) {
    case ItemType::plainText:
    case ItemType::task:
    case ItemType::bullet:
    case ItemType::numbered:
    case ItemType::quotation:
    case ItemType::code:
    case ItemType::highlight:
    case ItemType::media:
    case ItemType::math:
    case ItemType::timer:
    case ItemType::table:
    case ItemType::callout:
    case ItemType::escape:
      return item.contentSentinels().empty();
    default:
      return false;
  }
}

// The document's items starting strictly between the two lines, in order, with their blocks.
std::vector<LocatedItem> itemsBetween(const document::DocumentNode& document, int64_t after,
                                      int64_t before) {
  std::vector<LocatedItem> items;
  const std::vector<document::Node>& children = document.children();
  // The node holding the line after `after` may start above it (a block edited inside).
  auto node = std::upper_bound(
      children.begin(), children.end(), after,
      [](int64_t wanted, const document::Node& child) { return wanted < child.startLine(); });
  if (node != children.begin()) --node;
  for (; node != children.end() && node->startLine() < before; ++node) {
    if (const auto* item = node->itemPointer()) {
      const int64_t line = (*item)->range().start.line;
      if (line > after && line < before) items.push_back(LocatedItem{.item = *item});
    } else if (const document::BlockNode* block = node->block()) {
      const auto& inner = block->innerItems();
      auto at = std::upper_bound(inner.begin(), inner.end(), after,
                                 [](int64_t wanted, const std::shared_ptr<document::ItemNode>& i) {
                                   return wanted < i->range().start.line;
                                 });
      for (; at != inner.end() && (*at)->range().start.line < before; ++at)
        items.push_back(LocatedItem{.item = *at, .block = block});
    }
  }
  return items;
}

}  // namespace

std::optional<SyncEngine::LineSplice> SyncEngine::lineSplice(const document::DocumentNode& document,
                                                             const ItemList& stored,
                                                             const PendingEdit::LineEdit& edit) {
  const int64_t delta = edit.delta();
  if (delta == 0 || stored.empty()) return std::nullopt;
  // A row is the document's own, current item: not one the edit replaced, not a copy.
  const auto current = [&](const std::shared_ptr<document::ItemNode>& row) {
    return document.item(row->id()) == row.get();
  };
  // Above the edit nothing moved or changed: the rows before the first edited line stand, and
  // the last of them must still be the document's (else the edit reached above its lines).
  const auto firstEdited =
      std::lower_bound(stored.begin(), stored.end(), edit.fromLine,
                       [](const std::shared_ptr<document::ItemNode>& row, int64_t line) {
                         return row->range().start.line < line;
                       });
  const auto first = static_cast<std::size_t>(firstEdited - stored.begin());
  if (first > 0 && !current(stored[first - 1])) return std::nullopt;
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
  for (std::size_t i = first; i < last; ++i) {
    if (!staysLocal(*stored[i])) return std::nullopt;
  }
  LineSplice splice{.first = first,
                    .last = last,
                    .inserted = itemsBetween(document, windowStart - 1, movedFrom),
                    .delta = delta,
                    .windowStart = windowStart,
                    .oldMovedFrom = last < stored.size() ? movedFrom - delta : movedFrom};
  for (const LocatedItem& located : splice.inserted) {
    if (!staysLocal(*located.item)) return std::nullopt;
  }
  return splice;
}

std::shared_ptr<SyncEngine::ItemList> SyncEngine::spliceLines(
    const document::DocumentNode& document, const std::shared_ptr<ItemList>& stored,
    bool storedExclusive, LineSplice& splice, const ResolverOutput& before,
    const ResolverOutput& after, const std::vector<RowPlace>* priorPlaces) {
  static const std::shared_ptr<document::ItemNode> none;
  if (priorPlaces != nullptr && priorPlaces->size() != stored->size()) priorPlaces = nullptr;
  ItemList inserted;
  inserted.reserve(splice.inserted.size());
  for (const LocatedItem& located : splice.inserted)
    inserted.push_back(projectItem(located.item, after, none));
  // A result still holding the stored list keeps it as it was.
  const std::shared_ptr<ItemList> projected =
      storedExclusive ? stored : std::make_shared<ItemList>(*stored);
  replaceRange(*projected, splice.first, splice.last, std::move(inserted));

  // Besides the rows whose resolution changed, every row that is or was a copy carrying an
  // override is made afresh: a copy below the edit still holds its old lines.
  // A copy above the edited lines whose override and status stayed still carries its lines.
  std::vector<document::NodeID> linesOnly;
  NodeIDSet ids = changedResolutionIDs(before, after, linesOnly);
  const auto addMovedCopy = [&](document::NodeID id) {
    if (ids.contains(id)) return;
    const document::ItemNode* item = document.item(id);
    if (item != nullptr && item->range().start.line < splice.windowStart) return;
    ids.insert(id);
  };
  for (const ResolverOutput* output : {&before, &after}) {
    for (const auto& entry : output->sectionOverrides) addMovedCopy(entry.first);
    for (const auto& entry : output->writeToResolutions) addMovedCopy(entry.first);
  }
  // A copy's own line may be stale: rows are ordered by their items' current lines.
  const auto lineOf = [&](const std::shared_ptr<document::ItemNode>& row) {
    const document::ItemNode* item = document.item(row->id());
    return (item != nullptr ? item : row.get())->range().start.line;
  };
  const std::size_t firstMoved = splice.first + splice.inserted.size();
  const auto byPlace = [](const RowPlace& place, int64_t wanted) { return place.line < wanted; };
  // The row of the item now on `line`: found among the stored places above and below the new
  // rows (a moved row's place holds its line before the move), else among the new rows.
  const auto rowAt = [&](int64_t line) -> std::size_t {
    if (priorPlaces == nullptr) {
      return static_cast<std::size_t>(
          std::lower_bound(projected->begin(), projected->end(), line,
                           [&](const std::shared_ptr<document::ItemNode>& row, int64_t wanted) {
                             return lineOf(row) < wanted;
                           }) -
          projected->begin());
    }
    const auto places = priorPlaces->begin();
    if (splice.first > 0 && line <= (*priorPlaces)[splice.first - 1].line) {
      return static_cast<std::size_t>(
          std::lower_bound(places, places + static_cast<std::ptrdiff_t>(splice.first), line,
                           byPlace) -
          places);
    }
    if (splice.last < priorPlaces->size() &&
        line - splice.delta >= (*priorPlaces)[splice.last].line) {
      const auto at = std::lower_bound(places + static_cast<std::ptrdiff_t>(splice.last),
                                       priorPlaces->end(), line - splice.delta, byPlace);
      return static_cast<std::size_t>(at - places) - splice.last + firstMoved;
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
    std::shared_ptr<document::ItemNode> source =
        found->get() == &item ? *found : locateItem(document, item.range().start.line).item;
    if (source == nullptr || source->id() != id) return false;
    *found = projectItem(source, after, *found);
    const auto index = static_cast<std::size_t>(found - projected->begin());
    splice.changed.push_back(index);
    if (statusChanged(id)) splice.rederived.push_back(index);
    return true;
  };
  for (const document::NodeID id : ids) {
    const document::ItemNode* item = document.item(id);
    if (item == nullptr) continue;
    const auto found =
        projected->begin() + static_cast<std::ptrdiff_t>(rowAt(item->range().start.line));
    if (found == projected->end() || (*found)->id() != id || !makeAfresh(id, *item, found))
      return nullptr;
  }
  // A status naming a directive that moved with the lines leaves a row that is its item as it
  // was; a copy carries the lines of the item it was made from and is made afresh.
  for (const document::NodeID id : linesOnly) {
    const document::ItemNode* item = document.item(id);
    if (item == nullptr || ids.contains(id)) continue;
    const auto found =
        projected->begin() + static_cast<std::ptrdiff_t>(rowAt(item->range().start.line));
    if (found == projected->end() || (*found)->id() != id) return nullptr;
    if (found->get() == item) {
      splice.restamped.push_back(static_cast<std::size_t>(found - projected->begin()));
    } else if (!makeAfresh(id, *item, found)) {
      return nullptr;
    }
  }
  std::sort(splice.changed.begin(), splice.changed.end());
  splice.changed.erase(std::unique(splice.changed.begin(), splice.changed.end()),
                       splice.changed.end());
  placeShifts(document, *projected, splice, priorPlaces);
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

SyncEngine::RowPlace SyncEngine::placeOf(const document::ItemNode& row) {
  return RowPlace{.line = row.range().start.line,
                  .headingLine = row.cachedSectionHeadingLine().value_or(RowPlace::noHeading)};
}

void SyncEngine::placeShifts(const document::DocumentNode& document, const ItemList& projected,
                             LineSplice& splice, const std::vector<RowPlace>* priorPlaces) {
  const std::size_t firstMoved = splice.first + splice.inserted.size();
  splice.movedShifts.assign(projected.size() - std::min(projected.size(), firstMoved), 0);
  splice.movedAfresh.clear();
  splice.movedGroups.clear();
  splice.placedFromStored = false;
  constexpr int64_t none = std::numeric_limits<int64_t>::max();
  const int64_t movedFrom = splice.oldMovedFrom == none ? none : splice.oldMovedFrom + splice.delta;
  // A line's number before the edit: kept above the window, moved below it; between, a new line
  // or one that held no row (a block's fence, a blank), whose old number is not known.
  const auto before = [&](int64_t line) -> std::optional<int64_t> {
    if (line < splice.windowStart) return line;
    if (line >= movedFrom) return line - splice.delta;
    return std::nullopt;
  };
  // Where the stored places are known, a moved row is placed from its place before the move:
  // the edit moved its line and, when below the edited lines, its heading's line by `delta`,
  // and its item (the tree moved it so) carries its block's group. Its item is not read.
  if (priorPlaces != nullptr &&
      priorPlaces->size() + splice.inserted.size() != projected.size() + splice.last - splice.first)
    priorPlaces = nullptr;
  splice.placedFromStored = priorPlaces != nullptr;
  std::size_t row = 0;
  const auto place = [&](const document::ItemNode& item, const document::BlockNode* block,
                         std::optional<uint64_t> groupShift) {
    const std::size_t at = row++;
    if (at < firstMoved || at >= projected.size()) return;
    const bool grouped = block == nullptr || groupShift.has_value();
    if (priorPlaces != nullptr) {
      const RowPlace old = (*priorPlaces)[at - firstMoved + splice.last];
      const bool headingKept =
          old.headingLine == RowPlace::noHeading || old.headingLine < splice.windowStart;
      if (projected[at].get() != &item || !grouped ||
          (!headingKept && old.headingLine < splice.oldMovedFrom)) {
        splice.movedAfresh.push_back(at);
        return;
      }
      const std::optional<int64_t> heading =
          old.headingLine == RowPlace::noHeading
              ? std::nullopt
              : std::optional(headingKept ? old.headingLine : old.headingLine + splice.delta);
      const std::optional<int64_t> headingBefore =
          old.headingLine == RowPlace::noHeading ? std::nullopt : std::optional(old.headingLine);
      splice.movedShifts[at - firstMoved] = linesWord(old.line + splice.delta, heading) -
                                            linesWord(old.line, headingBefore) +
                                            groupShift.value_or(0);
      return;
    }
    const int64_t line = item.range().start.line;
    const std::optional<int64_t> heading = item.cachedSectionHeadingLine();
    const std::optional<int64_t> headingBefore = heading ? before(*heading) : std::nullopt;
    const bool known =
        projected[at].get() == &item && line >= movedFrom &&
        heading.has_value() == headingBefore.has_value() &&
        (block != nullptr ? groupShift && item.parentBlockGroupId() == block->groupId()
                          : !item.parentBlockGroupId());
    if (!known) {
      splice.movedAfresh.push_back(at);
      return;
    }
    splice.movedShifts[at - firstMoved] = linesWord(line, heading) -
                                          linesWord(line - splice.delta, headingBefore) +
                                          groupShift.value_or(0);
  };
  for (const document::Node& node : document.children()) {
    if (const document::ItemNode* item = node.item()) {
      place(*item, nullptr, std::nullopt);
      continue;
    }
    const document::BlockNode& block = *node.block();
    const auto& inner = block.innerItems();
    if (row + inner.size() <= firstMoved) {
      row += inner.size();
      continue;
    }
    // The group names the opening line: a block that moved was in the group of its old line.
    const int64_t open = block.openDelimiter().line;
    std::optional<uint64_t> groupShift;
    if (const std::optional<int64_t> openBefore = before(open)) {
      // The group of a moved block was named after its old opening line.
      const auto named = [&] {
        const std::optional<resolution::BlockGroupParts> parts =
            resolution::blockGroupParts(block.groupId());
        return parts && parts->openLine == open && parts->rest == markup::rawValue(block.type());
      };
      if (*openBefore == open) {
        groupShift = 0;
      } else if (named()) {
        groupShift = groupMoveWord(*openBefore, open);
      } else {
        groupShift = groupWord(block.groupId()) -
                     groupWord(markup::BlockParser::blockGroupId(*openBefore, block.type()));
      }
      if (*openBefore != open && row >= firstMoved) {
        splice.movedGroups.push_back(
            {.begin = row, .end = std::min(row + inner.size(), projected.size()), .block = &block});
      }
    }
    for (const auto& item : inner) place(*item, &block, groupShift);
  }
  // Rows the walk did not reach (the document has fewer) are hashed afresh.
  for (std::size_t at = std::max(row, firstMoved); at < projected.size(); ++at) {
    splice.movedAfresh.push_back(at);
  }
}

std::shared_ptr<SyncEngine::ItemList> SyncEngine::spliceProjection(
    const document::DocumentNode& document, const ResolverOutput& output,
    const std::shared_ptr<ItemList>& stored, bool storedExclusive,
    const std::set<int64_t>& touchedLines) {
  // A reused resolution leaves every override as it was, and only the touched items changed:
  // every other row of the stored projection still stands.
  std::vector<std::pair<std::size_t, std::shared_ptr<document::ItemNode>>> replaced;
  for (const int64_t line : touchedLines) {
    const auto index = itemIndexStartingAt(*stored, line);
    const std::shared_ptr<document::ItemNode> source = locateItem(document, line).item;
    // A heading reaches the section of the rows below it: those go through the full pass.
    if (!index || source == nullptr || source->id() != (*stored)[*index]->id() ||
        source->type() == markup::ItemType::heading ||
        (*stored)[*index]->type() == markup::ItemType::heading) {
      return nullptr;
    }
    std::shared_ptr<document::ItemNode> item = projectItem(source, output, (*stored)[*index]);
    if (item != (*stored)[*index]) replaced.emplace_back(*index, std::move(item));
  }
  if (replaced.empty()) return stored;
  // A result still holding the stored list keeps it as it was.
  const std::shared_ptr<ItemList> spliced =
      storedExclusive ? stored : std::make_shared<ItemList>(*stored);
  for (auto& [index, item] : replaced) (*spliced)[index] = std::move(item);
  return spliced;
}

void SyncEngine::recordResolve(const std::shared_ptr<document::DocumentNode>& document,
                               const kf::Text& path, ProjectInput& input) {
  lastResolverOutput_.insert(input.resolverOutput, path);
  if (input.resolveState) {
    lastCoreResult_.insert(
        std::make_shared<resolution::IncrementalResolveState>(std::move(*input.resolveState)),
        path);
    input.resolveState.reset();
  } else if (!input.resolutionReused) {
    // An output adopted without its state (a cached resolution): a state left from an earlier
    // resolve would pair the next incremental run with the wrong result.
    lastCoreResult_.removeValue(path);
  }
  lastResolvedDoc_.insert(std::weak_ptr<const document::DocumentNode>(document), path);
  lastResolveConfig_.insert(input.resolveConfig, path);
}

void SyncEngine::recordFingerprint(const document::DocumentNode& document, const kf::Text& path,
                                   ProjectInput& input, const LineSplice* splice) {
  if (input.f1PatchedSubhashes && perNodeResolutionCtx_.contains(path)) {
    perNodeResolutionSubhash_.insert(std::move(*input.f1PatchedSubhashes), path);
    return;
  }
  std::optional<resolution::ResolutionFingerprint> fingerprint;
  if (splice != nullptr && perNodeResolutionSubhash_.contains(path) &&
      perNodeResolutionCtx_.contains(path)) {
    // The stored fingerprint is the one of the rows the splice was made from. Its lists are
    // taken out of the maps, not copied: the fingerprint below is stored in their place.
    fingerprint = resolution::movedFingerprint({.subhashes = *perNodeResolutionSubhash_.take(path),
                                                .contexts = *perNodeResolutionCtx_.take(path)},
                                               document,
                                               {.first = splice->first,
                                                .last = splice->last,
                                                .inserted = splice->inserted.size(),
                                                .delta = splice->delta});
    if (fingerprint) ++counters_.fingerprintMoved;
  }
  if (!fingerprint) fingerprint = resolution::resolutionSubhashes(document);
  assert(*fingerprint == resolution::resolutionSubhashes(document) &&
         "a moved fingerprint is the fingerprint of the document");
  perNodeResolutionSubhash_.insert(std::move(fingerprint->subhashes), path);
  perNodeResolutionCtx_.insert(std::move(fingerprint->contexts), path);
}

SyncEngine::LinkPhase SyncEngine::resolveNoteLinks(document::DocumentNode& document,
                                                   const kf::Text& path,
                                                   const ProjectInput& input) {
  resolution::NoteLinkResolving* resolver =
      noteLinkResolverProvider_ ? noteLinkResolverProvider_() : nullptr;
  if (resolver == nullptr) return {};
  if (input.resolutionReused || input.incrementalResolve) {
    const int64_t* applied = lastNoteLinkGeneration_.peek(path);
    const int64_t appliedGeneration =
        applied != nullptr ? *applied : std::numeric_limits<int64_t>::min();
    const std::set<int64_t>* linkLines = lastNoteLinkLines_.peek(path);
    const auto& touchedLines = input.touched.touchedLines;
    const bool linkLineTouched =
        linkLines != nullptr &&
        std::any_of(linkLines->begin(), linkLines->end(),
                    [&](int64_t line) { return touchedLines.contains(line); });
    if (resolver->generation() == appliedGeneration && input.touched.touchedNoteLinkLines.empty() &&
        !linkLineTouched) {
      ++counters_.noteLinkSkipped;
      return LinkPhase{.linkLines = std::nullopt, .noteLinkStateUnchanged = true};
    }
  }
  const resolution::NoteLinkResolutionPass::Outcome outcome = kf::timePhase(
      input.recorder, "NoteLinkResolve",
      [&] { return resolution::NoteLinkResolutionPass::resolve(document, path, *resolver); });
  lastNoteLinkLines_.insert(outcome.linkLines, path);
  return LinkPhase{.linkLines = outcome.linkLines, .noteLinkStateUnchanged = false};
}

namespace {

// The rows of `items` a window re-hashes; none when the array must be recomputed in full.
std::optional<std::vector<std::size_t>> windowRows(const std::vector<uint64_t>* prior,
                                                   const SyncEngine::ItemList& items,
                                                   const SyncEngine::SubhashWindow& window) {
  if ((!window.resolutionReused && !window.incrementalResolve) || prior == nullptr ||
      prior->size() != items.size()) {
    return std::nullopt;
  }
  static const std::set<int64_t> noLines;
  const std::set<int64_t>& touchedLines =
      window.touchedLines != nullptr ? *window.touchedLines : noLines;
  std::vector<std::size_t> rows;
  if (window.incrementalResolve) {
    if (window.rows != nullptr) return *window.rows;
    if (window.applyScope != nullptr) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (touchedLines.contains(items[i]->range().start.line) ||
            window.applyScope->contains(items[i]->id())) {
          rows.push_back(i);
        }
      }
      return rows;
    }
    if (!window.segment) return std::nullopt;
    const auto [begin, end] = SyncEngine::segmentNodeRange(window.segment->lowerBarrier,
                                                           window.segment->upperRule, items);
    for (std::size_t i = begin; i < end; ++i) rows.push_back(i);
    return rows;
  }
  for (const int64_t line : touchedLines) {
    const auto index = itemIndexStartingAt(items, line);
    if (!index) return std::nullopt;
    rows.push_back(*index);
  }
  return rows;
}

// Re-hashes `prior` where the window allows; none when it must be recomputed in full (and then
// `owned` is left as it was). A prior array the caller gives up (`owned`, the same as `prior`)
// is patched in place of a copy. The rows whose hash changed are added to `changed` when given.
template <class Hash>
std::optional<std::vector<uint64_t>> windowedSubhashes(const std::vector<uint64_t>* prior,
                                                       const SyncEngine::ItemList& items,
                                                       const SyncEngine::SubhashWindow& window,
                                                       Hash hash,
                                                       std::vector<uint64_t>* owned = nullptr,
                                                       std::vector<std::size_t>* changed = nullptr) {
  const auto rows = windowRows(prior, items, window);
  if (!rows) return std::nullopt;
  std::vector<uint64_t> updated = owned != nullptr ? std::move(*owned) : *prior;
  for (const std::size_t i : *rows) {
    const uint64_t fresh = hash(*items[i]);
    if (changed != nullptr && updated[i] != fresh) changed->push_back(i);
    updated[i] = fresh;
  }
  return updated;
}

template <class Hash>
std::vector<uint64_t> allSubhashes(const SyncEngine::ItemList& items, Hash hash) {
  std::vector<uint64_t> hashes;
  hashes.reserve(items.size());
  for (const auto& item : items) hashes.push_back(hash(*item));
  return hashes;
}

}  // namespace

std::pair<std::size_t, std::size_t> SyncEngine::segmentNodeRange(int64_t lowerBarrier,
                                                                 int64_t upperRule,
                                                                 const ItemList& items) {
  const auto lineOf = [](const std::shared_ptr<document::ItemNode>& item) {
    return item->range().start.line;
  };
  const auto begin =
      std::upper_bound(items.begin(), items.end(), lowerBarrier,
                       [&](int64_t line, const std::shared_ptr<document::ItemNode>& item) {
                         return line < lineOf(item);
                       });
  const auto end = std::lower_bound(items.begin(), items.end(), upperRule,
                                    [&](const std::shared_ptr<document::ItemNode>& item,
                                        int64_t line) { return lineOf(item) < line; });
  const auto first = static_cast<std::size_t>(begin - items.begin());
  // Barriers the wrong way round enclose nothing.
  const auto last = std::max(first, static_cast<std::size_t>(end - items.begin()));
  return {first, last};
}

std::vector<uint64_t> SyncEngine::updateNodeSubhashes(const std::vector<uint64_t>* prior,
                                                      const ItemList& items,
                                                      const SubhashWindow& window) {
  const auto hash = [](const document::ItemNode& item) { return nodeContentSubhash(item); };
  if (auto updated = windowedSubhashes(prior, items, window, hash)) return std::move(*updated);
  return allSubhashes(items, hash);
}

std::vector<uint64_t> SyncEngine::updateRenderSubhashes(const std::vector<uint64_t>* prior,
                                                        const ItemList& items,
                                                        const SubhashWindow& window) {
  const auto hash = [](const document::ItemNode& item) { return nodeRenderSubhash(item); };
  if (auto updated = windowedSubhashes(prior, items, window, hash)) return std::move(*updated);
  return allSubhashes(items, hash);
}

SyncEngine::Digests SyncEngine::recordDigests(const kf::Text& path, const ItemList& projected,
                                              const ProjectInput& input, const LinkPhase& links,
                                              const std::vector<ChangedRow>* changedRows,
                                              const LineSplice* splice) {
  std::vector<std::size_t> rowIndices;
  if (changedRows != nullptr) {
    rowIndices.reserve(changedRows->size());
    for (const ChangedRow& row : *changedRows) rowIndices.push_back(row.index);
  }
  const SubhashWindow window{.resolutionReused = input.resolutionReused,
                             .incrementalResolve = input.incrementalResolve,
                             .segment = input.segment,
                             .touchedLines = &input.touched.touchedLines,
                             .applyScope = input.applyScope ? &*input.applyScope : nullptr,
                             .rows = changedRows != nullptr ? &rowIndices : nullptr};
  const std::vector<uint64_t>* priorContent = perNodeSubhash_.peek(path);
  const std::vector<uint64_t>* priorRender = perNodeRenderSubhash_.peek(path);
  if ((input.resolutionReused || input.incrementalResolve) && priorContent != nullptr &&
      priorContent->size() == projected.size()) {
    ++counters_.digestsWindowed;
  }
  std::vector<uint64_t> content;
  std::vector<uint64_t> render;
  std::vector<RowPlace> places;
  bool placesKnown = false;
  // Off the splice route the stored content array is taken over: either the rows a window
  // changed in it are noted, or it is kept here as it was.
  std::optional<std::vector<uint64_t>> storedContent;
  std::optional<std::vector<std::size_t>> contentRowsChanged;
  const std::size_t storedRows =
      splice != nullptr
          ? projected.size() + (splice->last - splice->first) - splice->inserted.size()
          : 0;
  if (splice != nullptr && priorContent != nullptr && priorRender != nullptr &&
      priorContent->size() == storedRows && priorRender->size() == storedRows) {
    // The hashes read an item's line: the new rows and every moved row are hashed afresh, and of
    // the rows above only those the splice made afresh.
    ++counters_.digestsWindowed;
    // The moved rows' words moved with them (see `placeShifts`); the rows the splice made
    // afresh, and the moved rows whose place changed otherwise, hashed.
    ++counters_.digestsMoved;
    const std::size_t firstMoved = splice->first + splice->inserted.size();
    // The stored arrays are taken out of their maps and patched where they are (the arrays made
    // here are stored in their place): the window's rows replace the spliced ones and the moved
    // rows take their shifts.
    const auto spliced = [&](std::vector<uint64_t> hashes, auto hash) {
      std::vector<uint64_t> window;
      window.reserve(firstMoved - splice->first);
      for (std::size_t i = splice->first; i < firstMoved; ++i)
        window.push_back(hash(*projected[i]));
      replaceRange(hashes, splice->first, splice->last, std::move(window));
      for (std::size_t i = firstMoved; i < projected.size(); ++i)
        hashes[i] += splice->movedShifts[i - firstMoved];
      for (const std::size_t i : splice->changed) hashes[i] = hash(*projected[i]);
      for (const std::size_t i : splice->movedAfresh) hashes[i] = hash(*projected[i]);
      return hashes;
    };
    priorContent = nullptr;
    priorRender = nullptr;
    content = spliced(std::move(*perNodeSubhash_.take(path)),
                      [](const document::ItemNode& item) { return nodeContentSubhash(item); });
    render = spliced(std::move(*perNodeRenderSubhash_.take(path)),
                     [](const document::ItemNode& item) { return nodeRenderSubhash(item); });
    const std::vector<RowPlace>* priorPlaces = perNodePlace_.peek(path);
    if (priorPlaces != nullptr && priorPlaces->size() == storedRows) {
      // The same rule as the subhashes: kept above, placed afresh in the window and where the
      // splice made a row afresh, moved with the lines below.
      places = std::move(*perNodePlace_.take(path));
      std::vector<RowPlace> window;
      window.reserve(firstMoved - splice->first);
      for (std::size_t i = splice->first; i < firstMoved; ++i)
        window.push_back(placeOf(*projected[i]));
      replaceRange(places, splice->first, splice->last, std::move(window));
      for (std::size_t i = firstMoved; i < projected.size(); ++i) {
        RowPlace& moved = places[i];
        moved.line += splice->delta;
        if (moved.headingLine != RowPlace::noHeading && moved.headingLine >= splice->oldMovedFrom)
          moved.headingLine += splice->delta;
      }
      for (const std::size_t i : splice->changed) places[i] = placeOf(*projected[i]);
      for (const std::size_t i : splice->movedAfresh) places[i] = placeOf(*projected[i]);
      placesKnown = true;
    }
  } else {
    // The stored arrays are replaced below: a window patches them instead of a copy of them.
    // The rows whose content subhash changed are noted, for the places below; a content array
    // recomputed in full leaves the stored one in `storedContent` to compare with.
    const auto windowed = [&](std::optional<std::vector<uint64_t>>& stored, auto hash,
                              std::vector<std::size_t>* changed) {
      std::vector<uint64_t>* owned = stored ? &*stored : nullptr;
      if (auto updated = windowedSubhashes(owned, projected, window, hash, owned, changed)) {
        stored.reset();
        return std::move(*updated);
      }
      return allSubhashes(projected, hash);
    };
    storedContent = perNodeSubhash_.take(path);
    std::optional<std::vector<uint64_t>> storedRender = perNodeRenderSubhash_.take(path);
    priorContent = nullptr;
    priorRender = nullptr;
    contentRowsChanged.emplace();
    content = windowed(
        storedContent, [](const document::ItemNode& item) { return nodeContentSubhash(item); },
        &*contentRowsChanged);
    if (storedContent) contentRowsChanged.reset();
    render = windowed(
        storedRender, [](const document::ItemNode& item) { return nodeRenderSubhash(item); },
        nullptr);
  }

  // A link's resolution is not in the text, and a heading's text reaches the rows of its section.
  if (links.linkLines) {
    for (const int64_t line : *links.linkLines) {
      if (const auto index = itemIndexStartingAt(projected, line))
        render[*index] = nodeRenderSubhash(*projected[*index]);
    }
  }
  // The section heading is part of an item's content hash as well as of its snapshot, so both
  // arrays take the heading correction.
  for (const int64_t line : input.touched.touchedLines) {
    const auto index = itemIndexStartingAt(projected, line);
    if (!index || projected[*index]->type() != markup::ItemType::heading) continue;
    for (std::size_t i = *index + 1; i < projected.size(); ++i) {
      const markup::ItemType type = projected[i]->type();
      if (type == markup::ItemType::heading || type == markup::ItemType::horizontalRule) break;
      render[i] = nodeRenderSubhash(*projected[i]);
      const uint64_t fresh = nodeContentSubhash(*projected[i]);
      if (contentRowsChanged && content[i] != fresh) contentRowsChanged->push_back(i);
      content[i] = fresh;
    }
  }

  if (!placesKnown) {
    // A row's content subhash holds its place: a row whose subhash is the stored one at its
    // index is in the stored place, and only the others are read.
    const std::vector<RowPlace>* priorPlaces = perNodePlace_.peek(path);
    const std::vector<uint64_t>* storedHashes =
        priorContent != nullptr ? priorContent : (storedContent ? &*storedContent : nullptr);
    if (priorPlaces != nullptr && priorPlaces->size() == projected.size() &&
        contentRowsChanged) {
      // Taken out, not copied: the places below are stored in their place.
      places = std::move(*perNodePlace_.take(path));
      for (const std::size_t i : *contentRowsChanged) places[i] = placeOf(*projected[i]);
    } else if (priorPlaces != nullptr && storedHashes != nullptr &&
               priorPlaces->size() == projected.size() &&
               storedHashes->size() == projected.size()) {
      places = std::move(*perNodePlace_.take(path));
      for (std::size_t i = 0; i < projected.size(); ++i) {
        if (content[i] != (*storedHashes)[i]) places[i] = placeOf(*projected[i]);
      }
    } else {
      places.reserve(projected.size());
      for (const auto& row : projected) places.push_back(placeOf(*row));
    }
  }

#ifndef NDEBUG
  for (std::size_t i = 0; i < projected.size(); ++i)
    assert(places[i] == placeOf(*projected[i]) && "a row's stored place is the one it has");
  if (splice != nullptr) {
    for (std::size_t i = 0; i < projected.size(); ++i) {
      assert(content[i] == nodeContentSubhash(*projected[i]) &&
             render[i] == nodeRenderSubhash(*projected[i]) &&
             "a spliced row's subhashes are the ones a fresh hash gives");
    }
  }
#endif

  const NoteFolds folds = foldNoteSubhashes(content, render);
  Digests digests{.nodesHash = folds.content, .renderStructureFold = folds.render};
  perNodeSubhash_.insert(std::move(content), path);
  perNodeRenderSubhash_.insert(std::move(render), path);
  perNodePlace_.insert(std::move(places), path);
  lastRenderStructureFold_.insert(digests.renderStructureFold, path);
  const int64_t* previous = lastSyncHashes_.peek(path);
  digests.nodesChanged = previous == nullptr || *previous != digests.nodesHash;
  if (digests.nodesChanged) lastSyncHashes_.insert(digests.nodesHash, path);
  return digests;
}

SharedList<markup::ProcessedItem> SyncEngine::processedItemsPhase(
    const kf::Text& path, const document::DocumentNode& document, const ItemList& projected,
    ProjectInput& input, const std::vector<ChangedRow>* changedRows, const LineSplice* splice) {
  using ProcessedList = std::vector<markup::ProcessedItem>;
  if (!input.parsedProcessedItems.empty()) {
    processedRecycler_.forget();
    lastDerivedProcessedItems_.removeValue(path);
    return SharedList<markup::ProcessedItem>(
        stampResolutionState(std::move(input.parsedProcessedItems), document));
  }
  const auto share = [](const std::shared_ptr<ProcessedList>& list) {
    return SharedList<markup::ProcessedItem>(std::shared_ptr<const ProcessedList>(list));
  };
  const auto deriveInFull = [&] {
    processedRecycler_.forget();
    auto derived = std::make_shared<ProcessedList>(deriveProcessedItems(document));
    lastDerivedProcessedItems_.insert(derived, path);
    return share(derived);
  };
  if (splice != nullptr) {
    const auto* storedEntry = lastDerivedProcessedItems_.peek(path);
    if (storedEntry == nullptr || (*storedEntry)->size() + splice->inserted.size() !=
                                      projected.size() + (splice->last - splice->first)) {
      return deriveInFull();
    }
    processedRecycler_.forget();
    std::shared_ptr<ProcessedList> spliced = *storedEntry;
    if (spliced.use_count() > 2) spliced = std::make_shared<ProcessedList>(*spliced);
    ProcessedList inserted;
    inserted.reserve(splice->inserted.size());
    for (const LocatedItem& located : splice->inserted)
      inserted.push_back(processedItemIn(*located.item, located.block));
    replaceRange(*spliced, splice->first, splice->last, std::move(inserted));
    // The moved rows keep everything but their line and, inside a block that moved, the block's
    // group id, which names its opening line: those blocks are the splice's moved groups, and
    // the rows it placed afresh are checked one by one. Their resolution lines did not change
    // unless the resolution did: those rows are derived afresh below. A row of the spliced
    // projection carries its item's current group (a copy among them was made after the move).
    const std::size_t firstMoved = splice->first + splice->inserted.size();
    for (std::size_t i = firstMoved; i < spliced->size(); ++i)
      (*spliced)[i].lineNumber += splice->delta;
    for (const LineSplice::MovedGroup& group : splice->movedGroups) {
      for (std::size_t i = group.begin; i < group.end; ++i) {
        markup::ProcessedItem& moved = (*spliced)[i];
        if (!moved.isBlock) return deriveInFull();
        if (moved.blockGroupId != group.block->groupId())
          moved.blockGroupId = group.block->groupId();
      }
    }
    for (const std::size_t i : splice->movedAfresh) {
      markup::ProcessedItem& moved = (*spliced)[i];
      if (!moved.isBlock) continue;
      const document::ItemNode* item = projected[i].get();
      assert(document.item(item->id()) != nullptr &&
             document.item(item->id())->parentBlockGroupId() == item->parentBlockGroupId() &&
             "a spliced row carries its item's group");
      if (!item->parentBlockGroupId()) return deriveInFull();
      if (moved.blockGroupId != *item->parentBlockGroupId())
        moved.blockGroupId = *item->parentBlockGroupId();
    }
#ifndef NDEBUG
    for (std::size_t i = firstMoved; i < spliced->size(); ++i) {
      assert((*spliced)[i].blockGroupId == projected[i]->parentBlockGroupId() &&
             "a moved row's group is its item's");
    }
#endif
    for (const std::size_t index : splice->restamped) {
      markup::ProcessedItem& restamped = (*spliced)[index];
      restamped.removedByLine = projected[index]->removedByLine();
      restamped.completedByLine = projected[index]->completedByLine();
    }
    for (const std::size_t index : splice->rederived) {
      const LocatedItem located = locateItem(document, projected[index]->range().start.line);
      if (located.item == nullptr) return deriveInFull();
      (*spliced)[index] = processedItemIn(*located.item, located.block);
    }
#ifndef NDEBUG
    for (const std::size_t index : splice->changed) {
      const LocatedItem located = locateItem(document, projected[index]->range().start.line);
      assert(located.item != nullptr &&
             (*spliced)[index] == processedItemIn(*located.item, located.block) &&
             "a row made afresh for its overrides keeps its processed item");
    }
#endif
#ifndef NDEBUG
    for (std::size_t i = 0; i < spliced->size(); ++i) {
      const document::ItemNode& row = *projected[i];
      if (document.item(row.id()) != &row) continue;
      assert((*spliced)[i].removedByLine == row.removedByLine() &&
             (*spliced)[i].completedByLine == row.completedByLine() &&
             "a spliced processed item names its item's directive lines");
    }
#endif
    ++counters_.processedSpliced;
    lastDerivedProcessedItems_.insert(spliced, path);
    return share(spliced);
  }
  if (!input.resolutionReused && !input.incrementalResolve) return deriveInFull();
  const auto* storedEntry = lastDerivedProcessedItems_.peek(path);
  if (storedEntry == nullptr || (*storedEntry)->size() != projected.size() || projected.empty())
    return deriveInFull();
  if (input.incrementalResolve && (!input.applyScope || (!input.segment && !input.resolverWrote)))
    return deriveInFull();
  // The stored list is patched in place while no result holds it; else its next version (the
  // recycled one before it, or a copy) becomes the stored list.
  const auto patchStored =
      [&](std::vector<std::pair<std::size_t, markup::ProcessedItem>> replaced) {
        std::vector<std::size_t> rows;
        rows.reserve(replaced.size());
        for (const auto& [index, item] : replaced) rows.push_back(index);
        const std::shared_ptr<ProcessedList> spliced =
            processedRecycler_.writable(path, *storedEntry, storedEntry->use_count() == 1, rows);
        for (auto& [index, item] : replaced) (*spliced)[index] = std::move(item);
        ++counters_.processedSpliced;
        if (input.incrementalResolve && input.resolverWrote) ++counters_.processedSplicedFromWrites;
        lastDerivedProcessedItems_.insert(spliced, path);
        return share(spliced);
      };
  if (changedRows != nullptr) {
    std::vector<std::pair<std::size_t, markup::ProcessedItem>> replaced;
    replaced.reserve(changedRows->size());
    for (const ChangedRow& row : *changedRows) {
      replaced.emplace_back(row.index, processedItemIn(*row.located.item, row.located.block));
    }
    return patchStored(std::move(replaced));
  }

  // The projection has one row per item of the document, in its order and on its lines, so its
  // indices are the processed items' too; the items themselves are read from the document (a
  // row may be a copy carrying an override).
  std::vector<std::size_t> indices;
  for (const int64_t line : input.touched.touchedLines) {
    const auto index = itemIndexStartingAt(projected, line);
    if (!index) return deriveInFull();
    indices.push_back(*index);
  }
  if (input.incrementalResolve) {
    // Besides the items whose resolution changed, the resolve refreshed the cached words of every
    // item it wrote, and those reach the processed items too. Each named item's row is found
    // through its line; an id no longer in the tree has no row.
    const auto addRowsOf = [&](const NodeIDSet& ids) {
      for (const document::NodeID id : ids) {
        const document::ItemNode* item = document.item(id);
        if (item == nullptr) continue;
        const auto index = itemIndexStartingAt(projected, item->range().start.line);
        if (!index || projected[*index]->id() != id) return false;
        indices.push_back(*index);
      }
      return true;
    };
    if (!addRowsOf(*input.applyScope) || (input.resolverWrote && !addRowsOf(*input.resolverWrote)))
      return deriveInFull();
    if (input.segment && !input.resolverWrote) {
      const auto [begin, end] =
          segmentNodeRange(input.segment->lowerBarrier, input.segment->upperRule, projected);
      for (std::size_t i = begin; i < end; ++i) indices.push_back(i);
    }
  }
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  std::vector<std::pair<std::size_t, markup::ProcessedItem>> replaced;
  replaced.reserve(indices.size());
  for (const std::size_t index : indices) {
    const LocatedItem located = locateItem(document, projected[index]->range().start.line);
    if (located.item == nullptr) return deriveInFull();
    replaced.emplace_back(index, processedItemIn(*located.item, located.block));
  }
  return patchStored(std::move(replaced));
}

SyncEngine::ItemList SyncEngine::projectNodes(const document::DocumentNode& document,
                                              const ResolverOutput& output, const ItemList* pool) {
  const ItemList items = flattenedItems(document);
  std::unordered_map<document::NodeID, std::shared_ptr<document::ItemNode>> poolByID;
  if (pool != nullptr) {
    for (const auto& item : *pool) poolByID.insert_or_assign(item->id(), item);
  }
  ItemList projected;
  projected.reserve(items.size());
  static const std::shared_ptr<document::ItemNode> none;
  for (const auto& item : items) {
    const auto pooled = poolByID.find(item->id());
    projected.push_back(
        projectItem(item, output, pooled != poolByID.end() ? pooled->second : none));
  }
  return projected;
}

std::shared_ptr<document::ItemNode> SyncEngine::projectItem(
    const std::shared_ptr<document::ItemNode>& item, const ResolverOutput& output,
    const std::shared_ptr<document::ItemNode>& pooled) {
  const auto writeTo = output.writeToResolutions.find(item->id());
  const auto section = output.sectionOverrides.find(item->id());
  const bool hasWriteTo = writeTo != output.writeToResolutions.end();
  const bool hasSection = section != output.sectionOverrides.end();
  if (!hasWriteTo && !hasSection) return item;
  document::ItemNode::CloneOverrides overrides;
  if (hasSection) {
    overrides.cachedSectionHeading = section->second.heading;
    overrides.cachedSectionHeadingLine = section->second.line;
  } else {
    overrides.cachedSectionHeading = writeTo->second.destinationHeading;
    overrides.cachedSectionHeadingLine = writeTo->second.destinationHeadingLine;
  }
  if (hasWriteTo && writeTo->second.matched) {
    overrides.type = writeTo->second.resolvedType;
    overrides.isIgnored = false;
    overrides.parentBlockLanguageHint = std::optional<kf::Text>(u"writeTo");
  }
  std::shared_ptr<document::ItemNode> copy = item->clone(overrides);
  // A row on other lines renders otherwise (its place is in the hash): only one on the same lines
  // is worth hashing.
  if (pooled != nullptr && pooled != copy && placeOf(*pooled) == placeOf(*copy) &&
      nodeRenderSubhash(*pooled) == nodeRenderSubhash(*copy))
    return pooled;
  return copy;
}

std::vector<markup::ProcessedItem> SyncEngine::stampResolutionState(
    std::vector<markup::ProcessedItem> processedItems, const document::DocumentNode& document) {
  kf::assertMain();
  std::unordered_map<int64_t, std::pair<std::optional<int64_t>, std::optional<int64_t>>> byLine;
  document.forEachItem([&](document::ItemNode& item) {
    if (item.removedByLine() || item.completedByLine()) {
      byLine.insert_or_assign(item.range().start.line,
                              std::pair(item.removedByLine(), item.completedByLine()));
    }
  });
  if (byLine.empty()) return processedItems;
  for (markup::ProcessedItem& processed : processedItems) {
    const auto found = byLine.find(processed.lineNumber);
    if (found == byLine.end()) continue;
    processed = processed.withResolution(found->second.first, found->second.second);
  }
  return processedItems;
}

markup::ProcessedItem SyncEngine::processedItem(const document::ItemNode& item,
                                                const document::DocumentNode& document) {
  const document::BlockNode* enclosing = nullptr;
  if (const auto& groupID = item.parentBlockGroupId()) {
    for (const document::Node& node : document.children()) {
      const document::BlockNode* block = node.block();
      if (block != nullptr && block->groupId() == *groupID) {
        enclosing = block;
        break;
      }
    }
  }
  return processedItemIn(item, enclosing);
}

std::vector<markup::ProcessedItem> SyncEngine::deriveProcessedItems(
    const document::DocumentNode& document) {
  std::vector<markup::ProcessedItem> derived;
  for (const document::Node& node : document.children()) {
    if (const document::ItemNode* item = node.item()) {
      derived.push_back(processedItemIn(*item, nullptr));
    } else if (const document::BlockNode* block = node.block()) {
      for (const auto& inner : block->innerItems())
        derived.push_back(processedItemIn(*inner, block));
    }
  }
  return derived;
}

SyncResult SyncEngine::cachedSyncResult(const std::shared_ptr<document::DocumentNode>& document,
                                        const kf::Text& path,
                                        document::TouchedCategories touched) const {
  SyncResult result;
  if (const auto* output = lastResolverOutput_.peek(path); output != nullptr && *output) {
    result.completionResults = (*output)->completionResults;
    result.actionLineStates = (*output)->actionLineStates;
    result.clauseAsPayloadLines = (*output)->clauseAsPayloadLines;
  }
  const auto* projected = lastProjectedNodes_.peek(path);
  result.nodes = projected != nullptr ? SharedList<std::shared_ptr<document::ItemNode>>(
                                            std::shared_ptr<const ItemList>(*projected))
                                      : SharedList(flattenedItems(*document));
  if (const auto* derived = lastDerivedProcessedItems_.peek(path)) {
    result.processedItems = SharedList<markup::ProcessedItem>(
        std::shared_ptr<const std::vector<markup::ProcessedItem>>(*derived));
  }
  if (const auto* pairs = footnotes_.lastFootnotePairs().peek(path)) result.footnotePairs = *pairs;
  result.document = document;
  if (const int64_t* hash = lastSyncHashes_.peek(path)) result.nodesHash = *hash;
  if (const int64_t* fold = lastRenderStructureFold_.peek(path)) result.renderStructureFold = *fold;
  result.touched = std::move(touched);
  return result;
}

}  // namespace kestrow::sync
