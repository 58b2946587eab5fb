#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/Tokenizer.h"
#include "core/resolution/handlers/CompletionResolver.h"
#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/handlers/SectionOverrides.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/run/WindowCandidates.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/CoreResolution.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/search/FuzzyMatcher.h"
#include "core/search/MatchResult.h"
#include "platform/base/Text.h"

// Move directives: a line whose words name an item (or, doubled, a named block) above it, which
// from then on counts under another heading while its line stays where it is written. The
// " @ " destination names the heading; without one the item joins the directive's own section.
namespace kestrow::resolution::ResolutionCore {

namespace detail {

// The section of a directive's own line, as the drivers tracked it.
inline SectionOverride ownSection(const std::optional<CurrentSection>& section) {
  if (!section) return {};
  return {.heading = section->heading, .line = section->line};
}

// A move that fired counts as completed itself; it records what moved, and one edit event
// naming the moved item's (or block's first member's) line.
template <ResolutionIdentity ID>
void recordMove(const ResolutionEntry<ID>& directive, const ResolutionEntry<ID>& moved,
                ResolverMoveMatch::Kind kind, kf::Text matchedContent,
                const SectionOverride& destination, ResolutionResult<ID>& result) {
  result.editEvents.push_back({.triggerLine = directive.line, .primaryLine = moved.line});
  result.moveMatches[directive.line] = {.kind = kind,
                                        .matchedLine = moved.line,
                                        .matchedContent = std::move(matchedContent),
                                        .destinationHeading = destination.heading,
                                        .destinationHeadingLine = destination.line};
  recordActionLineState(ActionLineState::matched, directive.line, false, result);
  result.statuses[directive.id].isCompleted = true;
  result.primaryRefs[directive.id] = CoreResolution<ID>::resolved(moved.id);
}

template <ResolutionIdentity ID>
void resolveMoveBlock(const DirectiveCall<ID>& call, markup::ItemType targetType,
                      kf::TextView query, const SectionOverride& destination,
                      HandlerContext<ID>& context, ResolutionResult<ID>& result) {
  std::vector<const BlockCandidate*> pool;
  const auto consider = [&](const BlockCandidate& block) {
    if (hasLiveMemberInWindow(block.entryIndices, context.entries, result.statuses, call.line(),
                              call.barrierLine)) {
      pool.push_back(&block);
    }
  };
  if (const auto list = context.blockCandidatesByType.find(targetType);
      list != context.blockCandidatesByType.end()) {
    if (context.useIndex) {
      // Only a block with a member inside the window can have a live one there.
      for (const std::size_t position :
           blocksReaching(targetType, call.barrierLine, call.line(), context)) {
        consider(list->second[position]);
      }
    } else {
      for (const BlockCandidate& block : list->second) consider(block);
    }
  }
  const search::MatchResult match = matchBlockCandidates(query, pool);
  settleMatch(
      call.entry, match,
      [&](std::size_t poolIndex) {
        // A block in the pool has a live member, so it has a first one. Every member moves, also
        // members outside the window and members already removed.
        const BlockCandidate& block = *pool[poolIndex];
        for (const int64_t index : block.entryIndices) {
          writeSectionOverride(context.entries[static_cast<std::size_t>(index)].id, destination,
                               context.ledger, call.line(), result);
        }
        const auto& first = context.entries[static_cast<std::size_t>(block.entryIndices.front())];
        recordMove(call.entry, first, ResolverMoveMatch::Kind::blockMove, block.name, destination,
                   result);
      },
      [&](std::size_t index) { return firstMemberID(*pool[index], context.entries); }, result);
}

template <ResolutionIdentity ID>
void resolveMoveItem(const DirectiveCall<ID>& call, markup::ItemType targetType, kf::TextView query,
                     const SectionOverride& destination, HandlerContext<ID>& context,
                     ResolutionResult<ID>& result) {
  const std::vector<kf::Text> queryWords = markup::Tokenizer::foldedWords(query);
  std::optional<std::vector<const Candidate*>> memoised =
      memoisedTaskPool(call, targetType, queryWords, query, call.barrierLine, context, result);
  const PoolWordFilter poolWords =
      memoised ? PoolWordFilter::filteredByMayMatch : PoolWordFilter::unfiltered;
  const std::vector<const Candidate*> pool =
      memoised ? std::move(*memoised)
               : gatherWindowCandidates(targetType, queryWords, RemovedItems::exclude,
                                        call.barrierLine, call.line(), context, result);
  const auto entryOf = [&](std::size_t poolIndex) -> const ResolutionEntry<ID>& {
    return context.entries[static_cast<std::size_t>(pool[poolIndex]->entryIndex)];
  };
  const search::MatchResult match = matchCandidates(query, pool, poolWords);
  settleMatch(
      call.entry, match,
      [&](std::size_t index) {
        const ResolutionEntry<ID>& moved = entryOf(index);
        writeSectionOverride(moved.id, destination, context.ledger, call.line(), result);
        recordMove(call.entry, moved, ResolverMoveMatch::Kind::itemMove, moved.content, destination,
                   result);
      },
      [&](std::size_t index) { return std::optional<ID>(entryOf(index).id); }, result);
}

}  // namespace detail

// Resolves one move directive into `result`. Without an inner type prefix it has no target and
// is noMatch, whatever its destination says. A destination is looked up first among the
// headings between the rule barrier and the move (removed headings included); when it is
// ambiguous or names no heading the move does nothing else. Then the target: an item of the
// type (not removed) in the same window, or a named block with a live member there. The moved
// item gets a section override (stacked in the ledger, so that the later of two moves of an item
// is in force and negating it brings the earlier one back), the line a move match and an edit
// event.
template <ResolutionIdentity ID>
void resolveMove(const DirectiveCall<ID>& call, HandlerContext<ID>& context,
                 ResolutionResult<ID>& result) {
  const ResolutionEntry<ID>& entry = call.entry;
  if (!entry.completionTarget) {
    detail::applyNoMatchOutcome(entry, result);
    return;
  }
  SectionOverride destination = detail::ownSection(call.section);
  if (entry.destination()) {
    const DestinationLookup<ID> lookup = resolveDestinationHeading(
        *entry.destination(), call.barrierLine, call.line(), context, result);
    if (lookup.state != ActionLineState::matched) {
      result.destRefs[entry.id] = CoreResolution<ID>::orphan();
      recordActionLineState(lookup.state, entry.line, false, result);
      result.primaryRefs[entry.id] = CoreResolution<ID>::orphan();
      return;
    }
    result.destRefs[entry.id] = CoreResolution<ID>::resolved(lookup.heading->id);
    destination = {.heading = lookup.heading->content, .line = lookup.heading->line};
  }
  if (entry.content.empty()) {
    recordActionLineState(ActionLineState::ambiguous, entry.line, false, result);
    result.primaryRefs[entry.id] = CoreResolution<ID>::orphan();
    return;
  }
  const kf::Text query = context.displayText(entry.content);
  if (entry.directiveScope == markup::DirectiveScope::block) {
    detail::resolveMoveBlock(call, *entry.completionTarget, query, destination, context, result);
  } else {
    detail::resolveMoveItem(call, *entry.completionTarget, query, destination, context, result);
  }
}

}  // namespace kestrow::resolution::ResolutionCore
