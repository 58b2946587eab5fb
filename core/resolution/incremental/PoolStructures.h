#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/run/RunOptions.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "platform/base/Text.h"

// The candidate pools a resolver keeps from one run to the next: built once from a note's
// entries, then patched in place when an edit changed only an item's text.
namespace kestrow::resolution::ResolutionCore {

// Words computed for entries that held none, by identity; they go back into the document so
// the next run finds them cached.
template <ResolutionIdentity ID>
using PoolWords = std::unordered_map<ID, markup::SharedWordList>;

// The folded words of the display text of an entry's display content; absent without one.
template <ResolutionIdentity ID>
std::optional<markup::SharedWordList> entryDisplayWords(const ResolutionEntry<ID>& entry,
                                                        bool inlineFormattingDisabled,
                                                        WordsMemo& memo) {
  if (!entry.displayContent()) return std::nullopt;
  DisplayTextMemo displayTextMemo;
  return displayWords(*entry.displayContent(),
                      makeDisplayText(inlineFormattingDisabled, displayTextMemo), memo);
}

namespace detail {

// Moves the words a pool build computed into `poolWords`, replacing earlier ones. Into an empty
// `poolWords` the computed map is handed over whole: filled entry by entry, both maps would hold
// a node for every candidate of the note at once.
template <ResolutionIdentity ID>
void recordPoolWords(ResolutionResult<ID>& computed, PoolWords<ID>& poolWords) {
  if (poolWords.empty()) {
    poolWords.swap(computed.wordsToCache);
    return;
  }
  for (auto& [id, words] : computed.wordsToCache) poolWords.insert_or_assign(id, std::move(words));
}

// The position in `list` of the candidate whose entry stands on `line`, by bisection over the
// entries' lines. Nothing when there is none, or when a candidate probed on the way points
// outside `entries` (the pools do not belong to these entries).
template <ResolutionIdentity ID>
std::optional<std::size_t> candidateOnLine(const std::vector<Candidate>& list, int64_t line,
                                           const std::vector<ResolutionEntry<ID>>& entries) {
  const auto lineOf = [&](const Candidate& candidate) -> std::optional<int64_t> {
    if (candidate.entryIndex < 0 ||
        static_cast<std::size_t>(candidate.entryIndex) >= entries.size()) {
      return std::nullopt;
    }
    return entries[static_cast<std::size_t>(candidate.entryIndex)].line;
  };
  std::size_t low = 0;
  std::size_t high = list.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const auto middleLine = lineOf(list[middle]);
    if (!middleLine) return std::nullopt;
    if (*middleLine < line) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == list.size() || lineOf(list[low]) != line) return std::nullopt;
  return low;
}

}  // namespace detail

// Whether `entry` is a member of its named block's block candidate (see `blockGroups`).
template <ResolutionIdentity ID>
bool joinsBlockCandidate(const ResolutionEntry<ID>& entry) {
  return entry.blockName() && entry.blockGroupId &&
         !(entry.compositeBlockInner && entry.content.empty());
}

namespace detail {

// Whether the block candidates hold the entry on `entry`'s line as a build from `entries` would:
// listed in the candidate of its kind whose first member shares its group exactly when it joins
// one, and in no other. A stale `entries` slot of a changed entry is never read. The first
// member names the candidate: it holds as the first only when it keeps the candidate's name and
// shares its group with a later member that did not change (in `changedIDs`), so that a build
// would make the very same candidate.
template <ResolutionIdentity ID>
bool blockMembershipHolds(const BlockCandidatesByType& blocks, const ResolutionEntry<ID>& entry,
                          const std::vector<ResolutionEntry<ID>>& entries,
                          const std::unordered_set<ID>& changedIDs) {
  const auto at = std::partition_point(entries.begin(), entries.end(),
                                       [&](const auto& e) { return e.line < entry.line; });
  if (at == entries.end() || at->line != entry.line) return false;
  const auto position = static_cast<int64_t>(at - entries.begin());
  bool listed = false;
  for (const auto& [type, list] : blocks) {
    for (const BlockCandidate& block : list) {
      const auto& members = block.entryIndices;
      if (!std::binary_search(members.begin(), members.end(), position)) continue;
      if (listed || type != entry.type) return false;
      if (members.front() == position) {
        const auto unchanged = std::find_if(members.begin() + 1, members.end(), [&](int64_t m) {
          return !changedIDs.contains(entries[static_cast<std::size_t>(m)].id);
        });
        if (unchanged == members.end() || block.name != entry.blockName().value_or(kf::Text()) ||
            entries[static_cast<std::size_t>(*unchanged)].blockGroupId != entry.blockGroupId) {
          return false;
        }
      } else if (entries[static_cast<std::size_t>(members.front())].blockGroupId !=
                 entry.blockGroupId) {
        return false;
      }
      listed = true;
    }
  }
  return listed == joinsBlockCandidate(entry);
}

}  // namespace detail

// Builds the pools of line-ordered `entries`: item candidates per type in entry order, a block
// candidate per named block group, every rule line, and each task candidate's position by its
// entry's identity. Words an entry had to have computed are recorded in `poolWords`; cached
// words are not.
template <ResolutionIdentity ID>
MaintainedPoolStructures<ID> buildPoolStructures(const std::vector<ResolutionEntry<ID>>& entries,
                                                 bool inlineFormattingDisabled, WordsMemo& memo,
                                                 PoolWords<ID>& poolWords) {
  DisplayTextMemo displayTextMemo;
  const TextTransform displayText = makeDisplayText(inlineFormattingDisabled, displayTextMemo);
  ResolutionResult<ID> computed;
  CandidatePools pools = buildCandidatePools(entries, displayText, memo, computed);
  detail::recordPoolWords(computed, poolWords);
  MaintainedPoolStructures<ID> built{.ruleLines = detail::ruleLinesOf(entries)};
  built.candidatesByType = std::move(pools.candidatesByType);
  built.blockCandidatesByType = std::move(pools.blockCandidatesByType);
  return built;
}

// Brings `prior` up to date with `entries`, where only the entries named by `changedIDs` may
// have changed, each edited in place on its line. A changed candidate is patched in place (same
// entry position, new content and words); anything else (no prior pools, no changed ids, an
// entry in a named block, one that became or stopped being a candidate or changed type, an id
// with no entry, pools that do not fit the entries) rebuilds the pools from `entries`, with the
// entries of `changedEntries` in place of their ids' slots. The new versions of the changed
// entries are read from `changedEntries`, or from `entries` when it is empty. Block candidates,
// rule lines and task positions are kept as they were. Words are cut through `sharedMemo` when
// one is given, so that they are the very lists a task index built with it holds.
template <ResolutionIdentity ID>
MaintainedPoolStructures<ID> maintainPoolStructures(
    Prior<MaintainedPoolStructures<std::type_identity_t<ID>>> prior,
    const std::vector<ResolutionEntry<ID>>& entries,
    const std::unordered_set<std::type_identity_t<ID>>* changedIDs, bool inlineFormattingDisabled,
    PoolWords<std::type_identity_t<ID>>& poolWords,
    std::span<const ResolutionEntry<std::type_identity_t<ID>>> changedEntries = {},
    WordsMemo* sharedMemo = nullptr) {
  WordsMemo ownMemo;
  WordsMemo& memo = sharedMemo != nullptr ? *sharedMemo : ownMemo;
  // `entries` may be a list the edit is only laid over (a spine edit): a rebuild then has to
  // read the changed versions in place of their stale slots.
  const auto rebuild = [&] {
    if (changedEntries.empty()) {
      return buildPoolStructures(entries, inlineFormattingDisabled, memo, poolWords);
    }
    std::unordered_map<ID, const ResolutionEntry<ID>*> latest;
    for (const auto& entry : changedEntries) latest.insert_or_assign(entry.id, &entry);
    std::vector<ResolutionEntry<ID>> current = entries;
    for (auto& entry : current) {
      if (const auto found = latest.find(entry.id); found != latest.end()) entry = *found->second;
    }
    return buildPoolStructures(current, inlineFormattingDisabled, memo, poolWords);
  };
  if (!prior || !changedIDs || changedIDs->empty()) return rebuild();

  std::unordered_map<ID, const ResolutionEntry<ID>*> changed;
  const auto collect = [&](const auto& source) {
    for (const auto& entry : source) {
      if (changedIDs->contains(entry.id)) changed.insert_or_assign(entry.id, &entry);
    }
  };
  if (changedEntries.empty()) {
    collect(entries);
  } else {
    collect(changedEntries);
  }

  MaintainedPoolStructures<ID> pools = prior.take();
  DisplayTextMemo displayTextMemo;
  const TextTransform displayText = makeDisplayText(inlineFormattingDisabled, displayTextMemo);
  for (const ID& id : *changedIDs) {
    const auto found = changed.find(id);
    if (found == changed.end()) return rebuild();
    const ResolutionEntry<ID>& entry = *found->second;
    // Block membership is never patched here: it must already be what the entry makes it.
    if (entry.blockName() &&
        !detail::blockMembershipHolds(pools.blockCandidatesByType, entry, entries, *changedIDs)) {
      return rebuild();
    }
    // A candidate of another type on the entry's line means the edit changed the item's type:
    // that stale candidate has to go, which only a rebuild does.
    std::optional<std::size_t> position;
    for (const auto& [type, list] : pools.candidatesByType) {
      const auto onLine = detail::candidateOnLine(list, entry.line, entries);
      if (type == entry.type) {
        position = onLine;
      } else if (onLine) {
        return rebuild();
      }
    }
    const bool candidate = isItemCandidate(entry);
    if (candidate != position.has_value()) return rebuild();
    if (!candidate) continue;

    Candidate& slot = pools.candidatesByType[entry.type][*position];
    ResolutionResult<ID> computed;
    Candidate patched =
        makeCandidate(std::vector<ResolutionEntry<ID>>{entry}, 0, displayText, memo, computed);
    patched.entryIndex = slot.entryIndex;
    slot = std::move(patched);
    detail::recordPoolWords(computed, poolWords);
  }
  return pools;
}

}  // namespace kestrow::resolution::ResolutionCore
