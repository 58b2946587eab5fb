#include <algorithm>
#include <cassert>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/sync/ItemSearch.h"
#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/SyncEngine.h"
#include "app/sync/SyncEngineState.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/WindowedEditRecord.h"
#include "core/resolution/tree/NoteLinkResolutionPass.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/MainThread.h"
#include "platform/base/PerfRecorder.h"
#include "platform/base/TurnAfterEvents.h"

namespace kestrow::sync {

namespace {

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

// Whether the ascending `lines` and the set `touched` hold a line in common: the smaller is walked
// and each of its lines looked up in the other, as a letter touches one line of a note whose
// links stand on thousands.
bool sharesLine(const std::vector<int64_t>& lines, const std::set<int64_t>& touched) {
  if (touched.size() <= lines.size()) {
    return std::any_of(touched.begin(), touched.end(), [&](int64_t line) {
      return std::binary_search(lines.begin(), lines.end(), line);
    });
  }
  return std::any_of(lines.begin(), lines.end(),
                     [&](int64_t line) { return touched.contains(line); });
}

}  // namespace

SyncEngine::ItemList SyncEngine::flattenedItems(const document::DocumentNode& document) {
  ItemList items;
  items.reserve(itemCount(document));
  for (const document::Node& node : document.children()) {
    if (node.item() != nullptr) {
      items.push_back(node.sharedItem());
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
    if (const auto* entry = state_->lastResolverOutput_.peek(path)) priorOutput = *entry;
    if (const auto* resolved = state_->lastResolvedDoc_.peek(path))
      storedForThisDocument = resolved->lock() == document;
  }
  recordResolve(document, path, input);
  const LinkPhase links = resolveNoteLinks(*document, path, input);

  const ResolverOutput& output = *input.resolverOutput;
  const auto* storedEntry = state_->lastProjectedNodes_.peek(path);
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
      projected = spliceLines(path, *document, stored, storedExclusive, *splice, *priorOutput,
                              output, state_->perNodePlace_.peek(path));
      if (projected == nullptr) splice.reset();
    }
  }
  if (splice) {
    ++counters_.lineSpliced;
    if (splice->placedFromStored) ++counters_.placesMoved;
    counters_.rowsRestamped += std::ssize(splice->restamped);
    counters_.copiesMoved += std::ssize(splice->placeMoved);
    if (splice->walkNode > 0) ++counters_.walksFromEdit;
    if (splice->blocksCarried) ++counters_.blocksCarried;
    if (splice->sectionsRetitled) ++counters_.sectionsRetitled;
  } else if (changedRows) {
    // Every other row still stands: its item and its overrides are what they were.
    ++counters_.incrementalRowsSpliced;
    static const document::ItemPtr none;
    std::vector<std::pair<std::size_t, document::ItemPtr>> replaced;
    for (const ChangedRow& row : *changedRows) {
      document::ItemPtr item = projectItem(row.located.item, output, none);
      if (item != (*stored)[row.index]) replaced.emplace_back(row.index, std::move(item));
    }
    // A result still holding the stored list keeps it as it was.
    if (replaced.empty()) {
      projected = stored;
    } else {
      std::vector<std::size_t> indices;
      indices.reserve(replaced.size());
      for (const auto& [index, item] : replaced) indices.push_back(index);
      projected = state_->projectionRecycler_.writable(path, stored, storedExclusive, indices);
    }
    for (auto& [index, item] : replaced) (*projected)[index] = std::move(item);
  } else if (input.resolutionReused && stored != nullptr) {
    if (output.writeToResolutions.empty() && output.sectionOverrides.empty()) {
      // Nothing overridden and the resolution unchanged: the items are the document's own
      // objects, edited in place, so the stored list is this sync's projection.
      ++counters_.tailReused;
      projected = stored;
    } else {
      projected = spliceProjection(path, *document, output, stored, storedExclusive,
                                   input.touched.touchedLines);
      if (projected != nullptr) ++counters_.projectionSpliced;
    }
  }
  recordFingerprint(*document, path, input, splice ? &*splice : nullptr);
  // The output the rows were spliced from is read no more: the record holds this sync's.
  retireAfterRows(std::move(priorOutput));
  // A splice kept its recycled version up to date; a projection made in full has none.
  if (projected == nullptr) state_->projectionRecycler_.forget();
  if (projected == nullptr) {
    const ItemList* pool = input.resolutionReused ? stored.get() : nullptr;
    projected = std::make_shared<ItemList>(kf::timePhase(
        input.recorder, "Project", [&] { return projectNodes(*document, output, pool); }));
  }
  state_->lastProjectedNodes_.insert(projected, path);

  std::vector<search::FootnotePair> pairs;
  std::optional<std::set<int64_t>> resolutionChangedLines;
  if (input.resolutionReused) resolutionChangedLines.emplace();
  std::optional<std::vector<search::FootnotePair>> shifted;
  if (splice) {
    shifted = state_->footnotes_.shiftedPairs(path, splice->windowStart, splice->oldMovedFrom,
                                              splice->delta);
  }
  if (shifted) {
    pairs = std::move(*shifted);
  } else if (changedRows) {
    // No line moved, and only these rows can have changed: the edited ones in full, the others
    // only in their resolution.
    std::set<int64_t> changedLines;
    std::vector<std::size_t> restated;
    for (const ChangedRow& row : *changedRows) {
      const int64_t line = (*projected)[row.index]->range().start.line;
      changedLines.insert(line);
      if (!input.touched.touchedLines.contains(line)) restated.push_back(row.index);
    }
    pairs = state_->footnotes_.pairs(path, *projected, input.touched.touchedLines, true,
                                     input.recorder, &restated);
    resolutionChangedLines = std::move(changedLines);
  } else {
    pairs = state_->footnotes_.pairs(path, *projected, input.touched.touchedLines,
                                     input.resolutionReused, input.recorder);
  }
  std::optional<SplicedLines> splicedLines;
  if (splice) {
    // Off the new lines, only the rows the splice made afresh or restamped can have changed
    // their resolution; the others are the items they were, moved with their lines.
    // Their lines come in order, each placed after the last.
    resolutionChangedLines.emplace(splice->resolvedLines.begin(), splice->resolvedLines.end());
#ifndef NDEBUG
    std::set<int64_t> changedLines;
    const auto addLineOf = [&](std::size_t index) {
      const document::ItemNode& row = *(*projected)[index];
      const document::ItemNode* item = document->item(row.id());
      changedLines.insert((item != nullptr ? *item : row).range().start.line);
    };
    for (const std::size_t index : splice->changed) addLineOf(index);
    for (const std::size_t index : splice->restamped) addLineOf(index);
    assert(std::is_sorted(splice->resolvedLines.begin(), splice->resolvedLines.end()) &&
           changedLines == *resolutionChangedLines &&
           "the lines the splice found changed are those of its changed and restamped rows");
#endif
    splicedLines = SplicedLines{.from = splice->windowStart,
                                .oldEnd = splice->oldMovedFrom,
                                .delta = splice->delta,
                                .itemDelta = std::ssize(splice->inserted) -
                                             static_cast<int64_t>(splice->last - splice->first),
                                .rowsSplicedFrom = stored.get(),
                                .rowsAt = splice->first,
                                .rowsMade = splice->inserted.size(),
                                .rowsRemade = splice->changed,
                                .replacedChangedInPlace = input.windowTookEditsInPlace};
    // The rows of a retitled section (below the edited lines, up to the next section) read
    // another heading: they are told as made again, and their lines as changed.
    if (!splice->retitled.empty()) {
      std::vector<std::size_t> remade;
      remade.reserve(splice->changed.size() + splice->retitled.size());
      std::set_union(splice->changed.begin(), splice->changed.end(), splice->retitled.begin(),
                     splice->retitled.end(), std::back_inserter(remade));
      splicedLines->rowsRemade = std::move(remade);
      for (const std::size_t index : splice->retitled)
        resolutionChangedLines->insert((*projected)[index]->range().start.line);
    }
  }
  // A pass over the head of an edit wrote only to items of the rows made afresh or of the
  // touched lines: their lines join the changed ones, and every other link answers as before.
  // After a pass over the whole note any link's row may have changed.
  bool noteLinksMayHaveChanged = links.answeredLinkLines.has_value();
  if (noteLinksMayHaveChanged && links.headOnly && resolutionChangedLines) {
    resolutionChangedLines->insert(links.answeredLinkLines->begin(),
                                   links.answeredLinkLines->end());
    noteLinksMayHaveChanged = false;
  }
  const std::vector<ChangedRow>* rows = changedRows ? &*changedRows : nullptr;
  const LineSplice* spliced = splice ? &*splice : nullptr;
  const Digests digests = recordDigests(path, *projected, input, links, rows, spliced);

  SyncResult result{
      .completionResults = output.completionResults,
      .actionLineStates = output.actionLineStates,
      .clauseAsPayloadLines = output.clauseAsPayloadLines,
      .moveMatches = output.moveMatches,
      .nodes = kf::SharedList<document::ItemPtr>(std::shared_ptr<const ItemList>(projected)),
      .nodesChanged = digests.nodesChanged,
      .processedItems = {},
      .editEvents = toEditEvents(output.editEvents),
      .footnotePairs = std::move(pairs),
      .document = document,
      .nodesHash = digests.nodesHash,
      .renderStructureFold = digests.renderStructureFold,
      .touched = input.touched,
      .noteLinkStateUnchanged = links.noteLinkStateUnchanged,
      // A pass that rewrote no item's links left every link's row drawing as it did.
      .noteLinksMayHaveChanged = noteLinksMayHaveChanged,
      .resolutionChangedLines = std::move(resolutionChangedLines),
      .splicedLines = splicedLines,
      .sectionsRetitled = splice && splice->sectionsRetitled,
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
    // A heading's text reaches the section of every row below it: those rows are made afresh
    // as far as the row that opens the next section. A line that turned into a heading or out
    // of one moves a section's start, which every row is made afresh for.
    const bool wasHeading = stored[*index]->type() == markup::ItemType::heading;
    const bool isHeading = rows.back().located.item->type() == markup::ItemType::heading;
    if (wasHeading != isHeading) return std::nullopt;
    if (!isHeading) continue;
    for (std::size_t i = *index + 1; i < stored.size(); ++i) {
      if (!addRow(i, stored[i]->id())) return std::nullopt;
      const markup::ItemType type = stored[i]->type();
      if (type == markup::ItemType::heading || type == markup::ItemType::horizontalRule) break;
    }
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

void SyncEngine::retireAfterRows(std::shared_ptr<const void> held) {
  // Another holder keeps it alive: letting go of it here frees nothing.
  if (held == nullptr || held.use_count() > 1) return;
  std::shared_ptr<const void>& slot = *state_->retired_;
  // A release is on its way while the slot holds something; an older retiree is freed now.
  const bool releasePosted = slot != nullptr;
  slot = std::move(held);
  if (releasePosted) return;
  kf::postToMainAfterEvents([retired = std::weak_ptr(state_->retired_)] {
    if (const auto slot = retired.lock()) slot->reset();
  });
}

void SyncEngine::recordResolve(const std::shared_ptr<document::DocumentNode>& document,
                               const kf::Text& path, ProjectInput& input) {
  state_->lastResolverOutput_.insert(input.resolverOutput, path);
  if (input.resolveState) {
    state_->lastCoreResult_.insert(
        std::make_shared<resolution::IncrementalResolveState>(std::move(*input.resolveState)),
        path);
    input.resolveState.reset();
  } else if (!input.resolutionReused) {
    // An output adopted without its state (a cached resolution): a state left from an earlier
    // resolve would pair the next incremental run with the wrong result.
    state_->lastCoreResult_.removeValue(path);
  }
  state_->lastResolvedDoc_.insert(std::weak_ptr<const document::DocumentNode>(document), path);
  state_->lastResolveConfig_.insert(input.resolveConfig, path);
}

void SyncEngine::recordFingerprint(const document::DocumentNode& document, const kf::Text& path,
                                   ProjectInput& input, const LineSplice* splice) {
  // The gate's patches are patches of the stored fingerprint while nothing stored one since it
  // read it (a sync of this note or another while this one waited on its resolve). Whatever is
  // stored below, a gate that read a fingerprint before it no longer patches it.
  const bool patchesStand = input.f1PatchedStore == state_->fingerprintsStored_;
  ++state_->fingerprintsStored_;
  // The gate patched the stored rows for an edit that moved no line: they are the rows of the
  // document as it stands, which the next line-count edit moves from.
  const auto standFor = [&] {
    std::optional<resolution::ResolutionContexts> contexts =
        state_->perNodeResolutionCtx_.take(path);
    contexts->standFor(document);
    assert(*contexts == resolution::resolutionSubhashes(document).contexts &&
           "the contexts of a patched fingerprint are those of the document");
    state_->perNodeResolutionCtx_.insert(std::move(*contexts), path);
  };
  if (input.f1PatchedSubhashes && state_->perNodeResolutionCtx_.contains(path)) {
    assert(*input.f1PatchedSubhashes == resolution::resolutionSubhashes(document).subhashes &&
           "a patched fingerprint is the fingerprint of the document");
    state_->perNodeResolutionSubhash_.insert(std::move(*input.f1PatchedSubhashes), path);
    standFor();
    ++counters_.fingerprintPatched;
    return;
  }
  if (input.f1SubhashPatches && patchesStand && state_->perNodeResolutionCtx_.contains(path)) {
    // The gate found the list stored and nothing has stored one since: patched where it stands,
    // and stored again as a new list would be.
    std::optional<std::vector<uint64_t>> stored = state_->perNodeResolutionSubhash_.take(path);
    assert(stored && "the gate that made the patches read the stored fingerprint");
    if (stored) {
      for (const auto& [index, hash] : *input.f1SubhashPatches) (*stored)[index] = hash;
      assert(*stored == resolution::resolutionSubhashes(document).subhashes &&
             "a patched fingerprint is the fingerprint of the document");
      state_->perNodeResolutionSubhash_.insert(std::move(*stored), path);
      standFor();
      ++counters_.fingerprintPatched;
      return;
    }
  }
  std::optional<resolution::ResolutionFingerprint> fingerprint;
  if (splice != nullptr && state_->perNodeResolutionSubhash_.contains(path) &&
      state_->perNodeResolutionCtx_.contains(path)) {
    // The stored fingerprint is the one of the rows the splice was made from. Its lists are
    // taken out of the maps, not copied: the fingerprint below is stored in their place.
    fingerprint =
        resolution::movedFingerprint({.subhashes = *state_->perNodeResolutionSubhash_.take(path),
                                      .contexts = *state_->perNodeResolutionCtx_.take(path)},
                                     document,
                                     {.first = splice->first,
                                      .last = splice->last,
                                      .inserted = splice->inserted.size(),
                                      .delta = splice->delta,
                                      .startNode = splice->walkNode,
                                      .startRow = splice->walkRow});
    if (fingerprint) ++counters_.fingerprintMoved;
  }
  if (!fingerprint) fingerprint = resolution::resolutionSubhashes(document);
  assert(*fingerprint == resolution::resolutionSubhashes(document) &&
         "a moved fingerprint is the fingerprint of the document");
  state_->perNodeResolutionSubhash_.insert(std::move(fingerprint->subhashes), path);
  state_->perNodeResolutionCtx_.insert(std::move(fingerprint->contexts), path);
}

SyncEngine::LinkPhase SyncEngine::resolveNoteLinks(document::DocumentNode& document,
                                                   const kf::Text& path,
                                                   const ProjectInput& input) {
  resolution::NoteLinkResolving* resolver =
      noteLinkResolverProvider_ ? noteLinkResolverProvider_() : nullptr;
  if (resolver == nullptr) return {};
  if (input.resolutionReused || input.incrementalResolve) {
    const int64_t* applied = state_->lastNoteLinkGeneration_.peek(path);
    const int64_t appliedGeneration =
        applied != nullptr ? *applied : std::numeric_limits<int64_t>::min();
    const auto* record = state_->lastNoteLinks_.peek(path);
    const auto& touchedLines = input.touched.touchedLines;
    const bool linkLineTouched =
        record != nullptr && sharesLine(record->outcome.linkLines, touchedLines);
    if (resolver->generation() == appliedGeneration && input.touched.touchedNoteLinkLines.empty() &&
        !linkLineTouched) {
      ++counters_.noteLinkSkipped;
      // Words typed in place on lines without links, on the very tree the last pass saw (the
      // edits followed since run from its revision to this one), moved no line and replaced no
      // node: the last pass's findings are those of the tree as it stands, and a windowed edit
      // of this revision may take over those of its tail.
      const auto* edits = state_->treeEdits_.peek(path);
      if (record != nullptr && edits != nullptr && edits->revisionBefore == record->revision &&
          edits->revisionAfter == document.revision() && !input.touched.lineStructureChanged &&
          !input.touched.fellBackToFullRebuild) {
        std::optional<State::NoteLinkRecord> standing = state_->lastNoteLinks_.take(path);
        standing->revision = document.revision();
        state_->lastNoteLinks_.insert(std::move(*standing), path);
      }
      return LinkPhase{.noteLinkStateUnchanged = true};
    }
  }
  bool headOnly = false;
  resolution::NoteLinkResolutionPass::Outcome outcome =
      kf::timePhase(input.recorder, "NoteLinkResolve",
                    [&] { return noteLinkPass(document, path, *resolver, headOnly); });
  // Most passes after an edit answer every link as before: there are then no lines to copy. The
  // record keeps none: the next pass reports its own.
  std::optional<std::set<int64_t>> answeredLinkLines;
  if (!outcome.rewrittenLines.empty())
    answeredLinkLines.emplace(outcome.rewrittenLines.begin(), outcome.rewrittenLines.end());
  std::vector<int64_t>().swap(outcome.rewrittenLines);
  state_->lastNoteLinks_.insert(State::NoteLinkRecord{.outcome = std::move(outcome),
                                                      .revision = document.revision(),
                                                      .generation = resolver->generation()},
                                path);
  return LinkPhase{.answeredLinkLines = std::move(answeredLinkLines),
                   .noteLinkStateUnchanged = false,
                   .headOnly = headOnly};
}

resolution::NoteLinkResolutionPass::Outcome SyncEngine::noteLinkPass(
    document::DocumentNode& document, const kf::Text& path, resolution::NoteLinkResolving& resolver,
    bool& headOnly) {
  namespace pass = resolution::NoteLinkResolutionPass;
  const auto* record = state_->lastNoteLinks_.peek(path);
  const document::WindowedEditRecord* edit = document.lastWindowedEdit();
  // Words edited in place leave the tree no record: the edits the sync followed since its gate
  // vouch for the nodes before and after the edited ones, as a windowed edit's record does.
  std::optional<document::WindowedEditRecord> followed;
  const std::size_t nodes = document.children().size();
  if (const auto* edits = state_->treeEdits_.peek(path);
      edit == nullptr && edits != nullptr && edits->revisionAfter == document.revision() &&
      edits->tailNodes <= nodes) {
    followed = document::WindowedEditRecord{
        .revisionBefore = edits->revisionBefore,
        .revisionAfter = edits->revisionAfter,
        .lineShift = edits->lineShift,
        .firstChildBelow = nodes - edits->tailNodes,
        .firstChildReplaced = std::min(edits->headNodes, nodes - edits->tailNodes)};
    edit = &*followed;
  }
  // The nodes below the window are the ones the last pass saw, moved with their lines, and
  // those above it the ones it saw there: only the nodes the edits replaced can hold a link
  // that is new, gone or edited. The last pass's findings are handed to this one, whose record
  // takes their place.
  if (record != nullptr && edit != nullptr && edit->revisionBefore == record->revision &&
      record->generation == resolver.generation()) {
    ++counters_.noteLinkHeadOnly;
    // A record whose tail lies past the tree's nodes has the pass walk the whole note.
    headOnly = edit->firstChildBelow <= document.children().size();
    std::optional<State::NoteLinkRecord> prior = state_->lastNoteLinks_.take(path);
    return pass::resolveHead(document, path, resolver,
                             {.firstReplaced = edit->firstChildReplaced,
                              .firstChild = edit->firstChildBelow,
                              .lineShift = edit->lineShift,
                              .prior = std::move(prior->outcome)});
  }
  return pass::resolve(document, path, resolver);
}

SyncResult SyncEngine::cachedSyncResult(const std::shared_ptr<document::DocumentNode>& document,
                                        const kf::Text& path,
                                        document::TouchedCategories touched) const {
  SyncResult result;
  if (const auto* output = state_->lastResolverOutput_.peek(path); output != nullptr && *output) {
    result.completionResults = (*output)->completionResults;
    result.actionLineStates = (*output)->actionLineStates;
    result.clauseAsPayloadLines = (*output)->clauseAsPayloadLines;
  }
  const auto* projected = state_->lastProjectedNodes_.peek(path);
  result.nodes =
      projected != nullptr
          ? kf::SharedList<document::ItemPtr>(std::shared_ptr<const ItemList>(*projected))
          : kf::SharedList(flattenedItems(*document));
  if (const auto* derived = state_->lastDerivedProcessedItems_.peek(path)) {
    result.processedItems = kf::SharedList<markup::ProcessedItem>(
        std::shared_ptr<const std::vector<markup::ProcessedItem>>(*derived));
  }
  if (const auto* pairs = state_->footnotes_.lastFootnotePairs().peek(path))
    result.footnotePairs = *pairs;
  result.document = document;
  if (const int64_t* hash = state_->lastSyncHashes_.peek(path)) result.nodesHash = *hash;
  if (const int64_t* fold = state_->lastRenderStructureFold_.peek(path))
    result.renderStructureFold = *fold;
  result.touched = std::move(touched);
  return result;
}

}  // namespace kestrow::sync
