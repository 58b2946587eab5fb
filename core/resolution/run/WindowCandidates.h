#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/document/NodeID.h"
#include "core/markup/ItemType.h"
#include "core/markup/Tokenizer.h"
#include "core/resolution/handlers/CompletionPoolMemo.h"
#include "core/resolution/handlers/CompletionResolver.h"
#include "core/resolution/run/CandidateIndexCache.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/run/TailIndexes.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/search/FuzzyMatcher.h"
#include "core/search/MatchResult.h"
#include "platform/base/Text.h"

// The candidates of one type that a directive can reach, and the destination heading lookup that
// moves and write-tos share.
namespace kestrow::resolution::ResolutionCore {

// Whether a gathering leaves out items an earlier directive of the run removed.
enum class RemovedItems : uint8_t { exclude, include };

namespace detail {

template <ResolutionIdentity ID>
bool isRemoved(const ID& id, const typename ResolutionResult<ID>::Statuses& statuses) {
  const auto status = statuses.find(id);
  return status != statuses.end() && status->second.isRemoved;
}

}  // namespace detail

// The candidates of `type` strictly between `barrierLine` and `line`, without the removed ones
// when asked. Without `useIndex` they come in list order. With it, the line-ordered prefix of
// the list is bisected for the window; a window of more than 256 candidates is narrowed through
// the run's word index (which only drops candidates lacking a word that starts with some query
// word, so no matcher result changes) and comes in the index's order; the tail that write-tos
// appended during the run follows, in list order, narrowed the same way through `tailIndexes`
// when it is long. Tasks are narrowed through the note's task index when one is given: it files
// the same words for the same tasks, on their lines (`TaskHitPositions`), so the run builds no
// second index over them. Pointers borrow from `candidatesByType` and stay valid until
// a candidate is appended to the same type.
template <ResolutionIdentity ID>
std::vector<const Candidate*> gatherWindowCandidates(
    markup::ItemType type, const std::vector<kf::Text>& queryWords, RemovedItems removed,
    int64_t barrierLine, int64_t line, const std::vector<ResolutionEntry<ID>>& entries,
    const CandidatesByType& candidatesByType, const IndexedCounts& indexedCounts, bool useIndex,
    CandidateIndexCache* candidateIndexCache,
    const typename ResolutionResult<ID>::Statuses& statuses, TailIndexes* tailIndexes = nullptr,
    const TaskIndex<ID>* taskIndex = nullptr) {
  std::vector<const Candidate*> gathered;
  const auto list = candidatesByType.find(type);
  if (list == candidatesByType.end()) return gathered;
  const std::vector<Candidate>& candidates = list->second;
  const auto entryOf = [&](const Candidate& c) -> const ResolutionEntry<ID>& {
    return entries[static_cast<std::size_t>(c.entryIndex)];
  };
  const auto kept = [&](const Candidate& c) {
    return removed == RemovedItems::include || !detail::isRemoved(entryOf(c).id, statuses);
  };
  const auto inWindow = [&](const Candidate& c) {
    const int64_t candidateLine = entryOf(c).line;
    return barrierLine < candidateLine && candidateLine < line;
  };

  if (!useIndex) {
    for (const Candidate& c : candidates) {
      if (inWindow(c) && kept(c)) gathered.push_back(&c);
    }
    return gathered;
  }
  const auto counted = indexedCounts.find(type);
  const int64_t rawCount = counted == indexedCounts.end() ? 0 : counted->second;
  const std::size_t covered =
      std::min(static_cast<std::size_t>(std::max<int64_t>(rawCount, 0)), candidates.size());
  const std::size_t lo =
      detail::firstPositionAtOrAbove(candidates, covered, barrierLine + 1, entries);
  const std::size_t hi =
      std::max(lo, detail::firstPositionAtOrAbove(candidates, covered, line, entries));
  if (static_cast<int64_t>(hi - lo) > linearWindowLimit && !queryWords.empty() &&
      candidateIndexCache) {
    const search::LineWindow lines{.lowerBound = barrierLine + 1, .upperBound = line};
    if (type == markup::ItemType::task && taskIndex != nullptr) {
      detail::TaskHitPositions<ID> positions(candidates, lo, hi, entries);
      for (const auto* hit : taskIndex->superset(queryWords, lines)) {
        // A task of the tail is picked up by the tail scan below.
        const auto position = positions.find(hit->id, taskIndex->line(*hit));
        if (!position) continue;
        const Candidate& c = candidates[*position];
        if (kept(c)) gathered.push_back(&c);
      }
    } else {
      const PositionIndex& index =
          candidateIndexCache->index(type, candidates, static_cast<int64_t>(covered), entries);
      for (const auto* hit : index.superset(queryWords, lines)) {
        const Candidate& c = candidates[static_cast<std::size_t>(hit->id)];
        if (kept(c)) gathered.push_back(&c);
      }
    }
  } else {
    for (std::size_t i = lo; i < hi; ++i) {
      if (kept(candidates[i])) gathered.push_back(&candidates[i]);
    }
  }
  if (tailIndexes) {
    if (const auto hits = tailIndexes->wordHits(type, candidates, covered, queryWords, barrierLine,
                                                line, entries)) {
      for (const std::size_t i : *hits) {
        if (inWindow(candidates[i]) && kept(candidates[i])) gathered.push_back(&candidates[i]);
      }
      return gathered;
    }
  }
  for (std::size_t i = covered; i < candidates.size(); ++i) {
    if (inWindow(candidates[i]) && kept(candidates[i])) gathered.push_back(&candidates[i]);
  }
  return gathered;
}

// Compiled once in the library (run/WindowCandidates<Identity>.cpp) for the identities in use:
// every handler gathers, and each handler file would otherwise compile the gathering again.
extern template std::vector<const Candidate*> gatherWindowCandidates(
    markup::ItemType, const std::vector<kf::Text>&, RemovedItems, int64_t, int64_t,
    const std::vector<ResolutionEntry<document::NodeID>>&, const CandidatesByType&,
    const IndexedCounts&, bool, CandidateIndexCache*,
    const ResolutionResult<document::NodeID>::Statuses&, TailIndexes*,
    const TaskIndex<document::NodeID>*);
extern template std::vector<const Candidate*> gatherWindowCandidates(
    markup::ItemType, const std::vector<kf::Text>&, RemovedItems, int64_t, int64_t,
    const std::vector<ResolutionEntry<int64_t>>&, const CandidatesByType&, const IndexedCounts&,
    bool, CandidateIndexCache*, const ResolutionResult<int64_t>::Statuses&, TailIndexes*,
    const TaskIndex<int64_t>*);
extern template std::vector<const Candidate*> gatherWindowCandidates(
    markup::ItemType, const std::vector<kf::Text>&, RemovedItems, int64_t, int64_t,
    const std::vector<ResolutionEntry<int>>&, const CandidatesByType&, const IndexedCounts&, bool,
    CandidateIndexCache*, const ResolutionResult<int>::Statuses&, TailIndexes*,
    const TaskIndex<int>*);

// The gathering of a handler: its context supplies the pools, indexes and statuses.
template <ResolutionIdentity ID>
std::vector<const Candidate*> gatherWindowCandidates(markup::ItemType type,
                                                     const std::vector<kf::Text>& queryWords,
                                                     RemovedItems removed, int64_t barrierLine,
                                                     int64_t line,
                                                     const HandlerContext<ID>& context,
                                                     const ResolutionResult<ID>& result) {
  return gatherWindowCandidates(type, queryWords, removed, barrierLine, line, context.entries,
                                context.candidatesByType, context.indexedCounts, context.useIndex,
                                context.candidateIndexCache, result.statuses, context.tailIndexes,
                                context.priorTaskIndex);
}

// The pool `gatherWindowCandidates` gathers of the items of `targetType` that are not removed
// between `lowerBound` and the directive, of only the candidates that pass `mayMatch` with the
// words of `query`, when the run's pool memo can answer the word test of that window (a task
// window it keeps, as for a completion); nothing otherwise. For a removal or a move of a task:
// a candidate failing the test never changes their verdict either, and the memo tests again
// only the tasks that changed since the run before, where such a directive near the edit would
// test its whole window on every keystroke.
template <ResolutionIdentity ID>
std::optional<std::vector<const Candidate*>> memoisedTaskPool(
    const DirectiveCall<ID>& call, markup::ItemType targetType,
    const std::vector<kf::Text>& queryWords, kf::TextView query, int64_t lowerBound,
    HandlerContext<ID>& context, const ResolutionResult<ID>& result) {
  if (targetType != markup::ItemType::task || !context.completionPoolMemo || !context.useIndex) {
    return std::nullopt;
  }
  std::vector<const Candidate*> pool;
  const auto list = context.candidatesByType.find(targetType);
  if (list == context.candidatesByType.end()) return pool;
  const std::vector<Candidate>& tasks = list->second;
  const auto& entries = context.entries;
  const auto counted = context.indexedCounts.find(targetType);
  const int64_t rawCount = counted == context.indexedCounts.end() ? 0 : counted->second;
  const std::size_t covered =
      std::min(static_cast<std::size_t>(std::max<int64_t>(rawCount, 0)), tasks.size());
  const std::size_t lo = detail::firstPositionAtOrAbove(tasks, covered, lowerBound + 1, entries);
  const std::size_t hi =
      std::max(lo, detail::firstPositionAtOrAbove(tasks, covered, call.line(), entries));
  // A wider window is gathered through the indexes, in their order.
  if (static_cast<int64_t>(hi - lo) > linearWindowLimit || !CompletionPoolMemo::keeps(lo, hi)) {
    return std::nullopt;
  }
  const search::WordList matchWords = search::FuzzyMatcher::words(query);
  const auto entryOf = [&](const Candidate& c) -> const ResolutionEntry<ID>& {
    return entries[static_cast<std::size_t>(c.entryIndex)];
  };
  const auto kept = [&](const Candidate& c) {
    return !detail::isRemoved(entryOf(c).id, result.statuses);
  };
  for (const std::size_t i : context.completionPoolMemo->positions(
           std::hash<ID>{}(call.entry.id), matchWords, lo, hi, tasks,
           [&](const Candidate& c) { return detail::mayMatch(matchWords, c); })) {
    if (kept(tasks[i])) pool.push_back(&tasks[i]);
  }
  // The candidates past the sorted ones (a write-to's), in the order the gathering takes them.
  const auto passes = [&](const Candidate& c) {
    const int64_t line = entryOf(c).line;
    return lowerBound < line && line < call.line() && kept(c) && detail::mayMatch(matchWords, c);
  };
  if (context.tailIndexes) {
    if (const auto hits = context.tailIndexes->wordHits(targetType, tasks, covered, queryWords,
                                                        lowerBound, call.line(), entries)) {
      for (const std::size_t i : *hits) {
        if (passes(tasks[i])) pool.push_back(&tasks[i]);
      }
      return pool;
    }
  }
  for (std::size_t i = covered; i < tasks.size(); ++i) {
    if (passes(tasks[i])) pool.push_back(&tasks[i]);
  }
  return pool;
}

// Whether some entry of `entryIndices` is not removed and lies strictly between `lowerLine` and
// `upperLine`: a named block is a move's candidate only while it has such a live member.
template <ResolutionIdentity ID>
bool hasLiveMemberInWindow(const std::vector<int64_t>& entryIndices,
                           const std::vector<ResolutionEntry<ID>>& entries,
                           const typename ResolutionResult<ID>::Statuses& statuses,
                           int64_t upperLine, int64_t lowerLine) {
  return std::any_of(entryIndices.begin(), entryIndices.end(), [&](int64_t index) {
    const auto& member = entries[static_cast<std::size_t>(index)];
    return lowerLine < member.line && member.line < upperLine &&
           !detail::isRemoved(member.id, statuses);
  });
}

// The heading a move or write-to destination names: matched with the heading entry, or
// ambiguous, or noMatch (also for a text without words).
template <ResolutionIdentity ID>
struct DestinationLookup {
  ActionLineState state = ActionLineState::noMatch;
  // Set exactly when matched; borrows from the run's entries.
  const ResolutionEntry<ID>* heading = nullptr;
};

// Looks `destinationText` up among the headings strictly between `barrierLine` and `line`.
// Headings an earlier removal removed are still destinations: removing a heading takes its
// items away, not the place.
template <ResolutionIdentity ID>
DestinationLookup<ID> resolveDestinationHeading(kf::TextView destinationText, int64_t barrierLine,
                                                int64_t line, const HandlerContext<ID>& context,
                                                const ResolutionResult<ID>& result) {
  const kf::Text query = context.displayText(destinationText);
  const std::vector<kf::Text> queryWords = markup::Tokenizer::foldedWords(query);
  const std::vector<const Candidate*> headings =
      gatherWindowCandidates(markup::ItemType::heading, queryWords, RemovedItems::include,
                             barrierLine, line, context, result);
  const search::MatchResult match = detail::matchCandidates(query, headings);
  if (const auto* hit = std::get_if<search::MatchResult::Matched>(&match.value)) {
    const Candidate& heading = *headings[static_cast<std::size_t>(hit->index)];
    return {.state = ActionLineState::matched,
            .heading = &context.entries[static_cast<std::size_t>(heading.entryIndex)]};
  }
  return {.state = std::holds_alternative<search::MatchResult::Ambiguous>(match.value)
                       ? ActionLineState::ambiguous
                       : ActionLineState::noMatch};
}

}  // namespace kestrow::resolution::ResolutionCore
