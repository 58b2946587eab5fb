#include "core/resolution/tree/ResolvePipeline.h"

#include <algorithm>
#include <cassert>
#include <span>
#include <utility>
#include <variant>

#include "core/document/DocumentNode.h"
#include "core/resolution/incremental/DirectiveStructureMaintenance.h"
#include "core/resolution/incremental/IncrementalPreparation.h"
#include "core/resolution/incremental/IncrementalSeeds.h"
#include "core/resolution/incremental/PoolStructures.h"
#include "core/resolution/incremental/TaskIndexMaintenance.h"
#include "core/resolution/incremental/VerdictRefs.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/PoolWordPositions.h"
#include "core/resolution/tree/ResolutionApplication.h"
#include "core/resolution/tree/ResolvePipelineInstances.h"
#include "platform/base/Exec.h"

namespace kestrow::resolution {

namespace {

using document::NodeID;

void addWordKeys(const DocumentResult& result, DocumentIDSet& out) {
  for (const auto& [id, words] : result.wordsToCache) out.insert(id);
  for (const auto& [id, words] : result.directiveWordsToCache) out.insert(id);
}

void addResolvedTarget(const DocumentResult& result, const NodeID& directive, DocumentIDSet& out) {
  const auto ref = result.primaryRefs.find(directive);
  if (ref == result.primaryRefs.end()) return;
  if (const auto* resolved = std::get_if<CoreResolution<NodeID>::Resolved>(&ref->second.value)) {
    out.insert(resolved->target);
  }
}

template <class T>
const T* pointerTo(const std::optional<T>& value) {
  return value ? &*value : nullptr;
}

}  // namespace

DocumentIDSet changedResolutionIDs(const DocumentResult& prior, const DocumentResult& current) {
  DocumentIDSet changed;
  detail::addChangedKeys(prior.statuses, current.statuses, changed);
  detail::addChangedKeys(prior.primaryRefs, current.primaryRefs, changed);
  detail::addChangedKeys(prior.destRefs, current.destRefs, changed);
  addWordKeys(current, changed);
  return changed;
}

namespace {

bool stampedWithin(const NodeStatus& status, const ResolutionCore::IncrementalSegment& segment) {
  const auto within = [&](const std::optional<int64_t>& line) {
    return line && *line > segment.lowerBarrier && *line <= segment.upperRule;
  };
  return within(status.completedByLine) || within(status.removedByLine);
}

template <class Map>
std::optional<typename Map::mapped_type> valueOf(const Map& map, const NodeID& key) {
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

template <class Map, class Records>
void addChangedRecords(const Records& records, const Map& current, DocumentIDSet& out) {
  for (const auto& [key, value] : records) {
    if (valueOf(current, key) != value) out.insert(key);
  }
}

}  // namespace

SegmentPriorRecords segmentPriorRecords(const DocumentResult& prior,
                                        const ResolutionCore::IncrementalSegment& segment,
                                        const std::vector<DocumentEntry>& entries,
                                        const StampLines* stampLines,
                                        const DocumentIDSet* changedIDs) {
  SegmentPriorRecords records{.segment = segment, .everyStatus = prior.statuses};
  const auto [first, last] = ResolutionCore::segmentEntries(segment, entries);
  records.statuses.reserve(static_cast<std::size_t>(last - first));
  for (auto entry = first; entry != last; ++entry) {
    records.statuses.emplace_back(entry->id, valueOf(prior.statuses, entry->id));
    // Most entries of a segment are content: their references are looked up only when they
    // may hold one.
    if (changedIDs != nullptr && !isActionDirective(entry->type) &&
        !changedIDs->contains(entry->id)) {
      assert(!prior.primaryRefs.contains(entry->id) && !prior.destRefs.contains(entry->id) &&
             "only a directive, or an entry that was one before it changed, holds references");
      continue;
    }
    records.primaryRefs.emplace_back(entry->id, valueOf(prior.primaryRefs, entry->id));
    records.destRefs.emplace_back(entry->id, valueOf(prior.destRefs, entry->id));
  }
  if (stampLines == nullptr) {
    for (const auto& [id, status] : prior.statuses) {
      if (stampedWithin(status, segment)) records.statuses.emplace_back(id, status);
    }
    return records;
  }
  // Lines strictly above the barrier down to the closing rule; a line may name a stamp that is
  // gone, so each status is checked.
  stampLines->forEachIn(
      segment.lowerBarrier + 1, segment.upperRule, [&](int64_t, const NodeID& id) {
        const auto status = prior.statuses.find(id);
        if (status != prior.statuses.end() && stampedWithin(status->second, segment)) {
          records.statuses.emplace_back(status->first, status->second);
        }
      });
  return records;
}

namespace {

void addStamps(const NodeID& id, const NodeStatus& status, StampLines& stampLines) {
  if (status.completedByLine) stampLines.add(*status.completedByLine, id);
  if (status.removedByLine) stampLines.add(*status.removedByLine, id);
}

}  // namespace

StampLines stampLinesOf(const DocumentResult::Statuses& statuses) {
  std::vector<StampLines::Stamp> stamps;
  for (const auto& [id, status] : statuses) {
    if (status.completedByLine) stamps.emplace_back(*status.completedByLine, id);
    if (status.removedByLine) stamps.emplace_back(*status.removedByLine, id);
  }
  return StampLines::of(std::move(stamps));
}

void updateStampLines(StampLines& stampLines, const DocumentResult::Statuses& statuses,
                      const DocumentIDSet& changed) {
  if (stampLines.size() > 2 * statuses.size() + 1024) {
    stampLines = stampLinesOf(statuses);
    return;
  }
  for (const NodeID& id : changed) {
    if (const auto status = statuses.find(id); status != statuses.end()) {
      addStamps(id, status->second, stampLines);
    }
  }
}

DocumentIDSet changedSegmentIDs(const SegmentPriorRecords& prior, const DocumentResult& current) {
  DocumentIDSet changed;
  addChangedRecords(prior.statuses, current.statuses, changed);
  addChangedRecords(prior.primaryRefs, current.primaryRefs, changed);
  addChangedRecords(prior.destRefs, current.destRefs, changed);
  // A status stamped from inside that was not kept differs from the prior one, which was not
  // stamped from inside; one that was kept is compared again, to the same answer.
  current.statuses.forEachInShardsNotSharedWith(
      prior.everyStatus, [&](const NodeID& id, const NodeStatus& status) {
        if (stampedWithin(status, prior.segment) && valueOf(prior.everyStatus, id) != status) {
          changed.insert(id);
        }
      });
  addWordKeys(current, changed);
  return changed;
}

std::optional<DocumentIDSet> computeApplyScope(const DocumentResult& result,
                                               const LineChunkedMap<NodeID>& dirIdByLine,
                                               const DocumentResult* convergencePrior,
                                               const DocumentResult* priorSeed,
                                               const DocumentIDSet* maintainedChangedIDs) {
  DocumentIDSet scope;
  if (maintainedChangedIDs) scope = *maintainedChangedIDs;
  // Only an overlay result (it names the statuses it cleared) is bounded by its affected lines.
  // A complete convergence result may also have wound back and resolved again the moves,
  // removals and write-tos below the note's first one, which no affected line names: like a
  // segment result it is compared with the result it started from.
  const bool overlay = result.convergenceClearedKeys.has_value();
  if (overlay && result.convergenceApplyScopeIDs) {
    scope.insert(result.convergenceApplyScopeIDs->begin(), result.convergenceApplyScopeIDs->end());
    addWordKeys(result, scope);
    return scope;
  }
  if (!overlay || !result.convergenceAffectedLines) {
    const DocumentResult* prior = convergencePrior ? convergencePrior : priorSeed;
    if (!prior) return std::nullopt;
    scope.merge(changedResolutionIDs(*prior, result));
    return scope;
  }
  for (const int64_t line : *result.convergenceAffectedLines) {
    const auto directive = dirIdByLine.find(line);
    if (directive == dirIdByLine.end()) continue;
    scope.insert(directive->second);
    if (convergencePrior) addResolvedTarget(*convergencePrior, directive->second, scope);
    addResolvedTarget(result, directive->second, scope);
  }
  addWordKeys(result, scope);
  return scope;
}

std::optional<OffMainResolveResult> resolveOffMain(OffMainResolveInput input,
                                                   const CancellationProbe& isCancelled,
                                                   const ResolvePhaseTimer& timer) {
  ResolvePhaseClock clock(timer);
  // After a line-count edit the prior seed and structures come in the note's former lines.
  movePendingLines(input);
  closePendingHeadingSegment(input);
  const DocumentIDSet* changedIDs = pointerTo(input.maintainedChangedIDs);
  const std::span<const DocumentEntry> changedEntries(input.changedEntries);

  // The input owns its prior structures: they are patched in place, not copied. The task index
  // and the pools cut words through one memo, so a task's words are one shared list; the memo
  // (a copy of every display text) is dropped before the core runs.
  std::optional<ResolutionCore::WordsMemo> wordsMemo(std::in_place);
  DocumentTaskIndex taskIndex = ResolutionCore::maintainTaskIndex<NodeID>(
      std::move(input.priorTaskIndex), input.entries, changedIDs, input.inlineFormattingDisabled,
      changedEntries, &*wordsMemo);
  DocumentDirectiveStructures directiveStructures =
      ResolutionCore::maintainDirectiveStructures<NodeID>(
          std::move(input.priorDirectiveStructures), input.entries, changedIDs,
          input.inlineFormattingDisabled, changedEntries);
  ResolutionCore::PoolWords<NodeID> poolWords;
  DocumentPoolStructures pools = ResolutionCore::maintainPoolStructures<NodeID>(
      std::move(input.priorPoolStructures), input.entries, changedIDs,
      input.inlineFormattingDisabled, poolWords, changedEntries, &*wordsMemo);
  wordsMemo.reset();
  // While the core runs, the words the pools computed are read from the pools' own candidates.
  std::optional<PoolWordPositions> poolWordPositions =
      PoolWordPositions::takeFrom(poolWords, pools, input.entries);
  clock.report(ResolvePhase::maintain);

  auto options = documentRunOptions(input,
                                    {.taskIndex = &taskIndex,
                                     .directiveStructures = &directiveStructures,
                                     .poolStructures = &pools},
                                    timer);
  options.isCancelled = isCancelled;
  options.lentPoolStructures = &pools;
  ResolutionCore::HeadingListBox headingBox =
      input.headingBox ? std::move(*input.headingBox) : ResolutionCore::HeadingListBox{};
  options.headingBox = &headingBox;
  // A segment run takes the input's prior seed over rather than copying it. What the apply scope
  // compares is kept first: the records the segment can change. (A segment is only taken where
  // nothing inside it acts outside it: a negation inside takes back stamps of directives inside,
  // whose targets are inside too.)
  std::optional<SegmentPriorRecords> segmentRecords;
  // The seed's stamp lines, when the input brought them: kept up to date for the next run.
  std::optional<StampLines> stampLines = std::move(input.priorStampLines);
#ifndef NDEBUG
  std::optional<DocumentResult> wholePriorSeed;
#endif
  if (input.incrementalSegment && input.priorSeed && !input.convergence) {
    segmentRecords = segmentPriorRecords(*input.priorSeed, *input.incrementalSegment, input.entries,
                                         pointerTo(stampLines), changedIDs);
#ifndef NDEBUG
    wholePriorSeed = *input.priorSeed;
#endif
    options.handedOverPriorSeed = &*input.priorSeed;
    options.changedIDs = changedIDs;
  }
  DocumentResult result = ResolutionCore::resolve(input.entries, options);
  clock.report(ResolvePhase::core);
  if (isCancelled && isCancelled()) return std::nullopt;

  // Words the pools computed are the entries' current words: they win over the core's. When the
  // core computed none, the pools' map is taken over whole rather than copied node by node into
  // a second map of every candidate of the note.
  if (poolWordPositions) poolWords = poolWordPositions->words(pools, input.entries);
  poolWordPositions.reset();
  if (result.wordsToCache.empty()) {
    result.wordsToCache.swap(poolWords);
  } else {
    for (auto& [id, words] : poolWords) result.wordsToCache.insert_or_assign(id, std::move(words));
    poolWords.clear();
  }
  std::optional<DocumentIDSet> applyScope;
  if (segmentRecords) {
    applyScope = changedSegmentIDs(*segmentRecords, result);
    if (changedIDs) applyScope->insert(changedIDs->begin(), changedIDs->end());
#ifndef NDEBUG
    assert(applyScope == computeApplyScope(result, directiveStructures.dirIdByLine, nullptr,
                                           &*wholePriorSeed, changedIDs) &&
           "the segment's kept records name every item a full comparison does");
#endif
    if (stampLines) {
      // Every status that differs from the seed's is in the apply scope.
      updateStampLines(*stampLines, result.statuses, *applyScope);
#ifndef NDEBUG
      const std::vector<StampLines::Stamp> kept = stampLines->stamps();
      const std::vector<StampLines::Stamp> exact = stampLinesOf(result.statuses).stamps();
      assert(std::includes(kept.begin(), kept.end(), exact.begin(), exact.end()) &&
             "the kept stamp lines name every stamp of the result");
#endif
    }
  } else {
    stampLines.reset();
    applyScope = computeApplyScope(result, directiveStructures.dirIdByLine,
                                   input.convergence ? &input.convergence->prior : nullptr,
                                   pointerTo(input.priorSeed), changedIDs);
  }
  if (input.movedStampIDs && applyScope) {
    applyScope->insert(input.movedStampIDs->begin(), input.movedStampIDs->end());
  }
  clock.report(ResolvePhase::scope);

  // Where the words the run computed are looked for first when the finish caches them.
  std::vector<std::size_t> changedPositions;
  for (const DocumentEntry& entry : input.changedEntries) {
    const std::optional<std::size_t> position = entryIndex(entry.line, input.entries);
    if (position && input.entries[*position].id == entry.id) changedPositions.push_back(*position);
  }

  return OffMainResolveResult{.result = std::move(result),
                              .entries = std::move(input.entries),
                              .incrementalSegment = input.incrementalSegment,
                              .taskIndex = std::move(taskIndex),
                              .directiveStructures = std::move(directiveStructures),
                              .poolStructures = std::move(pools),
                              .applyScope = std::move(applyScope),
                              .structuralFlags = std::move(input.structuralFlags),
                              .extractRoute = input.extractRoute,
                              .spineEdit = std::move(input.spineEdit),
                              .convergenceFired = input.convergence.has_value(),
                              .segmentOutline = std::move(input.segmentOutline),
                              .stampLines = std::move(stampLines),
                              .headingBox = std::move(headingBox),
                              .treeRevision = input.treeRevision,
                              .changedPositions = std::move(changedPositions)};
}

OffMainResolveResult runPipeline(OffMainResolveInput input, const ResolvePhaseTimer& timer) {
  // Without a probe nothing can cancel the run, so it always answers.
  return *resolveOffMain(std::move(input), {}, timer);
}

namespace {

// Caches the lists of `entry` found in the maps; counts them. An empty map is not asked: a note
// whose directives all keep their words would otherwise hash every entry's id for nothing.
// Inlined into the walks: a call per entry would cost as much as the lookups.
[[gnu::always_inline]] inline std::size_t cacheWordsOn(
    DocumentEntry& entry, const DocumentWords& wordsToCache,
    const DocumentDirectiveWords& directiveWordsToCache) {
  std::size_t found = 0;
  if (!wordsToCache.empty()) {
    if (const auto words = wordsToCache.find(entry.id); words != wordsToCache.end()) {
      entry.cachedWords = words->second;
      ++found;
    }
  }
  if (!directiveWordsToCache.empty()) {
    if (const auto words = directiveWordsToCache.find(entry.id);
        words != directiveWordsToCache.end()) {
      entry.setCachedDirectiveWords(words->second);
      ++found;
    }
  }
  return found;
}

}  // namespace

std::vector<DocumentEntry> refreshCachedWords(std::vector<DocumentEntry> entries,
                                              const DocumentWords& wordsToCache,
                                              const DocumentDirectiveWords& directiveWordsToCache,
                                              const ResolutionCore::IncrementalSegment* segment,
                                              std::span<const std::size_t> changedPositions) {
  kf::assertMain();
  if (wordsToCache.empty() && directiveWordsToCache.empty()) return entries;
  // Counts the lists cached on the entries in [first, last).
  const auto refresh = [&](auto first, auto last) {
    std::size_t found = 0;
    for (auto entry = first; entry != last; ++entry) {
      found += cacheWordsOn(*entry, wordsToCache, directiveWordsToCache);
    }
    return found;
  };
  // Once every list has found its entry, the rest of the note has nothing to take. Otherwise
  // the next wider look follows (refreshing an entry twice with the same list changes nothing).
  const std::size_t wanted = wordsToCache.size() + directiveWordsToCache.size();
  if (!changedPositions.empty()) {
    // A run that starts from cached words computes them for the entries that changed only: a
    // letter typed in a heading resolves the whole note, yet computes the words of one entry.
    // Each position is counted once, so that a position named twice cannot stand for a list
    // not yet found.
    std::vector<std::size_t> positions(changedPositions.begin(), changedPositions.end());
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::size_t found = 0;
    for (const std::size_t position : positions) {
      if (position < entries.size()) {
        found += cacheWordsOn(entries[position], wordsToCache, directiveWordsToCache);
      }
    }
    if (found == wanted) return entries;
  }
  if (segment != nullptr) {
    // A segment run computes words for the segment's entries.
    const auto [first, last] = ResolutionCore::segmentEntries(*segment, entries);
    const auto begin = entries.begin() + (first - entries.cbegin());
    const auto end = entries.begin() + (last - entries.cbegin());
    if (refresh(begin, end) == wanted) return entries;
  }
  refresh(entries.begin(), entries.end());
  return entries;
}

IncrementalResolveState finishedState(OffMainResolveResult run,
                                      const IncrementalResolveState* prior) {
  kf::assertMain();
  const DocumentDirectiveStructures* directiveStructures = pointerTo(run.directiveStructures);
  const DocumentTaskIndex* taskIndex = pointerTo(run.taskIndex);

  DocumentResult seed;
  std::optional<DocumentVerdictRefs> verdictRefs;
  if (run.result.convergenceClearedKeys && prior) {
    DocumentVerdictRefs start = prior->verdictRefs
                                    ? *prior->verdictRefs
                                    : ResolutionCore::buildVerdictRefs(
                                          prior->seed.primaryRefs, directiveStructures, taskIndex);
    verdictRefs =
        ResolutionCore::updateVerdictRefs(std::move(start), prior->seed.primaryRefs,
                                          run.result.primaryRefs, directiveStructures, taskIndex);
    seed = ResolutionCore::mergeConvergence(prior->seed, run.result);
  } else {
    seed = std::move(run.result);
    // Only a convergence run reads the verdict references. A note that cannot take that route
    // leaves them out rather than build them over every directive on each keystroke; should an
    // edit make it eligible, the first convergence run works without them and its finish builds
    // them from the seed.
    if (!run.structuralFlags || run.structuralFlags->convergenceEligible) {
      verdictRefs =
          ResolutionCore::buildVerdictRefs(seed.primaryRefs, directiveStructures, taskIndex);
    }
  }

  std::vector<DocumentEntry> entries = std::move(run.entries);
  std::vector<std::size_t> changedPositions = std::move(run.changedPositions);
  if (run.spineEdit && run.spineEdit->position >= 0 &&
      run.spineEdit->position < static_cast<int64_t>(entries.size())) {
    changedPositions.push_back(static_cast<std::size_t>(run.spineEdit->position));
    entries[changedPositions.back()] = run.spineEdit->entry;
  }
  entries = refreshCachedWords(std::move(entries), seed.wordsToCache, seed.directiveWordsToCache,
                               run.incrementalSegment ? &*run.incrementalSegment : nullptr,
                               changedPositions);

  return {.seed = std::move(seed),
          .entries = std::move(entries),
          .taskIndex = std::move(run.taskIndex),
          .directiveStructures = std::move(run.directiveStructures),
          .poolStructures = std::move(run.poolStructures),
          .verdictRefs = std::move(verdictRefs),
          .structuralFlags = std::move(run.structuralFlags),
          .extractRoute = run.extractRoute,
          .segmentOutline = std::move(run.segmentOutline),
          // A merged seed is not the run's result: its stamp lines are not known.
          .stampLines =
              run.result.convergenceClearedKeys && prior ? std::nullopt : std::move(run.stampLines),
          .headingBox = std::move(run.headingBox)};
}

namespace {

// A result written to every item has put its computed words into the tree, and the state's
// entries hold them too: no later resolve reads them from the seed (the next one starts its
// own), so the state need not keep them. One written to a part of the tree keeps them, for a
// caller that writes the whole seed again (a state that was ahead of the tree).
void dropWordsWrittenToTree(DocumentResult& seed) {
  DocumentResult::WordsToCache().swap(seed.wordsToCache);
  DocumentResult::DirectiveWordsToCache().swap(seed.directiveWordsToCache);
}

}  // namespace

FinishedResolve finishResolve(OffMainResolveResult run, document::DocumentNode& document,
                              const IncrementalResolveState* prior, const ResolvePhaseTimer& timer,
                              const TreeItemRows* items) {
  kf::assertMain();
  const std::optional<ResolutionCore::IncrementalSegment> segment = run.incrementalSegment;
  std::optional<DocumentIDSet> applyScope = std::move(run.applyScope);
  // Entries taken from this very tree, which nothing changed since: they stand for the tree the
  // finish leaves.
  const bool fromThisTree = run.treeRevision == document.revision();
  IncrementalResolveState state = finishedState(std::move(run), prior);
  applyToTree(state.seed, document,
              {.segment = segment, .applyScope = pointerTo(applyScope), .items = items}, timer);
  if (fromThisTree) state.treeRevision = document.revision();
  if (!segment && !applyScope) dropWordsWrittenToTree(state.seed);
  ResolverOutput<NodeID> output = state.seed.output();
  return {
      .output = std::move(output), .state = std::move(state), .applyScope = std::move(applyScope)};
}

}  // namespace kestrow::resolution
