#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"

// How an incremental run starts from the previous result: what it copies, and what it takes
// back for the directives it is about to resolve again.
namespace kestrow::resolution::ResolutionCore {

// The decisions of a previous result, without its word caches (they went back into the
// document) and without its convergence fields (they described that run). Edit events are
// filtered separately by each kind of run.
template <ResolutionIdentity ID>
ResolutionResult<ID> decisionsOf(const ResolutionResult<ID>& prior) {
  ResolutionResult<ID> seed;
  seed.statuses = prior.statuses;
  seed.actionLineStates = prior.actionLineStates;
  seed.completionResults = prior.completionResults;
  seed.clauseAsPayloadLines = prior.clauseAsPayloadLines;
  seed.sectionOverrides = prior.sectionOverrides;
  seed.moveMatches = prior.moveMatches;
  seed.writeToResolutions = prior.writeToResolutions;
  seed.primaryRefs = prior.primaryRefs;
  seed.destRefs = prior.destRefs;
  return seed;
}

// The events a segment run does not recompute: those triggered at or above `lowerBarrier` or at
// or below `upperRule`. Order is kept.
inline std::vector<ResolverEditEvent> keepEditEventsOutside(
    const std::vector<ResolverEditEvent>& events, const IncrementalSegment& segment) {
  std::vector<ResolverEditEvent> kept;
  std::copy_if(events.begin(), events.end(), std::back_inserter(kept), [&](const auto& event) {
    return event.triggerLine <= segment.lowerBarrier || event.triggerLine >= segment.upperRule;
  });
  return kept;
}

// The events a convergence run does not recompute: those not triggered on an affected line.
inline std::vector<ResolverEditEvent> keepEditEventsNotIn(
    const std::vector<ResolverEditEvent>& events, const std::set<int64_t>& affectedLines) {
  std::vector<ResolverEditEvent> kept;
  std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
               [&](const auto& event) { return !affectedLines.contains(event.triggerLine); });
  return kept;
}

// What `clearDirectiveRecords` takes back for an entry that is not an action directive and was
// not one before the edit: its references and write-to resolution, which only a directive holds,
// are not looked for.
template <ResolutionIdentity ID>
void clearContentRecords(const ResolutionEntry<ID>& entry, ResolutionResult<ID>& result) {
  assert(!result.primaryRefs.contains(entry.id) && !result.destRefs.contains(entry.id) &&
         !result.writeToResolutions.contains(entry.id) &&
         "only a directive, or an entry that was one before it changed, holds references");
  result.statuses.erase(entry.id);
  result.sectionOverrides.erase(entry.id);
  result.actionLineStates.erase(entry.line);
  result.completionResults.erase(entry.line);
  result.clauseAsPayloadLines.erase(entry.line);
  result.moveMatches.erase(entry.line);
}

// What `clearContentRecords` takes back for an entry whose line held no verdict in `result`:
// the records keyed by its identity only. The line records (verdict, completion flag, clause
// flag, move match) are written on the lines of action directives, and the clause flag on find
// lines too, so an item that is neither and was neither before the edit has none to give back.
template <ResolutionIdentity ID>
void clearItemRecords(const ResolutionEntry<ID>& entry, ResolutionResult<ID>& result) {
  assert(!isActionDirective(entry.type) && entry.type != markup::ItemType::find);
  assert(!result.actionLineStates.contains(entry.line) &&
         !result.completionResults.contains(entry.line) &&
         !result.clauseAsPayloadLines.contains(entry.line) &&
         !result.moveMatches.contains(entry.line) &&
         "only a directive or find line, or one that was before it changed, holds line records");
  assert(!result.primaryRefs.contains(entry.id) && !result.destRefs.contains(entry.id) &&
         !result.writeToResolutions.contains(entry.id) &&
         "only a directive, or an entry that was one before it changed, holds references");
  result.statuses.erase(entry.id);
  result.sectionOverrides.erase(entry.id);
}

// Takes back what a directive's line and identity hold in `result`: its status, references,
// verdict, clause flag, move match and write-to resolution. Its targets keep theirs.
template <ResolutionIdentity ID>
void clearDirectiveRecords(const ResolutionEntry<ID>& directive, ResolutionResult<ID>& result) {
  result.primaryRefs.erase(directive.id);
  result.destRefs.erase(directive.id);
  result.writeToResolutions.erase(directive.id);
  clearContentRecords(directive, result);
}

// The entries a segment run takes back: those strictly inside the segment and the rule closing
// it, as a range of the line-ordered `entries`.
template <ResolutionIdentity ID>
std::pair<typename std::vector<ResolutionEntry<ID>>::const_iterator,
          typename std::vector<ResolutionEntry<ID>>::const_iterator>
segmentEntries(const IncrementalSegment& segment, const std::vector<ResolutionEntry<ID>>& entries) {
  const auto first =
      std::upper_bound(entries.begin(), entries.end(), segment.lowerBarrier,
                       [](int64_t line, const ResolutionEntry<ID>& e) { return line < e.line; });
  const auto last =
      std::upper_bound(first, entries.end(), segment.upperRule,
                       [](int64_t line, const ResolutionEntry<ID>& e) { return line < e.line; });
  return {first, last};
}

// Seeds a segment run: everything the previous result held for the entries strictly inside
// the segment, and for the rule closing it, is taken back. `entries` ascend by line.
template <ResolutionIdentity ID>
ResolutionResult<ID> segmentSeed(const ResolutionResult<ID>& prior,
                                 const IncrementalSegment& segment,
                                 const std::vector<ResolutionEntry<ID>>& entries) {
  ResolutionResult<ID> seed = decisionsOf(prior);
  const auto [first, last] = segmentEntries(segment, entries);
  for (auto entry = first; entry != last; ++entry) clearDirectiveRecords(*entry, seed);
  seed.editEvents = keepEditEventsOutside(prior.editEvents, segment);
  return seed;
}

// The same seed made from a previous result the caller gives up: its maps are taken over and
// only the segment's records come out of them, instead of copying the whole result. With
// `changedIDs`, the items whose entries changed since `prior`, the references are looked for
// only on the action directives and the changed items, and the line records on those and on
// find lines.
template <ResolutionIdentity ID>
ResolutionResult<ID> segmentSeed(ResolutionResult<ID>&& prior, const IncrementalSegment& segment,
                                 const std::vector<ResolutionEntry<ID>>& entries,
                                 const std::unordered_set<ID>* changedIDs = nullptr) {
  ResolutionResult<ID> seed = std::move(prior);
  seed.wordsToCache.clear();
  seed.directiveWordsToCache.clear();
  seed.convergenceAffectedLines.reset();
  seed.convergenceApplyScopeIDs.reset();
  seed.convergenceClearedKeys.reset();
  const auto [first, last] = segmentEntries(segment, entries);
  for (auto entry = first; entry != last; ++entry) {
    if (changedIDs == nullptr || isActionDirective(entry->type) ||
        changedIDs->contains(entry->id)) {
      clearDirectiveRecords(*entry, seed);
    } else if (entry->type == markup::ItemType::find) {
      clearContentRecords(*entry, seed);
    } else {
      clearItemRecords(*entry, seed);
    }
  }
  std::erase_if(seed.editEvents, [&](const ResolverEditEvent& event) {
    return event.triggerLine > segment.lowerBarrier && event.triggerLine < segment.upperRule;
  });
  return seed;
}

// The directives a convergence closure cannot follow: it traces completions and tasks only.
// Removals and moves read and write the statuses completions read and write (with completion
// deleting tasks, in both directions), a rule removal changes the barriers below it, a heading
// removal and a move place items under other headings, and a write-to adds a candidate for
// everything below it. A materialized convergence run re-resolves every directive from the
// first of them down.
template <ResolutionIdentity ID>
bool isConvergenceConstruct(const ResolutionEntry<ID>& entry) {
  using markup::ItemType;
  return entry.type == ItemType::removal || entry.type == ItemType::move ||
         entry.type == ItemType::writeTo;
}

// The line of the first construct of the note, if it has one.
template <ResolutionIdentity ID>
std::optional<int64_t> firstConstructLine(const std::vector<ResolutionEntry<ID>>& entries) {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [](const auto& entry) { return isConvergenceConstruct(entry); });
  if (found == entries.end()) return std::nullopt;
  return found->line;
}

// Takes back, on a copy of the previous result, what the completion on an affected line above
// the first construct decided, so that resolving it again starts clean: its verdict and its
// previous target's whole status. A line that held a verdict but is no longer a directive loses
// its records too.
template <ResolutionIdentity ID>
void retractForConvergence(const ResolutionEntry<ID>& entry, const ResolutionResult<ID>& prior,
                           ResolutionResult<ID>& result) {
  const bool heldVerdict = prior.actionLineStates.contains(entry.line);
  if (entry.type != markup::ItemType::completion &&
      (isActionDirective(entry.type) || !heldVerdict)) {
    return;
  }
  retractDirective(entry.id, entry.line, prior, RetractMode::removeVerdict, result);
  if (!isActionDirective(entry.type)) clearDirectiveRecords(entry, result);
}

// Winds a copy of the previous result back to where a run stands just before `line`: stamps
// made by directives on or below it come off (a status keeps its smallest stamping line, so it
// was stamped from above exactly when that line is above), section overrides go (only moves
// and heading removals write them, and none stands above the first construct), and the
// directives on or below the line lose their records. Resolving those directives again in line
// order then shows each of them what a full run would.
template <ResolutionIdentity ID>
void rewindDecisionsFrom(int64_t line, const std::vector<ResolutionEntry<ID>>& entries,
                         ResolutionResult<ID>& result) {
  result.statuses.rewriteEach([line](const ID&, NodeStatus& value) {
    if (value.completedByLine && *value.completedByLine >= line) {
      value.isCompleted = false;
      value.completedByLine.reset();
    }
    if (value.removedByLine && *value.removedByLine >= line) {
      value.isRemoved = false;
      value.removedByLine.reset();
    }
    return value != NodeStatus{};
  });
  result.sectionOverrides.clear();
  for (const auto& entry : entries) {
    if (entry.line < line) continue;
    if (isActionDirective(entry.type) || result.actionLineStates.contains(entry.line)) {
      clearDirectiveRecords(entry, result);
    }
  }
}

// Completes the partial result of an overlay convergence run by laying it over the complete
// result it was computed against. Statuses the run cleared go; everything the run decided again
// (statuses, line states, verdicts, references) wins; the clause flag of every line the run
// decided follows the run; edit events triggered on an affected line are replaced by the run's.
// Overrides, moves, write-tos and destination references are the full result's: an overlay run
// never decides them. Word caches and convergence fields are the run's.
template <ResolutionIdentity ID>
ResolutionResult<ID> mergeConvergence(const ResolutionResult<ID>& full,
                                      const ResolutionResult<ID>& partial) {
  ResolutionResult<ID> merged = decisionsOf(full);
  if (partial.convergenceClearedKeys) {
    for (const ID& key : *partial.convergenceClearedKeys) merged.statuses.erase(key);
  }
  for (const auto& [id, status] : partial.statuses) merged.statuses.insert_or_assign(id, status);
  for (const auto& [line, state] : partial.actionLineStates) {
    merged.actionLineStates.insert_or_assign(line, state);
    if (partial.clauseAsPayloadLines.contains(line)) {
      merged.clauseAsPayloadLines.insert(line);
    } else {
      merged.clauseAsPayloadLines.erase(line);
    }
  }
  for (const auto& [line, fired] : partial.completionResults) {
    merged.completionResults.insert_or_assign(line, fired);
  }
  for (const auto& [id, ref] : partial.primaryRefs) merged.primaryRefs.insert_or_assign(id, ref);
  if (partial.convergenceAffectedLines) {
    merged.editEvents = keepEditEventsNotIn(full.editEvents, *partial.convergenceAffectedLines);
    merged.editEvents.insert(merged.editEvents.end(), partial.editEvents.begin(),
                             partial.editEvents.end());
    std::stable_sort(merged.editEvents.begin(), merged.editEvents.end());
  } else {
    merged.editEvents = full.editEvents;
  }
  merged.wordsToCache = partial.wordsToCache;
  merged.directiveWordsToCache = partial.directiveWordsToCache;
  merged.convergenceAffectedLines = partial.convergenceAffectedLines;
  merged.convergenceApplyScopeIDs = partial.convergenceApplyScopeIDs;
  merged.convergenceClearedKeys = partial.convergenceClearedKeys;
  return merged;
}

}  // namespace kestrow::resolution::ResolutionCore
