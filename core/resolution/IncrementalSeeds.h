#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/IncrementalInputs.h"
#include "core/resolution/ResolutionEntry.h"
#include "core/resolution/ResolutionResult.h"
#include "core/resolution/RunHelpers.h"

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

// Takes back what a directive's line and identity hold in `result`: its status, references,
// verdict, clause flag, move match and write-to resolution. Its targets keep theirs.
template <ResolutionIdentity ID>
void clearDirectiveRecords(const ResolutionEntry<ID>& directive, ResolutionResult<ID>& result) {
  result.statuses.erase(directive.id);
  result.primaryRefs.erase(directive.id);
  result.destRefs.erase(directive.id);
  result.sectionOverrides.erase(directive.id);
  result.writeToResolutions.erase(directive.id);
  result.actionLineStates.erase(directive.line);
  result.completionResults.erase(directive.line);
  result.clauseAsPayloadLines.erase(directive.line);
  result.moveMatches.erase(directive.line);
}

// Seeds a segment run: everything the previous result held for the entries strictly inside
// the segment, and for the rule closing it, is taken back.
template <ResolutionIdentity ID>
ResolutionResult<ID> segmentSeed(const ResolutionResult<ID>& prior,
                                 const IncrementalSegment& segment,
                                 const std::vector<ResolutionEntry<ID>>& entries) {
  ResolutionResult<ID> seed = decisionsOf(prior);
  for (const auto& entry : entries) {
    const bool inside = segment.lowerBarrier < entry.line && entry.line < segment.upperRule;
    if (inside || entry.line == segment.upperRule) clearDirectiveRecords(entry, seed);
  }
  seed.editEvents = keepEditEventsOutside(prior.editEvents, segment);
  return seed;
}

// The directives whose effects a convergence run cannot leave standing when it re-resolves
// anything: a rule removal changes the barriers of everything below it, a write-to adds a
// candidate for everything below it, and moves write section overrides that are cleared as a
// whole. They are re-resolved in every materialized convergence run.
template <ResolutionIdentity ID>
bool isConvergenceConstruct(const ResolutionEntry<ID>& entry) {
  using markup::ItemType;
  if (entry.type == ItemType::removal) {
    return entry.completionTarget == ItemType::horizontalRule;
  }
  return entry.type == ItemType::move || entry.type == ItemType::writeTo;
}

// Takes back, on a copy of the previous result, what the directive on an affected line decided,
// so that resolving it again starts clean. A completion (or a line that held a verdict but is
// no longer a directive) loses its verdict and its previous target's whole status; a rule
// removal loses its removed rule's status too; a move or write-to loses its own records (the
// caller clears section overrides as a whole when a move is affected).
template <ResolutionIdentity ID>
void retractForConvergence(const ResolutionEntry<ID>& entry, const ResolutionResult<ID>& prior,
                           ResolutionResult<ID>& result) {
  using markup::ItemType;
  const bool heldVerdict = prior.actionLineStates.contains(entry.line);
  if (entry.type == ItemType::completion || (!isActionDirective(entry.type) && heldVerdict)) {
    retractDirective(entry.id, entry.line, prior, RetractMode::removeVerdict, result);
    if (!isActionDirective(entry.type)) clearDirectiveRecords(entry, result);
    return;
  }
  if (!isConvergenceConstruct(entry)) return;
  if (entry.type == ItemType::removal) {
    if (const auto ref = prior.primaryRefs.find(entry.id); ref != prior.primaryRefs.end()) {
      if (const auto target = ref->second.resolvedTarget()) result.statuses.erase(*target);
    }
  }
  clearDirectiveRecords(entry, result);
}

}  // namespace kestrow::resolution::ResolutionCore
