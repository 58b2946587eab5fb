#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/markup/DirectiveLocation.h"
#include "core/markup/ItemType.h"
#include "core/markup/Tokenizer.h"
#include "core/resolution/handlers/CompletionResolver.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/handlers/RemovalNegation.h"
#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/handlers/SectionOverrides.h"
#include "core/resolution/run/ExactLookup.h"
#include "core/resolution/run/ExactNameKey.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/run/WindowCandidates.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/CoreResolution.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/search/FuzzyMatcher.h"
#include "core/search/MatchResult.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Text.h"

// Removal directives: a line whose words name an item above it (or, with the doubled inner
// prefix, a named block), which it removes. Removing a rule joins the segments on both sides of
// it for the directives below; removing a heading takes its section apart.
namespace kestrow::resolution::ResolutionCore {

// The type a removal targets: its inner type prefix, tasks without one.
template <ResolutionIdentity ID>
markup::ItemType removalTargetType(const ResolutionEntry<ID>& entry) {
  return entry.completionTarget.value_or(markup::ItemType::task);
}

// Whether the candidate at entries[entryIndex] may be removed by an unordered scan: not removed
// yet, and inside the removal's location clause. The line window is the caller's.
template <ResolutionIdentity ID>
bool isRemovalCandidateEligible(int64_t entryIndex, const std::vector<ResolutionEntry<ID>>& entries,
                                const typename ResolutionResult<ID>::Statuses& statuses,
                                const std::optional<markup::DirectiveLocation>& location,
                                const HeadingAbove& headingAbove) {
  const auto& entry = entries[static_cast<std::size_t>(entryIndex)];
  return !detail::isRemoved(entry.id, statuses) && locationAdmits(location, entry, headingAbove);
}

// Whether a named block may be a removal's target: the location clause admits it (a type and
// block name test the block's name, any other clause the heading above its first member), and
// some member not yet removed lies strictly between `lowerLine` and `line`.
template <ResolutionIdentity ID>
bool isRemovalBlockEligible(const BlockCandidate& block,
                            const std::optional<markup::DirectiveLocation>& location,
                            markup::ItemType targetType,
                            const std::vector<ResolutionEntry<ID>>& entries,
                            const HeadingAbove& headingAbove,
                            const typename ResolutionResult<ID>::Statuses& statuses, int64_t line,
                            int64_t lowerLine) {
  if (location) {
    if (location->blockName && location->type) {
      if (targetType != *location->type ||
          !kf::localizedCiContains(block.name, *location->blockName)) {
        return false;
      }
    } else {
      if (block.entryIndices.empty()) return false;
      const auto& first = entries[static_cast<std::size_t>(block.entryIndices.front())];
      const std::optional<kf::Text> heading = headingAbove(first.line);
      if (!heading ||
          !kf::localizedCiContains(*heading, location->heading.value_or(location->rawText))) {
        return false;
      }
    }
  }
  return hasLiveMemberInWindow(block.entryIndices, entries, statuses, line, lowerLine);
}

namespace detail {

// Whether a block or an item is the target: only an item target that is a heading takes its
// section with it.
enum class RemovalTarget : uint8_t { item, blockMember };

// Removes one target entry on behalf of the removal `directive`. A rule leaves the rule-line
// list, so the directives below it compute their barriers without it (the ledger notes which
// rules each removal took out, for negation to put back).
template <ResolutionIdentity ID>
void removeTarget(const ResolutionEntry<ID>& directive, const ResolutionEntry<ID>& target,
                  RemovalTarget kind, HandlerContext<ID>& context, ResolutionResult<ID>& result) {
  stampRemoved(target.id, directive.line, result.statuses);
  if (target.type == markup::ItemType::horizontalRule) {
    auto& rules = context.ruleLines;
    const auto kept = std::remove(rules.begin(), rules.end(), target.line);
    const bool tookOut = kept != rules.end();
    rules.erase(kept, rules.end());
    if (tookOut && context.ledger) context.ledger->recordRuleRemoved(directive.line, target.line);
  }
  if (kind == RemovalTarget::item && target.type == markup::ItemType::heading) {
    applyHeadingRemoval(target, directive.line, directive.id, context.entries, context.ledger,
                        result);
  }
}

// A removal that fired counts as completed itself, and refers to what it removed (a block by its
// first member).
template <ResolutionIdentity ID>
void recordRemovalMatch(const ResolutionEntry<ID>& directive, const ID& target,
                        bool clauseAsPayload, ResolutionResult<ID>& result) {
  recordActionLineState(ActionLineState::matched, directive.line, clauseAsPayload, result);
  result.statuses[directive.id].isCompleted = true;
  result.primaryRefs[directive.id] = CoreResolution<ID>::resolved(target);
}

template <ResolutionIdentity ID>
void removeItem(const ResolutionEntry<ID>& directive, const ResolutionEntry<ID>& target,
                bool clauseAsPayload, HandlerContext<ID>& context, ResolutionResult<ID>& result) {
  removeTarget(directive, target, RemovalTarget::item, context, result);
  recordRemovalMatch(directive, target.id, clauseAsPayload, result);
}

// Every member goes, also members outside the window and members already removed.
template <ResolutionIdentity ID>
void removeBlock(const ResolutionEntry<ID>& directive, const BlockCandidate& block,
                 bool clauseAsPayload, HandlerContext<ID>& context, ResolutionResult<ID>& result) {
  for (const int64_t index : block.entryIndices) {
    removeTarget(directive, context.entries[static_cast<std::size_t>(index)],
                 RemovalTarget::blockMember, context, result);
  }
  if (block.entryIndices.empty()) {
    recordActionLineState(ActionLineState::matched, directive.line, clauseAsPayload, result);
    result.statuses[directive.id].isCompleted = true;
    return;
  }
  const auto& first = context.entries[static_cast<std::size_t>(block.entryIndices.front())];
  recordRemovalMatch(directive, first.id, clauseAsPayload, result);
}

// The literal reading of a " @ " clause: an item (or block) of the target type between the
// barrier and the removal whose whole text is the removal's words, " @ " and the clause. The
// rule barrier holds here although a clause is present. True when one was found and removed.
template <ResolutionIdentity ID>
bool resolveRemovalLiterally(const DirectiveCall<ID>& call, markup::ItemType targetType,
                             HandlerContext<ID>& context, ResolutionResult<ID>& result) {
  const ResolutionEntry<ID>& entry = call.entry;
  const kf::Text key =
      exactNameKey(entry.content + u" @ " + *entry.scopeLocation(), context.displayText);
  const OpenLineWindow window{.lowerBound = call.barrierLine, .upperBound = call.line()};
  const auto eligibility = ExactEligibility<ID>::forRemoval(result.statuses);
  if (entry.directiveScope == markup::DirectiveScope::block) {
    const std::optional<BlockCandidate> block =
        findExactBlockCandidate(key, targetType, context.blockCandidatesByType, context.entries,
                                context.displayText, eligibility, window);
    if (!block) return false;
    removeBlock(entry, *block, true, context, result);
    return true;
  }
  const std::optional<Candidate> found =
      findExactCandidate(key, targetType, context.candidatesByType, context.indexedCounts, window,
                         context.entries, context.useIndex, context.exactNameIndexCache,
                         context.displayText, eligibility, context.tailIndexes);
  if (!found) return false;
  removeItem(entry, context.entries[static_cast<std::size_t>(found->entryIndex)], true, context,
             result);
  return true;
}

template <ResolutionIdentity ID>
void resolveRemovalBlock(const DirectiveCall<ID>& call, markup::ItemType targetType,
                         kf::TextView query, int64_t lowerBound, HandlerContext<ID>& context,
                         ResolutionResult<ID>& result) {
  std::vector<const BlockCandidate*> pool;
  // A heading clause is judged once per section of a block's first member, here, and the
  // eligibility test is then asked without it; the block-name form is left to that test.
  LocationVerdicts<ID> sections(call.location, context);
  const bool bySection = sections.testsSectionHeading();
  const std::optional<markup::DirectiveLocation> noLocation;
  const auto& location = bySection ? noLocation : call.location;
  const auto consider = [&](const BlockCandidate& block) {
    if (bySection) {
      if (block.entryIndices.empty()) return;
      const auto& first = context.entries[static_cast<std::size_t>(block.entryIndices.front())];
      if (!sections.admitsSectionOf(first.line)) return;
    }
    if (isRemovalBlockEligible(block, location, targetType, context.entries, context.headingAbove,
                               result.statuses, call.line(), lowerBound)) {
      pool.push_back(&block);
    }
  };
  if (const auto list = context.blockCandidatesByType.find(targetType);
      list != context.blockCandidatesByType.end()) {
    if (context.useIndex) {
      // Only a block with a member inside the window can be eligible.
      for (const std::size_t position :
           blocksReaching(targetType, lowerBound, call.line(), context)) {
        consider(list->second[position]);
      }
    } else {
      for (const BlockCandidate& block : list->second) consider(block);
    }
  }
  const search::MatchResult match = matchBlockCandidates(query, pool);
  settleMatch(
      call.entry, match,
      [&](std::size_t index) { removeBlock(call.entry, *pool[index], false, context, result); },
      [&](std::size_t index) { return firstMemberID(*pool[index], context.entries); }, result);
}

template <ResolutionIdentity ID>
void resolveRemovalItem(const DirectiveCall<ID>& call, markup::ItemType targetType,
                        kf::TextView query, int64_t lowerBound, HandlerContext<ID>& context,
                        ResolutionResult<ID>& result) {
  const std::vector<kf::Text> queryWords = markup::Tokenizer::foldedWords(query);
  std::optional<std::vector<const Candidate*>> memoised =
      memoisedTaskPool(call, targetType, queryWords, query, lowerBound, context, result);
  const PoolWordFilter poolWords =
      memoised ? PoolWordFilter::filteredByMayMatch : PoolWordFilter::unfiltered;
  std::vector<const Candidate*> pool =
      memoised ? std::move(*memoised)
               : gatherWindowCandidates(targetType, queryWords, RemovedItems::exclude, lowerBound,
                                        call.line(), context, result);
  // A heading clause admits whole sections: it is judged once per section, through the run's
  // folded headings, rather than once per candidate with the heading copied out.
  LocationVerdicts<ID> sections(call.location, context);
  if (sections.testsSectionHeading()) {
    std::erase_if(pool, [&](const Candidate* c) {
      const auto& entry = context.entries[static_cast<std::size_t>(c->entryIndex)];
      return detail::isRemoved(entry.id, result.statuses) || !sections.admits(entry);
    });
  } else {
    std::erase_if(pool, [&](const Candidate* c) {
      return !isRemovalCandidateEligible(c->entryIndex, context.entries, result.statuses,
                                         call.location, context.headingAbove);
    });
  }
  const auto entryOf = [&](std::size_t poolIndex) -> const ResolutionEntry<ID>& {
    return context.entries[static_cast<std::size_t>(pool[poolIndex]->entryIndex)];
  };
  const search::MatchResult match = matchCandidates(query, pool, poolWords);
  settleMatch(
      call.entry, match,
      [&](std::size_t index) { removeItem(call.entry, entryOf(index), false, context, result); },
      [&](std::size_t index) { return std::optional<ID>(entryOf(index).id); }, result);
}

}  // namespace detail

// Resolves one removal directive into `result`: the one item of its target type (tasks without
// an inner prefix), or for the doubled prefix the one named block, that its words name above it.
// A " @ " clause is first read as part of the target's own text (bounded by the rule barrier);
// failing that it is a location, which lifts the barrier and limits the search to its section or
// block. A removal without text is ambiguous and marked ignored; ties are ambiguous and remove
// nothing. Removed items are no longer targets for the directives below, removed rules no longer
// barriers. A removal aimed at a directive kind goes to negation when the run keeps a ledger.
template <ResolutionIdentity ID>
void resolveRemoval(const DirectiveCall<ID>& call, HandlerContext<ID>& context,
                    ResolutionResult<ID>& result) {
  const ResolutionEntry<ID>& entry = call.entry;
  if (entry.content.empty()) {
    recordActionLineState(ActionLineState::ambiguous, entry.line, false, result);
    result.statuses[entry.id].isIgnored = true;
    result.primaryRefs[entry.id] = CoreResolution<ID>::orphan();
    return;
  }
  const markup::ItemType targetType = removalTargetType(entry);
  if (context.ledger && isActionDirective(targetType)) {
    resolveRemovalNegation(call, targetType, context, result);
    return;
  }
  if (entry.scopeLocation() && detail::resolveRemovalLiterally(call, targetType, context, result)) {
    return;
  }
  const kf::Text query = context.displayText(entry.content);
  const int64_t lowerBound = call.location ? -1 : call.barrierLine;
  if (entry.directiveScope == markup::DirectiveScope::block) {
    detail::resolveRemovalBlock(call, targetType, query, lowerBound, context, result);
  } else {
    detail::resolveRemovalItem(call, targetType, query, lowerBound, context, result);
  }
}

}  // namespace kestrow::resolution::ResolutionCore
