#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/markup/DirectiveLocation.h"
#include "core/markup/ItemType.h"
#include "core/markup/Tokenizer.h"
#include "core/resolution/handlers/CompletionPoolMemo.h"
#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/run/ExactLookup.h"
#include "core/resolution/run/ExactNameKey.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/resolution/run/TailIndexes.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/CoreResolution.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/search/FuzzyMatcher.h"
#include "core/search/MatchResult.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Text.h"

// Completion directives: a line whose words name an open task (or a named block of tasks) above
// it, which it then completes, or removes when completing deletes tasks.
namespace kestrow::resolution::ResolutionCore {

// Above this many candidates in a directive's window a word index narrows the pool; at or below
// it the window is filtered one candidate at a time. Both give the same verdicts.
inline constexpr int64_t linearWindowLimit = 256;

namespace detail {

template <ResolutionIdentity ID>
bool isOpen(const ID& id, const HandlerContext<ID>& context, const ResolutionResult<ID>& result) {
  const NodeStatus status =
      effectiveStatus(id, result.statuses, context.applyScope, context.priorStatuses);
  return !status.isCompleted && !status.isRemoved;
}

// A directive that fired counts as completed itself; its completer line stays as it was.
template <ResolutionIdentity ID>
void markDirectiveFired(const ResolutionEntry<ID>& directive, ResolutionResult<ID>& result) {
  result.statuses[directive.id].isCompleted = true;
}

template <ResolutionIdentity ID>
void stampTarget(const ID& target, int64_t directiveLine, bool completionDeletesTask,
                 ResolutionResult<ID>& result) {
  if (completionDeletesTask) {
    stampRemoved(target, directiveLine, result.statuses);
  } else {
    stampCompleted(target, directiveLine, result.statuses);
  }
}

// One task matched: it is completed (or removed), with an edit event only when completed.
template <ResolutionIdentity ID>
void applyItemOutcome(const ResolutionEntry<ID>& directive, const ResolutionEntry<ID>& target,
                      bool clauseAsPayload, bool completionDeletesTask,
                      ResolutionResult<ID>& result) {
  stampTarget(target.id, directive.line, completionDeletesTask, result);
  if (!completionDeletesTask) {
    result.editEvents.push_back({.triggerLine = directive.line, .primaryLine = target.line});
  }
  recordActionLineState(ActionLineState::matched, directive.line, clauseAsPayload, result);
  markDirectiveFired(directive, result);
  result.primaryRefs[directive.id] = CoreResolution<ID>::resolved(target.id);
}

// A named block matched: every member is stamped, wherever it stands and whatever its status,
// and one edit event names the block's first line.
template <ResolutionIdentity ID>
void applyBlockOutcome(const ResolutionEntry<ID>& directive, const BlockCandidate& block,
                       const std::vector<ResolutionEntry<ID>>& entries, bool clauseAsPayload,
                       bool completionDeletesTask, ResolutionResult<ID>& result) {
  for (const int64_t index : block.entryIndices) {
    stampTarget(entries[static_cast<std::size_t>(index)].id, directive.line, completionDeletesTask,
                result);
  }
  const ResolutionEntry<ID>* first =
      block.entryIndices.empty() ? nullptr
                                 : &entries[static_cast<std::size_t>(block.entryIndices.front())];
  if (!completionDeletesTask && first) {
    result.editEvents.push_back({.triggerLine = directive.line, .primaryLine = first->line});
  }
  recordActionLineState(ActionLineState::matched, directive.line, clauseAsPayload, result);
  markDirectiveFired(directive, result);
  result.primaryRefs[directive.id] =
      first ? CoreResolution<ID>::resolved(first->id) : CoreResolution<ID>::orphan();
}

template <ResolutionIdentity ID>
void applyAmbiguousOutcome(const ResolutionEntry<ID>& directive, std::vector<ID> targets,
                           ResolutionResult<ID>& result) {
  recordActionLineState(ActionLineState::ambiguous, directive.line, false, result);
  result.primaryRefs[directive.id] = CoreResolution<ID>::ambiguous(std::move(targets));
}

template <ResolutionIdentity ID>
void applyNoMatchOutcome(const ResolutionEntry<ID>& directive, ResolutionResult<ID>& result) {
  recordActionLineState(ActionLineState::noMatch, directive.line, false, result);
  result.primaryRefs[directive.id] = CoreResolution<ID>::orphan();
}

// The word lists of a pool's candidates, borrowed, in the pool's order.
struct PoolWordLists {
  std::vector<const markup::SharedWordList*> words;
  std::vector<const markup::SharedWordList*> displayWords;
};

inline PoolWordLists poolWordLists(const std::vector<const Candidate*>& pool) {
  PoolWordLists lists;
  lists.words.reserve(pool.size());
  lists.displayWords.reserve(pool.size());
  for (const Candidate* c : pool) {
    lists.words.push_back(&c->words);
    lists.displayWords.push_back(c->displayWords ? &*c->displayWords : nullptr);
  }
  return lists;
}

// The fuzzy match of `query` against the words (and display words) of the candidates of `pool`;
// the indices of the answer are positions in `pool`.
// Whether a pool still holds candidates that may not match, or only ones that passed `mayMatch`.
enum class PoolWordFilter { unfiltered, filteredByMayMatch };

// The candidates' lists are borrowed, not copied: a pool holds many candidates of a few words
// each, and copying every word was most of a match's cost. A pool made of candidates that
// passed `mayMatch` with the query's words is only settled: the prefix test already held.
inline search::MatchResult matchCandidates(kf::TextView query,
                                           const std::vector<const Candidate*>& pool,
                                           PoolWordFilter filtered = PoolWordFilter::unfiltered) {
  const auto [words, displayWords] = poolWordLists(pool);
  if (filtered == PoolWordFilter::filteredByMayMatch) {
    return search::FuzzyMatcher::settleAmongMatches(query, words, displayWords);
  }
  return search::FuzzyMatcher::match(query, words, displayWords);
}

// `matchCandidates` of a pool filtered by `mayMatch`, for a query already cut into `matchWords`
// (its `FuzzyMatcher::words`).
inline search::MatchResult settleCandidates(const search::WordList& matchWords,
                                            const std::vector<const Candidate*>& pool) {
  const auto [words, displayWords] = poolWordLists(pool);
  return search::FuzzyMatcher::settleAmongMatchesOfWords(matchWords, words, displayWords);
}

// Whether `c` can be among the hits of `matchCandidates` for a query cut into `matchWords` (the
// query's `FuzzyMatcher::words`): its words, or its display words, take the query words in order.
// A candidate failing it never changes the verdict, so a pool may leave it out before matching
// and spare the copy of its word lists.
inline bool mayMatch(const search::WordList& matchWords, const Candidate& c) {
  return search::FuzzyMatcher::isOrderedPrefixMatch(matchWords, c.words) ||
         (c.displayWords &&
          search::FuzzyMatcher::isOrderedPrefixMatch(matchWords, *c.displayWords));
}

// Memoises a location clause's verdict for one directive. A clause that tests the section
// heading gives one answer per section, and the candidates of a pool mostly share a few
// sections, so the heading is looked up by line once per section rather than copied and folded
// for every candidate, and tested through the run's folded headings (see `headingContains`).
// The block-name form tests each entry's own block and is not memoised.
template <ResolutionIdentity ID>
class LocationVerdicts {
 public:
  LocationVerdicts(const std::optional<markup::DirectiveLocation>& location,
                   const HandlerContext<ID>& context)
      : location_(location), context_(context) {
    if (testsSectionHeading()) {
      clause_.emplace(location_->heading ? kf::TextView(*location_->heading)
                                         : kf::TextView(location_->rawText));
    }
  }

  // Whether the clause tests the heading of an entry's section and the run's heading list is
  // at hand, so that `admitsSectionOf` answers for it.
  [[nodiscard]] bool testsSectionHeading() const {
    return location_ && !(location_->blockName && location_->type) &&
           context_.headingBox != nullptr;
  }

  bool admits(const ResolutionEntry<ID>& entry) {
    if (!location_) return true;
    if (!clause_) return locationAdmits(location_, entry, context_.headingAbove);
    return admitsSectionOf(entry.line);
  }

  // The heading clause's verdict on the section of `line`; only when `testsSectionHeading`.
  bool admitsSectionOf(int64_t line) {
    // Candidates come in line order, so most fall in the section the last one did.
    if (lastSection_ && lastLower_ <= line && line < lastUpper_) return lastVerdict_;
    const std::optional<std::size_t> section =
        sectionHeadingIndex(line, *context_.headingBox, context_.entries);
    if (!section) return false;
    const auto& headings = *context_.headingBox->headings;
    lastLower_ = headings[*section].line;
    lastUpper_ = *section + 1 < headings.size() ? headings[*section + 1].line
                                                : std::numeric_limits<int64_t>::max();
    if (lastSection_ == section) return lastVerdict_;
    const auto known = verdicts_.find(*section);
    bool verdict = false;
    if (known != verdicts_.end()) {
      verdict = known->second;
    } else {
      verdict = headingContains(*context_.headingBox, *section, *clause_);
      verdicts_.emplace(*section, verdict);
    }
    lastSection_ = section;
    lastVerdict_ = verdict;
    return verdict;
  }

  // The sections the heading clause admits whose heading lies above `line`, as positions in the
  // run's heading list, ascending; only when `testsSectionHeading`.
  std::vector<std::size_t> sectionsAbove(int64_t line) {
    HeadingListBox& box = *context_.headingBox;
    sectionHeadingIndex(line, box, context_.entries);  // fills the box
    const auto& headings = *box.headings;
    const auto end = std::partition_point(
        headings.begin(), headings.end(),
        [&](const HeadingListBox::Heading& heading) { return heading.line < line; });
    return headingsContaining(box, *clause_, static_cast<std::size_t>(end - headings.begin()));
  }

 private:
  const std::optional<markup::DirectiveLocation>& location_;
  const HandlerContext<ID>& context_;
  std::optional<HeadingClause> clause_;
  std::unordered_map<std::size_t, bool> verdicts_;
  std::optional<std::size_t> lastSection_;
  // The lines of the last section: from its heading up to the next heading.
  int64_t lastLower_ = 0;
  int64_t lastUpper_ = 0;
  bool lastVerdict_ = false;
};

// The same over named blocks, by the words of their names.
inline search::MatchResult matchBlockCandidates(kf::TextView query,
                                                const std::vector<const BlockCandidate*>& pool) {
  std::vector<const markup::SharedWordList*> words;
  words.reserve(pool.size());
  for (const BlockCandidate* block : pool) words.push_back(&block->words);
  // A block has no display words: the match is the one over its words alone.
  const std::vector<const markup::SharedWordList*> noDisplayWords(pool.size(), nullptr);
  return search::FuzzyMatcher::match(query, words, noDisplayWords);
}

// Settles a directive on the fuzzy match of its words against a candidate list: one hit goes to
// `onMatched(index)`; several become an ambiguous verdict naming `idOf(index)` of each hit (hits
// whose `idOf` is empty are left out); none is no match.
template <ResolutionIdentity ID, class OnMatched, class IdOf>
void settleMatch(const ResolutionEntry<ID>& directive, const search::MatchResult& match,
                 OnMatched&& onMatched, IdOf&& idOf, ResolutionResult<ID>& result) {
  if (const auto* hit = std::get_if<search::MatchResult::Matched>(&match.value)) {
    onMatched(static_cast<std::size_t>(hit->index));
  } else if (const auto* several = std::get_if<search::MatchResult::Ambiguous>(&match.value)) {
    std::vector<ID> targets;
    targets.reserve(several->indices.size());
    for (const int64_t index : several->indices) {
      const std::optional<ID> id = idOf(static_cast<std::size_t>(index));
      if (id) targets.push_back(*id);
    }
    applyAmbiguousOutcome(directive, std::move(targets), result);
  } else {
    applyNoMatchOutcome(directive, result);
  }
}

// A named block stands in an ambiguous verdict for its first member; an empty block for nothing.
template <ResolutionIdentity ID>
std::optional<ID> firstMemberID(const BlockCandidate& block,
                                const std::vector<ResolutionEntry<ID>>& entries) {
  if (block.entryIndices.empty()) return std::nullopt;
  return entries[static_cast<std::size_t>(block.entryIndices.front())].id;
}

// The first position in candidates[0, count) whose entry's line is not below `line`.
template <ResolutionIdentity ID>
std::size_t firstPositionAtOrAbove(const std::vector<Candidate>& candidates, std::size_t count,
                                   int64_t line, const std::vector<ResolutionEntry<ID>>& entries) {
  const auto end = candidates.begin() + static_cast<std::ptrdiff_t>(count);
  const auto found = std::partition_point(candidates.begin(), end, [&](const Candidate& c) {
    return entries[static_cast<std::size_t>(c.entryIndex)].line < line;
  });
  return static_cast<std::size_t>(found - candidates.begin());
}

}  // namespace detail

// Whether a named block may be a completion's target: the location clause (a type and block
// name test the block's name, any other clause the heading above its first member) admits it,
// and some member lies strictly between `lowerLine` and `upperLine` and is open.
template <ResolutionIdentity ID>
bool isCompletionBlockEligible(const BlockCandidate& block,
                               const std::optional<markup::DirectiveLocation>& location,
                               markup::ItemType targetType,
                               const std::vector<ResolutionEntry<ID>>& entries,
                               const HeadingAbove& headingAbove,
                               const typename ResolutionResult<ID>::Statuses& statuses,
                               const std::unordered_set<ID>* applyScope,
                               const typename ResolutionResult<ID>::Statuses* priorStatuses,
                               int64_t upperLine, int64_t lowerLine) {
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
  return std::any_of(block.entryIndices.begin(), block.entryIndices.end(), [&](int64_t index) {
    const auto& member = entries[static_cast<std::size_t>(index)];
    if (member.line <= lowerLine || member.line >= upperLine) return false;
    const NodeStatus status = effectiveStatus(member.id, statuses, applyScope, priorStatuses);
    return !status.isCompleted && !status.isRemoved;
  });
}

namespace detail {

// The positions in the run's block list of `type` of the blocks with a member that may lie
// strictly between `lowerLine` and `upperLine`, ascending: a superset of the blocks whose
// members reach into the window, found without visiting the blocks outside it.
//
// The entries ascend by line, so a block's span is kept as the positions of its first and last
// members among the entries and the window's lines become the run of entries inside them: a
// member's position is below a bound's position exactly when its line is below the bound's line.
// The spans are then made from the member lists alone, without a read of a member's entry
// (scattered over the note) for each block.
template <ResolutionIdentity ID>
std::vector<std::size_t> blocksReaching(markup::ItemType type, int64_t lowerLine, int64_t upperLine,
                                        HandlerContext<ID>& context) {
  std::vector<std::size_t> positions;
  const auto list = context.blockCandidatesByType.find(type);
  if (list == context.blockCandidatesByType.end()) return positions;
  auto [known, fresh] = context.blockSpans.try_emplace(type);
  BlockSpans& order = known->second;
  if (fresh) {
    for (std::size_t k = 0; k < list->second.size(); ++k) {
      const std::vector<int64_t>& members = list->second[k].entryIndices;
      if (members.empty()) continue;
      const auto [first, last] = std::minmax_element(members.begin(), members.end());
      order.spans.push_back({.first = *first, .last = *last, .position = k});
    }
    const auto byFirst = [](const BlockSpans::Span& a, const BlockSpans::Span& b) {
      return a.first < b.first;
    };
    // Blocks are mostly listed in line order already, which a stable sort would keep.
    if (!std::is_sorted(order.spans.begin(), order.spans.end(), byFirst)) {
      std::stable_sort(order.spans.begin(), order.spans.end(), byFirst);
    }
    order.lastLinesRise = order.lastLinesRise &&
                          std::is_sorted(order.spans.begin(), order.spans.end(),
                                         [](const BlockSpans::Span& a, const BlockSpans::Span& b) {
                                           return a.last < b.last;
                                         });
  }
  // The first entries on or after each bound: a member lies above `lowerLine` exactly when its
  // position is at least `lower`, and below `upperLine` exactly when it is below `upper`.
  const auto& entries = context.entries;
  const auto lineBelow = [&](int64_t line) {
    return static_cast<int64_t>(
        std::partition_point(entries.begin(), entries.end(),
                             [&](const ResolutionEntry<ID>& e) { return e.line < line; }) -
        entries.begin());
  };
  const auto lineAtOrBelow = [&](int64_t line) {
    return static_cast<int64_t>(
        std::partition_point(entries.begin(), entries.end(),
                             [&](const ResolutionEntry<ID>& e) { return e.line <= line; }) -
        entries.begin());
  };
  const int64_t upper = lineBelow(upperLine);
  const int64_t lower = lineAtOrBelow(lowerLine);
  const auto& spans = order.spans;
  // A member between the bounds lies between the block's ends.
  const auto end = std::partition_point(spans.begin(), spans.end(),
                                        [&](const BlockSpans::Span& s) { return s.first < upper; });
  auto begin = spans.begin();
  if (order.lastLinesRise) {
    begin = std::partition_point(spans.begin(), end,
                                 [&](const BlockSpans::Span& s) { return s.last < lower; });
  }
  for (auto span = begin; span != end; ++span) {
    if (span->last >= lower) positions.push_back(span->position);
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

template <ResolutionIdentity ID>
void resolveCompletionBlock(const DirectiveCall<ID>& call, kf::TextView query, int64_t floor,
                            HandlerContext<ID>& context, ResolutionResult<ID>& result) {
  std::vector<const BlockCandidate*> pool;
  // A heading clause is judged once per section of a block's first member, here, and the
  // eligibility test is then asked without it; the block-name form is left to that test.
  LocationVerdicts<ID> sections(call.location, context);
  const bool bySection = sections.testsSectionHeading();
  const std::optional<markup::DirectiveLocation> noLocation;
  const auto& location = bySection ? noLocation : call.location;
  if (const auto list = context.blockCandidatesByType.find(markup::ItemType::task);
      list != context.blockCandidatesByType.end()) {
    // Only a block with a member inside the window can be eligible.
    for (const std::size_t position :
         blocksReaching(markup::ItemType::task, floor, call.line(), context)) {
      const BlockCandidate& block = list->second[position];
      if (bySection) {
        if (block.entryIndices.empty()) continue;
        const auto& first = context.entries[static_cast<std::size_t>(block.entryIndices.front())];
        if (!sections.admitsSectionOf(first.line)) continue;
      }
      if (isCompletionBlockEligible(block, location, markup::ItemType::task, context.entries,
                                    context.headingAbove, result.statuses, context.applyScope,
                                    context.priorStatuses, call.line(), floor)) {
        pool.push_back(&block);
      }
    }
  }
  const search::MatchResult match = matchBlockCandidates(query, pool);
  settleMatch(
      call.entry, match,
      [&](std::size_t index) {
        applyBlockOutcome(call.entry, *pool[index], context.entries, false,
                          context.completionDeletesTask, result);
      },
      [&](std::size_t index) { return firstMemberID(*pool[index], context.entries); }, result);
}

// The tasks a completion's words are matched against: open, in its window (floor, line),
// admitted by its location clause and able to match `matchWords` (see `mayMatch`), in list
// order, or in the order an index returns them when the window is large. The tail beyond the
// line-ordered prefix follows in list order, scanned or, when long, narrowed through the run's
// tail indexes. The fuzzy match over this pool settles the same
// verdict as over the pool without the `mayMatch` test: it only ever picks among the
// candidates that pass it, in the same relative order.
template <ResolutionIdentity ID>
std::vector<const Candidate*> completionTaskPool(const DirectiveCall<ID>& call,
                                                 const std::vector<kf::Text>& queryWords,
                                                 const search::WordList& matchWords, int64_t floor,
                                                 HandlerContext<ID>& context,
                                                 const ResolutionResult<ID>& result) {
  std::vector<const Candidate*> pool;
  const auto list = context.candidatesByType.find(markup::ItemType::task);
  if (list == context.candidatesByType.end()) return pool;
  const std::vector<Candidate>& tasks = list->second;
  const auto& entries = context.entries;
  const auto entryOf = [&](const Candidate& c) -> const ResolutionEntry<ID>& {
    return entries[static_cast<std::size_t>(c.entryIndex)];
  };
  LocationVerdicts<ID> location(call.location, context);
  // A heading clause admits whole sections, mostly answered from the section of the candidate
  // before, and rules out most of a pool that spans the note: it goes first. Otherwise the
  // cheapest test first: the word walk needs no lookup, the status two hash lookups at most.
  // The tests are all required and free of effects on the verdict, so their order is free.
  const bool sectionFirst = location.testsSectionHeading();
  const auto openAndInScope = [&](const Candidate& c) {
    const auto& entry = entryOf(c);
    if (sectionFirst && !location.admits(entry)) return false;
    if (!mayMatch(matchWords, c)) return false;
    return isOpen(entry.id, context, result) && (sectionFirst || location.admits(entry));
  };
  const auto passes = [&](const Candidate& c) {
    const int64_t line = entryOf(c).line;
    return floor < line && line < call.line() && openAndInScope(c);
  };

  if (!context.useIndex) {
    for (const Candidate& c : tasks) {
      if (passes(c)) pool.push_back(&c);
    }
    return pool;
  }

  const auto counted = context.indexedCounts.find(markup::ItemType::task);
  const int64_t rawCount = counted == context.indexedCounts.end() ? 0 : counted->second;
  const std::size_t covered =
      std::min(static_cast<std::size_t>(std::max<int64_t>(rawCount, 0)), tasks.size());
  const std::size_t lo = firstPositionAtOrAbove(tasks, covered, floor + 1, entries);
  const std::size_t hi = firstPositionAtOrAbove(tasks, covered, call.line(), entries);
  const bool hasIndex = context.priorTaskIndex != nullptr || context.candidateIndexCache != nullptr;
  const search::LineWindow lines{.lowerBound = floor + 1, .upperBound = call.line()};

  if (sectionFirst) {
    // A clause lifts the floor, so its window is every line above it, while the sections it
    // admits are few: only their tasks are visited, section by section in line order, which is
    // the order (and the set) of the window's scan.
    const std::vector<std::size_t> sections = location.sectionsAbove(call.line());
    const auto& headings = *context.headingBox->headings;  // filled by the call above
    for (const std::size_t section : sections) {
      const int64_t upper = section + 1 < headings.size() ? headings[section + 1].line
                                                          : std::numeric_limits<int64_t>::max();
      const std::size_t first =
          std::max(lo, firstPositionAtOrAbove(tasks, covered, headings[section].line, entries));
      const std::size_t last = std::min(hi, firstPositionAtOrAbove(tasks, covered, upper, entries));
      for (std::size_t i = first; i < last; ++i) {
        if (openAndInScope(tasks[i])) pool.push_back(&tasks[i]);
      }
    }
  } else if (context.completionPoolMemo && static_cast<int64_t>(hi - lo) <= linearWindowLimit &&
             CompletionPoolMemo::keeps(lo, hi)) {
    // The window's scan, with the word test answered by the memo: only the candidates that
    // changed since the run before are tested again.
    const auto& positions = context.completionPoolMemo->positions(
        std::hash<ID>{}(call.entry.id), matchWords, lo, hi, tasks,
        [&](const Candidate& c) { return mayMatch(matchWords, c); });
    for (const std::size_t i : positions) {
      const auto& entry = entryOf(tasks[i]);
      if (isOpen(entry.id, context, result) && location.admits(entry)) pool.push_back(&tasks[i]);
    }
  } else if (queryWords.empty() || !hasIndex ||
             static_cast<int64_t>(hi - lo) <= linearWindowLimit) {
    for (std::size_t i = lo; i < hi; ++i) {
      if (openAndInScope(tasks[i])) pool.push_back(&tasks[i]);
    }
  } else if (context.priorTaskIndex) {
    TaskHitPositions<ID> positions(tasks, lo, hi, entries);
    for (const auto* hit : context.priorTaskIndex->superset(queryWords, lines)) {
      // A task of the tail is picked up by the tail scan below.
      const auto position = positions.find(hit->id, context.priorTaskIndex->line(*hit));
      if (!position) continue;
      const Candidate& c = tasks[*position];
      if (passes(c)) pool.push_back(&c);
    }
  } else if (context.candidateIndexCache) {
    const PositionIndex& index = context.candidateIndexCache->index(
        markup::ItemType::task, tasks, static_cast<int64_t>(covered), entries);
    for (const auto* hit : index.superset(queryWords, lines)) {
      const Candidate& c = tasks[static_cast<std::size_t>(hit->id)];
      if (openAndInScope(c)) pool.push_back(&c);
    }
  }
  if (rawCount < static_cast<int64_t>(tasks.size())) {
    std::optional<std::vector<std::size_t>> tailHits;
    if (context.tailIndexes) {
      tailHits = context.tailIndexes->wordHits(markup::ItemType::task, tasks, covered, queryWords,
                                               floor, call.line(), entries);
    }
    if (tailHits) {
      for (const std::size_t i : *tailHits) {
        if (passes(tasks[i])) pool.push_back(&tasks[i]);
      }
    } else {
      for (std::size_t i = covered; i < tasks.size(); ++i) {
        if (passes(tasks[i])) pool.push_back(&tasks[i]);
      }
    }
  }
  return pool;
}

template <ResolutionIdentity ID>
void resolveCompletionItem(const DirectiveCall<ID>& call, kf::TextView query, int64_t floor,
                           HandlerContext<ID>& context, ResolutionResult<ID>& result) {
  const auto cut = [](kf::TextView text) {
    return CompletionPoolMemo::QueryWords{.query = kf::Text(text),
                                          .folded = markup::Tokenizer::foldedWords(text),
                                          .match = search::FuzzyMatcher::words(text)};
  };
  std::optional<CompletionPoolMemo::QueryWords> ownWords;
  const CompletionPoolMemo::QueryWords& words =
      context.completionPoolMemo
          ? context.completionPoolMemo->queryWords(std::hash<ID>{}(call.entry.id), query, cut)
          : ownWords.emplace(cut(query));
  const std::vector<const Candidate*> pool =
      completionTaskPool(call, words.folded, words.match, floor, context, result);
  const auto entryOf = [&](std::size_t poolIndex) -> const ResolutionEntry<ID>& {
    return context.entries[static_cast<std::size_t>(pool[poolIndex]->entryIndex)];
  };
  // Every candidate of the pool passed `mayMatch` with the query's own words.
  const search::MatchResult match = settleCandidates(words.match, pool);
  settleMatch(
      call.entry, match,
      [&](std::size_t index) {
        applyItemOutcome(call.entry, entryOf(index), false, context.completionDeletesTask, result);
      },
      [&](std::size_t index) { return std::optional<ID>(entryOf(index).id); }, result);
}

// The literal reading of a " @ " clause: an open task (or task block) between the barrier and
// the directive whose whole text is the directive's words, " @ " and the clause. True when one
// was found and completed.
template <ResolutionIdentity ID>
bool resolveCompletionLiterally(const DirectiveCall<ID>& call, HandlerContext<ID>& context,
                                ResolutionResult<ID>& result) {
  const ResolutionEntry<ID>& entry = call.entry;
  const kf::Text phrase = entry.content + u" @ " + *entry.scopeLocation();
  const kf::Text key = exactNameKey(phrase, context.displayText);
  const OpenLineWindow window{.lowerBound = call.barrierLine, .upperBound = call.line()};
  if (entry.directiveScope == markup::DirectiveScope::item) {
    std::optional<Candidate> found;
    {
      const auto eligibility = ExactEligibility<ID>::forCompletion(
          result.statuses, context.applyScope, context.priorStatuses);
      found = findExactCandidate(key, markup::ItemType::task, context.candidatesByType,
                                 context.indexedCounts, window, context.entries, context.useIndex,
                                 context.exactNameIndexCache, context.displayText, eligibility,
                                 context.tailIndexes);
    }
    if (!found) return false;
    applyItemOutcome(entry, context.entries[static_cast<std::size_t>(found->entryIndex)], true,
                     context.completionDeletesTask, result);
    return true;
  }
  std::optional<BlockCandidate> block;
  {
    const auto eligibility = ExactEligibility<ID>::forCompletion(
        result.statuses, context.applyScope, context.priorStatuses);
    block = findExactBlockCandidate(key, markup::ItemType::task, context.blockCandidatesByType,
                                    context.entries, context.displayText, eligibility, window);
  }
  if (!block) return false;
  applyBlockOutcome(entry, *block, context.entries, true, context.completionDeletesTask, result);
  return true;
}

}  // namespace detail

// Resolves one completion directive into `result`: the one open task (or, for the doubled
// prefix, the one named block of tasks) that its words name above it. The target type is always
// task; the entry's inner type is not read. An unscoped directive looks only below the nearest
// rule above it; a parsed location clause lifts that floor and limits the search to its section
// or block instead. A directive without text is ambiguous; several hits of which not exactly one
// has exactly the directive's words are ambiguous too, and change nothing. Tasks completed by
// an earlier directive of the run are not open, so line order matters.
template <ResolutionIdentity ID>
void resolveCompletion(const DirectiveCall<ID>& call, HandlerContext<ID>& context,
                       ResolutionResult<ID>& result) {
  const ResolutionEntry<ID>& entry = call.entry;
  if (entry.content.empty()) {
    recordActionLineState(ActionLineState::ambiguous, entry.line, false, result);
    result.primaryRefs[entry.id] = CoreResolution<ID>::orphan();
    return;
  }
  const kf::Text query = context.displayText(entry.content);
  const int64_t floor = call.location ? -1 : call.barrierLine;
  if (entry.scopeLocation() && detail::resolveCompletionLiterally(call, context, result)) return;
  if (entry.directiveScope == markup::DirectiveScope::block) {
    detail::resolveCompletionBlock(call, query, floor, context, result);
  } else {
    detail::resolveCompletionItem(call, query, floor, context, result);
  }
}

}  // namespace kestrow::resolution::ResolutionCore
