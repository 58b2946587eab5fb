#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/markup/DirectiveLocation.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/handlers/DirectiveHandlers.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/incremental/IncrementalSeeds.h"
#include "core/resolution/run/CandidateIndexCache.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/CurrentSectionWalk.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/run/ExactNameIndexCache.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/resolution/run/RunOptions.h"
#include "core/resolution/run/TailIndexes.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "platform/base/Clock.h"

// One resolution run: a note's entries in, one result out. The document path and the preview
// path make their runs through `resolve`, which is the same for both identity types.
namespace kestrow::resolution::ResolutionCore {

namespace detail {

inline bool isIgnoredType(markup::ItemType type, bool ignoreComments) {
  using markup::ItemType;
  return isActionDirective(type) || type == ItemType::find || type == ItemType::metadata ||
         (ignoreComments && type == ItemType::comment);
}

template <ResolutionIdentity ID>
void markIgnored(const ResolutionEntry<ID>& entry, bool ignoreComments,
                 ResolutionResult<ID>& result) {
  if (isIgnoredType(entry.type, ignoreComments)) result.statuses[entry.id].isIgnored = true;
}

// The ignored mark of an entry on a line an incremental run re-examines: set for a directive,
// find, metadata (or comment) line, and taken off a line that an edit turned into content.
template <ResolutionIdentity ID>
void refreshIgnoredMark(const ResolutionEntry<ID>& entry, bool ignoreComments,
                        ResolutionResult<ID>& result) {
  if (isIgnoredType(entry.type, ignoreComments)) {
    result.statuses[entry.id].isIgnored = true;
    return;
  }
  const auto status = result.statuses.find(entry.id);
  if (status == result.statuses.end()) return;
  NodeStatus unmarked = status->second;
  unmarked.isIgnored = false;
  if (unmarked == NodeStatus{}) {
    result.statuses.erase(entry.id);
  } else if (unmarked != status->second) {
    result.statuses.insert_or_assign(entry.id, unmarked);
  }
}

// The entries the run works on: the caller's when they need no change, else a sorted copy with
// the replaced entry in place (so pools, lookups and handlers all see the edit).
template <ResolutionIdentity ID>
class RunEntries {
 public:
  RunEntries(const std::vector<ResolutionEntry<ID>>& given, const RunOptions<ID>& options)
      : entries_(&given) {
    if (options.alreadySorted && !options.spineEdit) return;
    owned_ = given;
    if (options.spineEdit) {
      const auto position = options.spineEdit->position;
      if (position >= 0 && static_cast<std::size_t>(position) < owned_.size()) {
        owned_[static_cast<std::size_t>(position)] = options.spineEdit->entry;
      }
    }
    if (!options.alreadySorted) {
      stableSortByLine(owned_);
    }
    entries_ = &owned_;
  }
  RunEntries(const RunEntries&) = delete;
  RunEntries& operator=(const RunEntries&) = delete;

  [[nodiscard]] const std::vector<ResolutionEntry<ID>>& get() const { return *entries_; }

 private:
  std::vector<ResolutionEntry<ID>> owned_;
  const std::vector<ResolutionEntry<ID>>* entries_;
};

class PhaseClock {
 public:
  explicit PhaseClock(const PhaseTimer& timer) : timer_(timer) {
    if (timer_) start_ = kf::uptimeNanoseconds();
  }
  void report(RunPhase phase) {
    if (!timer_) return;
    const int64_t now = kf::uptimeNanoseconds();
    timer_(static_cast<double>(now - start_) / 1'000'000.0, phase);
    start_ = now;
  }

 private:
  const PhaseTimer& timer_;
  int64_t start_ = 0;
};

// How the matching phase of a run chooses its directives.
struct MatchScope {
  enum class Kind : uint8_t { full, segment, convergence };
  Kind kind = Kind::full;
  IncrementalSegment segment;
  std::set<int64_t> affectedLines;
  // Convergence in overlay form: only completions are resolved again.
  bool completionsOnly = false;

  [[nodiscard]] bool admits(const auto& entry) const {
    if (!isActionDirective(entry.type)) return false;
    switch (kind) {
      case Kind::full:
        return true;
      case Kind::segment:
        return segment.lowerBarrier < entry.line && entry.line < segment.upperRule;
      case Kind::convergence:
        return affectedLines.contains(entry.line) &&
               (!completionsOnly || entry.type == markup::ItemType::completion);
    }
    return false;
  }
};

// The section a line-ordered walk of the entries in [begin, at) leaves (see `followSection`):
// only the last heading or rule among them decides it.
template <class Iterator>
std::optional<CurrentSection> sectionAt(Iterator begin, Iterator at) {
  while (at != begin) {
    --at;
    if (at->type == markup::ItemType::horizontalRule) return std::nullopt;
    if (at->type == markup::ItemType::heading) {
      return CurrentSection{.line = at->line, .heading = at->content};
    }
  }
  return std::nullopt;
}

// Prepares a materialized convergence run on `result` (a copy of the previous decisions): the
// affected completions above the note's first construct lose their earlier verdicts, and from
// that construct down every directive is wound back and resolved again. Returns the lines the
// matching phase resolves.
template <ResolutionIdentity ID>
std::set<int64_t> seedMaterializedConvergence(const std::vector<ResolutionEntry<ID>>& entries,
                                              const ResolutionResult<ID>& prior,
                                              std::set<int64_t> affected,
                                              ResolutionResult<ID>& result) {
  const std::optional<int64_t> rewindLine = firstConstructLine(entries);
  const auto rewound = [&](int64_t line) { return rewindLine && line >= *rewindLine; };
  for (const auto& entry : entries) {
    if (rewound(entry.line)) {
      if (isActionDirective(entry.type)) affected.insert(entry.line);
    } else if (affected.contains(entry.line)) {
      retractForConvergence(entry, prior, result);
    }
  }
  if (rewindLine) rewindDecisionsFrom(*rewindLine, entries, result);
  std::vector<ResolverEditEvent> kept = keepEditEventsNotIn(prior.editEvents, affected);
  std::erase_if(kept, [&](const ResolverEditEvent& event) { return rewound(event.triggerLine); });
  result.editEvents = std::move(kept);
  return affected;
}

// Whether a segment run over `segment` needs a negation ledger. The run resolves only the
// directives of `segmentEntries`, and a ledger is read only by a removal it resolves that names a
// directive kind: elsewhere it is written and dropped unread. So a removal of that kind outside
// the segment leaves the run's result as it is, and only the segment's entries are looked at
// rather than every entry of the note.
template <ResolutionIdentity ID>
bool segmentCanNegate(const IncrementalSegment& segment,
                      const std::vector<ResolutionEntry<ID>>& entries) {
  const auto [first, last] = segmentEntries(segment, entries);
  return std::any_of(first, last, [](const ResolutionEntry<ID>& entry) {
    return entry.type == markup::ItemType::removal && targetsDirectiveKind(entry.completionTarget);
  });
}

// Candidate lists lent to one run: moved into the run's pools when made and, when destroyed
// (however the run ends), cut back to the lists the run started with and moved back. A run
// only appends to the lists (a write-to adds the item it writes), so the owner gets back
// exactly what it lent.
class LentCandidateLists {
 public:
  LentCandidateLists(CandidatesByType& owner, CandidatePools& borrower)
      : owner_(owner), borrower_(borrower) {
    borrower_.candidatesByType = std::move(owner_);
    for (const auto& [type, list] : borrower_.candidatesByType) {
      lentSizes_[type] = list.size();
    }
  }
  LentCandidateLists(const LentCandidateLists&) = delete;
  LentCandidateLists& operator=(const LentCandidateLists&) = delete;
  ~LentCandidateLists() {
    std::erase_if(borrower_.candidatesByType,
                  [&](const auto& list) { return !lentSizes_.contains(list.first); });
    for (auto& [type, list] : borrower_.candidatesByType) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(lentSizes_.at(type)), list.end());
    }
    owner_ = std::move(borrower_.candidatesByType);
  }

 private:
  CandidatesByType& owner_;
  CandidatePools& borrower_;
  std::unordered_map<markup::ItemType, std::size_t> lentSizes_;
};

// Who an incremental run may have changed: the affected completion directives known to the
// directive structures, with their previous and new single targets.
template <ResolutionIdentity ID>
std::unordered_set<ID> convergenceApplyScope(const std::set<int64_t>& affected,
                                             const MaintainedDirectiveStructures<ID>& structures,
                                             const ResolutionResult<ID>& prior,
                                             const ResolutionResult<ID>& result) {
  std::unordered_set<ID> scope;
  const auto addTarget = [&](const ResolutionResult<ID>& from, const ID& directive) {
    if (const auto ref = from.primaryRefs.find(directive); ref != from.primaryRefs.end()) {
      if (const auto target = ref->second.resolvedTarget()) scope.insert(*target);
    }
  };
  for (const int64_t line : affected) {
    const auto directive = structures.dirIdByLine.find(line);
    if (directive == structures.dirIdByLine.end()) continue;
    scope.insert(directive->second);
    addTarget(prior, directive->second);
    addTarget(result, directive->second);
  }
  return scope;
}

}  // namespace detail

// Resolves a note's directives. A full run resolves every completion, removal, move and
// write-to line in ascending line order, each seeing what those above it did. A segment run
// (`incrementalSegment` with `priorSeed`) starts from the previous result and resolves only the
// directives strictly inside the segment. A convergence run (`convergence`) starts from the
// previous result and resolves only the lines its closure finds affected, falling back to a full
// run when the closure gives up or when a removal in the note names a directive kind (only a
// full run can negate); in overlay form its result holds only what it resolved, for the
// caller to merge. The closure follows completions only, so a convergence run over a note with a
// removal, move or write-to is materialized and resolves every directive from the first of them
// down again. Never fails: an unresolvable directive is a verdict on its line.
template <ResolutionIdentity ID>
ResolutionResult<ID> resolve(const std::vector<ResolutionEntry<ID>>& givenEntries,
                             const RunOptions<ID>& options) {
  using markup::ItemType;
  detail::PhaseClock clock(options.phaseTimer);
  ResolutionResult<ID> result;
  std::optional<CandidateIndexCache> candidateIndexCache;
  std::optional<ExactNameIndexCache> exactNameIndexCache;
  std::optional<TailIndexes> tailIndexes;
  if (options.useIndexCaches) {
    candidateIndexCache.emplace();
    exactNameIndexCache.emplace();
    // The run's lookups key through `displayText` below, the transform the memo is for.
    exactNameIndexCache->keepHashesIn(
        KeptExactKeyHashes::forThisThread(options.inlineFormattingDisabled));
    tailIndexes.emplace();
  }
  const detail::RunEntries<ID> runEntries(givenEntries, options);
  const std::vector<ResolutionEntry<ID>>& entries = runEntries.get();

  // A convergence run starts from the previous decisions and keeps no ledger, so it could not
  // take back a directive fired above its affected lines, nor bring one back: a note that can
  // negate is always resolved in full.
  const bool convergenceAsked = options.convergence && options.convergenceClosure;
  const bool segmentAsked = options.incrementalSegment && options.priorSeed;
  const bool canNegate = !convergenceAsked && segmentAsked
                             ? detail::segmentCanNegate(*options.incrementalSegment, entries)
                             : needsNegationLedger(entries);

  DisplayTextMemo displayTextMemo;
  const TextTransform displayText =
      makeDisplayText(options.inlineFormattingDisabled, displayTextMemo);
  WordsMemo wordsMemo;
  const auto* pools =
      options.lentPoolStructures ? options.lentPoolStructures : options.priorPoolStructures;
  std::vector<int64_t> ruleLines = pools ? pools->ruleLines : detail::ruleLinesOf(entries);
  CandidatePools built;
  // Given structures are read where they stand; only the candidate lists, which a write-to
  // extends, are the run's own: lent ones for the run's duration, else a copy.
  const BlockCandidatesByType& blockCandidates =
      pools ? pools->blockCandidatesByType : built.blockCandidatesByType;
  std::optional<detail::LentCandidateLists> lent;
  if (pools) {
    if (options.lentPoolStructures) {
      lent.emplace(options.lentPoolStructures->candidatesByType, built);
    } else {
      built.candidatesByType = pools->candidatesByType;
    }
    for (const auto& [type, list] : built.candidatesByType) {
      built.indexedCounts[type] = static_cast<int64_t>(list.size());
    }
  } else {
    built = buildCandidatePools(entries, displayText, wordsMemo, result);
  }
  clock.report(RunPhase::setup);

  // Choose the kind of run and seed its result.
  detail::MatchScope scope;
  std::optional<std::set<int64_t>> affected;
  bool structuresUsable = false;
  if (convergenceAsked && !canNegate) {
    ClosureRequest<ID> request{.entries = entries,
                               .prior = options.convergence->prior,
                               .changedDirectiveLines = options.convergence->changedDirectiveLines,
                               .changedCandidateIDs = options.convergence->changedCandidateIDs,
                               .ruleLines = ruleLines,
                               .taskIndex = options.priorTaskIndex,
                               .directiveStructures = options.priorDirectiveStructures,
                               .verdictRefs = options.priorVerdictRefs,
                               .directiveWordsToCache = result.directiveWordsToCache,
                               .displayText = displayText};
    affected = options.convergenceClosure(request);
  }
  if (affected) {
    const auto& prior = options.convergence->prior;
    structuresUsable = options.priorTaskIndex && options.priorDirectiveStructures &&
                       !options.priorDirectiveStructures->hasConstructs;
    scope.kind = detail::MatchScope::Kind::convergence;
    // A construct in the note needs the materialized form, whatever the structures say.
    if (options.overlay && structuresUsable && !firstConstructLine(entries)) {
      result.convergenceClearedKeys.emplace();
      for (const int64_t line : *affected) {
        const auto* entry = entryAtLine(line, entries);
        if (entry && entry->type == ItemType::completion) {
          retractDirective(entry->id, line, prior, RetractMode::onlyMarkCleared, result);
        }
      }
      scope.completionsOnly = true;
      scope.affectedLines = *affected;
    } else {
      auto words = std::move(result.directiveWordsToCache);
      auto cached = std::move(result.wordsToCache);
      result = decisionsOf(prior);
      result.directiveWordsToCache = std::move(words);
      result.wordsToCache = std::move(cached);
      // The edited lines are looked at again whatever the closure says: an edit that turned a
      // directive into content must not leave its verdict behind.
      std::set<int64_t> lines = *affected;
      lines.insert(options.convergence->changedDirectiveLines.begin(),
                   options.convergence->changedDirectiveLines.end());
      scope.affectedLines = detail::seedMaterializedConvergence(entries, prior, lines, result);
    }
    for (const int64_t line : scope.affectedLines) {
      if (const auto* entry = entryAtLine(line, entries)) {
        detail::refreshIgnoredMark(*entry, options.ignoreComments, result);
      }
    }
  } else {
    if (segmentAsked) {
      auto cached = std::move(result.wordsToCache);
      result = options.handedOverPriorSeed
                   ? segmentSeed(std::move(*options.handedOverPriorSeed),
                                 *options.incrementalSegment, entries, options.changedIDs)
                   : segmentSeed(*options.priorSeed, *options.incrementalSegment, entries);
      result.wordsToCache = std::move(cached);
      scope.kind = detail::MatchScope::Kind::segment;
      scope.segment = *options.incrementalSegment;
      // Outside the segment the entries are the previous run's and so are their marks: only
      // the entries whose records the seed took back are marked again.
      const auto [first, last] = segmentEntries(*options.incrementalSegment, entries);
      for (auto entry = first; entry != last; ++entry) {
        detail::markIgnored(*entry, options.ignoreComments, result);
      }
    } else {
      for (const auto& entry : entries) detail::markIgnored(entry, options.ignoreComments, result);
    }
  }

  std::unique_ptr<NegationLedger<ID>> ledger;
  if (canNegate) ledger = std::make_unique<NegationLedger<ID>>();

  // Matching phase.
  HeadingListBox ownHeadingBox;
  HeadingListBox& headingBox = options.headingBox ? *options.headingBox : ownHeadingBox;
  if (headingBox.headings) ++headingBox.runsKept;
  const HeadingAbove headingAbove = makeHeadingAbove(headingBox, entries);
  const bool overlayRun = result.convergenceClearedKeys.has_value();
  HandlerContext<ID> context{
      .entries = entries,
      .candidatesByType = built.candidatesByType,
      .blockCandidatesByType = blockCandidates,
      .indexedCounts = built.indexedCounts,
      .ruleLines = ruleLines,
      .useIndex = options.useIndex,
      .candidateIndexCache = candidateIndexCache ? &*candidateIndexCache : nullptr,
      .exactNameIndexCache = exactNameIndexCache ? &*exactNameIndexCache : nullptr,
      .tailIndexes = tailIndexes ? &*tailIndexes : nullptr,
      .priorTaskIndex = options.priorTaskIndex,
      .displayText = displayText,
      .displayTextMemo = displayTextMemo,
      .wordsMemo = wordsMemo,
      .headingAbove = headingAbove,
      .headingBox = &headingBox,
      .prefixMapping =
          options.prefixMapping ? *options.prefixMapping : markup::PrefixMapping::defaultMapping(),
      .completionDeletesTask = options.completionDeletesTask,
      .inlineFormattingDisabled = options.inlineFormattingDisabled,
      .ledger = ledger.get(),
      .priorStatuses = overlayRun ? &options.convergence->prior.statuses : nullptr,
      .applyScope = overlayRun ? &*result.convergenceClearedKeys : nullptr,
      // A segment run of a keystroke meets the windows the run before tested.
      .completionPoolMemo =
          scope.kind == detail::MatchScope::Kind::segment && options.lentPoolStructures
              ? &options.lentPoolStructures->completionPoolMemo
              : nullptr};
  std::optional<CurrentSection> section;
  // A segment run admits only the directives inside its segment: the walk starts there, in the
  // section the entries above leave it in.
  auto walkFrom = entries.begin();
  auto walkTo = entries.end();
  if (scope.kind == detail::MatchScope::Kind::segment) {
    std::tie(walkFrom, walkTo) = segmentEntries(scope.segment, entries);
    section = detail::sectionAt(entries.begin(), walkFrom);
  }
  int cancellationCountdown = 0;
  for (auto at = walkFrom; at != walkTo; ++at) {
    const auto& entry = *at;
    if (options.isCancelled) {
      if (cancellationCountdown < 255) {
        ++cancellationCountdown;
      } else {
        cancellationCountdown = 0;
        if (options.isCancelled()) return result;
      }
    }
    followSection(section, entry);
    if (!scope.admits(entry)) continue;
    const bool ruleRemoval =
        entry.type == ItemType::removal && entry.completionTarget == ItemType::horizontalRule;
    DirectiveCall<ID> call{.entry = entry,
                           .barrierLine = ruleRemoval ? -1 : ruleLineAbove(entry.line, ruleLines),
                           .location = std::nullopt,
                           .section = section};
    if (entry.scopeLocation()) {
      call.location =
          markup::DirectiveLocation::parse(*entry.scopeLocation(), context.prefixMapping);
    }
    dispatchDirective(call, context, result);
  }
  clock.report(RunPhase::match);

  std::stable_sort(result.editEvents.begin(), result.editEvents.end());
  result.clauseAsPayloadLines.insert(options.findClauseAsPayloadLines.begin(),
                                     options.findClauseAsPayloadLines.end());
  if (affected) {
    if (options.priorDirectiveStructures) {
      result.convergenceApplyScopeIDs =
          detail::convergenceApplyScope(scope.affectedLines, *options.priorDirectiveStructures,
                                        options.convergence->prior, result);
    }
    if (structuresUsable) result.convergenceAffectedLines = scope.affectedLines;
  }
  return result;
}

}  // namespace kestrow::resolution::ResolutionCore
