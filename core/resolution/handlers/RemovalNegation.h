#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/Tokenizer.h"
#include "core/resolution/handlers/NegationJournal.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/handlers/ParseInnerPrefix.h"
#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/run/ExactNameKey.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/values/CoreResolution.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/search/FuzzyMatcher.h"
#include "core/search/MatchResult.h"
#include "platform/base/Text.h"

// A removal whose inner prefix names a directive kind takes back an earlier directive of that
// kind instead of removing an item. Only a directive in force can be taken back: matched, and
// not itself taken back already. The negated directive is chosen by the readings a removal uses
// for items: its words with the " @ " clause as a whole name first, then the words alone with
// the clause as a location.
namespace kestrow::resolution::ResolutionCore {

namespace detail {

// What a negating removal's words say: the text matched against the earlier directives, and the
// inner prefix those directives must carry when the removal names one.
struct NegationQuery {
  kf::Text text;
  std::optional<NegationFilter> filter;
};

// A removal of removals, moves or write-tos may name the negated directive's own inner type at
// the start of its words ("_ _ * milk" takes back a removal of bullets). A completion has no
// inner type to name, and a block-scoped removal names blocks by their name alone.
template <ResolutionIdentity ID>
NegationQuery negationQuery(const ResolutionEntry<ID>& removal, markup::ItemType kind,
                            const markup::PrefixMapping& mapping) {
  using markup::ItemType;
  if (removal.directiveScope != markup::DirectiveScope::item || kind == ItemType::completion) {
    return {.text = removal.content};
  }
  const InnerPrefixForm form =
      kind == ItemType::writeTo ? InnerPrefixForm::singleItem : InnerPrefixForm::itemOrBlock;
  std::optional<InnerPrefix> inner = parseInnerPrefix(removal.content, mapping, form);
  if (!inner) return {.text = removal.content};
  return {.text = std::move(inner->rest),
          .filter = NegationFilter{.type = inner->type,
                                   .scope = inner->doubled ? markup::DirectiveScope::block
                                                           : markup::DirectiveScope::item}};
}

// The earlier directives of `kind` strictly between `lowerBound` and the removal that it may
// take back, in line order.
template <ResolutionIdentity ID>
std::vector<const ResolutionEntry<ID>*> negationCandidates(
    const ResolutionEntry<ID>& removal, markup::ItemType kind, const NegationQuery& query,
    int64_t lowerBound, const HandlerContext<ID>& context, const ResolutionResult<ID>& result) {
  std::vector<const ResolutionEntry<ID>*> found;
  // The entries are in line order: the window starts past the bound, not at the top.
  const auto first = std::partition_point(
      context.entries.begin(), context.entries.end(),
      [&](const ResolutionEntry<ID>& entry) { return entry.line <= lowerBound; });
  for (auto it = first; it != context.entries.end(); ++it) {
    const ResolutionEntry<ID>& entry = *it;
    if (entry.line >= removal.line) break;
    if (entry.line <= lowerBound || entry.type != kind) continue;
    const auto state = result.actionLineStates.find(entry.line);
    if (state == result.actionLineStates.end() || state->second != ActionLineState::matched) {
      continue;
    }
    const auto status = result.statuses.find(entry.id);
    if (status != result.statuses.end() && status->second.isRemoved) continue;
    if (!negationShapeMatches(entry, kind, removal.directiveScope, query.filter)) continue;
    found.push_back(&entry);
  }
  return found;
}

template <ResolutionIdentity ID>
void negateFor(const DirectiveCall<ID>& call, const ResolutionEntry<ID>& negated,
               markup::ItemType kind, bool clauseAsPayload, HandlerContext<ID>& context,
               ResolutionResult<ID>& result) {
  negateDirective(negated, clauseAsPayload, *context.ledger, context.ruleLines, result, kind,
                  call.line(), call.entry.id);
}

// The literal reading of the removal's " @ " clause: the nearest directive whose own text (or
// its text with its own clause) is the removal's words, " @ " and the clause. The rule barrier
// holds here although a clause is present. True when one was negated.
template <ResolutionIdentity ID>
bool negateLiterally(const DirectiveCall<ID>& call, markup::ItemType kind,
                     const NegationQuery& query, HandlerContext<ID>& context,
                     ResolutionResult<ID>& result) {
  const kf::Text key =
      exactNameKey(query.text + u" @ " + *call.entry.scopeLocation(), context.displayText);
  const auto candidates =
      negationCandidates(call.entry, kind, query, call.barrierLine, context, result);
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    const ResolutionEntry<ID>& candidate = **it;
    const bool equal = exactNameKey(candidate.content, context.displayText) == key ||
                       (candidate.scopeLocation() &&
                        exactNameKey(candidate.content + u" @ " + *candidate.scopeLocation(),
                                     context.displayText) == key);
    if (!equal) continue;
    negateFor(call, candidate, kind, true, context, result);
    return true;
  }
  return false;
}

// The words a directive is known by to a negating removal. A move's or write-to's destination
// is part of them, so words of the destination help single such a line out.
template <ResolutionIdentity ID>
kf::Text negatableText(const ResolutionEntry<ID>& directive, markup::ItemType kind) {
  const bool hasDestination = kind == markup::ItemType::move || kind == markup::ItemType::writeTo;
  if (hasDestination && directive.destination()) {
    return directive.content + u" @ " + *directive.destination();
  }
  return directive.content;
}

template <ResolutionIdentity ID>
void negateFuzzily(const DirectiveCall<ID>& call, markup::ItemType kind, const NegationQuery& query,
                   HandlerContext<ID>& context, ResolutionResult<ID>& result) {
  const int64_t lowerBound = call.location ? -1 : call.barrierLine;
  auto candidates = negationCandidates(call.entry, kind, query, lowerBound, context, result);
  std::erase_if(candidates, [&](const ResolutionEntry<ID>* candidate) {
    return !locationAdmits(call.location, *candidate, context.headingAbove);
  });
  // Directives often repeat one another's words: fold each display text once.
  std::unordered_map<kf::Text, search::WordList> wordsByText;
  std::vector<search::WordList> words;
  words.reserve(candidates.size());
  for (const ResolutionEntry<ID>* candidate : candidates) {
    kf::Text shown = context.displayText(negatableText(*candidate, kind));
    auto known = wordsByText.find(shown);
    if (known == wordsByText.end()) {
      search::WordList folded = markup::Tokenizer::foldedWords(shown);
      known = wordsByText.emplace(std::move(shown), std::move(folded)).first;
    }
    words.push_back(known->second);
  }
  const search::MatchResult match =
      search::FuzzyMatcher::match(context.displayText(query.text), words);
  settleMatch(
      call.entry, match,
      [&](std::size_t index) { negateFor(call, *candidates[index], kind, false, context, result); },
      [&](std::size_t index) { return std::optional<ID>(candidates[index]->id); }, result);
}

}  // namespace detail

// Resolves the removal `call` whose target type `kind` is a directive kind, in a run that keeps
// a negation ledger (`context.ledger` is not null): it negates the one earlier directive of that
// kind in force that its words name, journaling what it took back under its own line so that a
// later removal can bring it back. Ties and misses negate nothing and leave the removal's own
// status alone.
template <ResolutionIdentity ID>
void resolveRemovalNegation(const DirectiveCall<ID>& call, markup::ItemType kind,
                            HandlerContext<ID>& context, ResolutionResult<ID>& result) {
  const detail::NegationQuery query =
      detail::negationQuery(call.entry, kind, context.prefixMapping);
  if (call.entry.scopeLocation() && detail::negateLiterally(call, kind, query, context, result)) {
    return;
  }
  detail::negateFuzzily(call, kind, query, context, result);
}

}  // namespace kestrow::resolution::ResolutionCore
