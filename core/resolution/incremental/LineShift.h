#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/resolution/incremental/DirectiveStructureMaintenance.h"
#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/incremental/PoolStructures.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "platform/base/Text.h"

// Carries a resolver's kept structures across a change of the note's line count: lines taken
// out and put in at one place, every line below moved by the difference. The structures name
// entries by line (the task index, the directive indexes, the rule lines) or by position in the
// entry list (the candidate pools); both are moved here instead of rebuilt from every entry.
// The entries taken out are dropped from them; the entries put in are filed by the usual
// upkeep of the run, which is handed their ids as changed.
namespace kestrow::resolution::ResolutionCore {

// The keys of `map` (keyed by line) from `firstMoved` on moved by `delta`, their nodes reused:
// a key's value is neither copied nor allocated again. The moved keys must not meet the others.
template <class Map>
void moveLineKeys(Map& map, int64_t firstMoved, int64_t delta) {
  if (delta == 0) return;
  std::vector<typename Map::node_type> moved;
  auto entry = map.begin();
  if constexpr (requires { map.lower_bound(firstMoved); }) entry = map.lower_bound(firstMoved);
  while (entry != map.end()) {
    if (entry->first >= firstMoved) {
      moved.push_back(map.extract(entry++));
    } else {
      ++entry;
    }
  }
  for (auto& node : moved) {
    node.key() += delta;
    map.insert(std::move(node));
  }
}

// The task index with the entries `removed` taken out and every task below moved.
template <ResolutionIdentity ID>
void shiftTaskIndex(TaskIndex<ID>& index, const std::unordered_set<ID>& removed,
                    const LineShift& shift) {
  for (const ID& id : removed) index.remove(id);
  index.shiftLines(shift.firstMovedLine, shift.lineDelta);
}

// The directive indexes with the directives among `removed` taken out and every line below
// moved. `hasConstructs` stays: only entries that are no construct come and go.
template <ResolutionIdentity ID>
void shiftDirectiveStructures(MaintainedDirectiveStructures<ID>& structures,
                              const std::unordered_set<ID>& removed, const LineShift& shift) {
  for (const ID& id : removed) detail::unindexDirective(structures, id);
  if (shift.lineDelta == 0) return;
  structures.linkByQ0.moveLines(shift.firstMovedLine, shift.lineDelta);
  structures.exactLinesByWords.moveLines(shift.firstMovedLine, shift.lineDelta);
  structures.lineByDirId.moveLines(shift.firstMovedLine, shift.lineDelta);
  // The directives of the lines taken out have left: the lines from `fromLine` hold none.
  structures.dirWordsByLine.moveLines(shift.fromLine, shift.firstMovedLine, shift.lineDelta);
  structures.dirIdByLine.moveLines(shift.fromLine, shift.firstMovedLine, shift.lineDelta);
}

// The section headings with every heading below the edit moved. `entries` is the new list:
// the headings among the entries put in take the places of those on the lines taken out (lines
// that change a section's heading). Where no heading came or went the list keeps its headings
// in their order, their texts, folded forms and the index by position as they are; otherwise
// the folded forms and the index follow the headings (see `spliceFoldedHeadings`).
template <ResolutionIdentity ID>
void shiftHeadingBox(HeadingListBox& box, const LineShift& shift,
                     const std::vector<ResolutionEntry<ID>>& entries) {
  if (!box.headings) return;
  auto& headings = *box.headings;
  const auto out = std::partition_point(
      headings.begin(), headings.end(),
      [&](const HeadingListBox::Heading& h) { return h.line < shift.fromLine; });
  const auto moved = std::partition_point(
      out, headings.end(),
      [&](const HeadingListBox::Heading& h) { return h.line < shift.firstMovedLine; });
  std::vector<HeadingListBox::Heading> in;
  const int64_t insertedEnd = shift.firstKept + shift.positionDelta;
  for (int64_t position = shift.firstReplaced; position < insertedEnd; ++position) {
    const ResolutionEntry<ID>& entry = entries[static_cast<std::size_t>(position)];
    if (entry.type == markup::ItemType::heading) {
      in.push_back({.line = entry.line, .text = entry.content});
    }
  }
  if (shift.lineDelta != 0) {
    for (auto heading = moved; heading != headings.end(); ++heading) {
      heading->line += shift.lineDelta;
    }
  }
  if (out == moved && in.empty()) return;
  const auto at = static_cast<std::size_t>(out - headings.begin());
  const auto taken = static_cast<std::size_t>(moved - out);
  headings.insert(headings.erase(out, moved), in.begin(), in.end());
  spliceFoldedHeadings(box, at, taken, in.size());
}

namespace detail {

// Moves `from` into the open slot `to` (one holding no live value) and leaves `from` open.
// Rows shifted below a change (entries, candidates) move this way rather than onto a live row:
// the move then copies the row's words, where assigning over a live slot would swap each
// shared field and release the former one. A row of these types moved from holds nothing (each
// of its shared fields is a pointer left null), so its slot is open once it has moved: the next
// row made there ends it, and no destructor has anything to let go of. The move may not throw,
// so no slot is left open by a failure.
template <class Row>
[[gnu::always_inline]] inline Row& relocateToOpenSlot(Row& from, Row* to) {
  static_assert(std::is_nothrow_move_constructible_v<Row> &&
                std::is_nothrow_default_constructible_v<Row>);
  return *std::construct_at(to, std::move(from));
}

// Puts a stand-in (position only) for each of `standIns` (ascending entry positions) in place of
// candidates[from, to), moving every candidate after them by `delta`: the candidates below are
// walked once, both to make room (or close the gap) and to take their new positions. The slots
// they move into are opened first (the slots the list grows by, or the candidates taken out that
// no stand-in takes the place of); the slots they leave are filled again afterwards (with
// stand-ins, or with empty candidates the list then drops).
inline void replaceCandidateRun(std::vector<Candidate>& candidates, std::size_t from,
                                std::size_t to, const std::vector<int64_t>& standIns,
                                int64_t delta) {
  const std::size_t removed = to - from;
  const std::size_t added = standIns.size();
  const std::size_t size = candidates.size();
  const auto at = [&](std::size_t position) {
    return candidates.begin() + static_cast<std::ptrdiff_t>(position);
  };
  const auto moveTo = [&](std::size_t source, std::size_t target) {
    relocateToOpenSlot(candidates[source], &candidates[target]).entryIndex += delta;
  };
  // The stand-ins from the `live`-th on go to open slots.
  std::size_t live = added;
  if (added > removed) {
    const std::size_t grown = added - removed;
    candidates.resize(size + grown);
    std::destroy(at(size), candidates.end());
    for (std::size_t i = size; i-- > to;) moveTo(i, i + grown);
    live = removed;
  } else if (added < removed) {
    const std::size_t shrunk = removed - added;
    std::destroy(at(from + added), at(to));
    for (std::size_t i = to; i < size; ++i) moveTo(i, i - shrunk);
    std::uninitialized_value_construct(at(size - shrunk), at(size));
    candidates.resize(size - shrunk);
  } else if (delta != 0) {
    for (std::size_t i = to; i < size; ++i) candidates[i].entryIndex += delta;
  }
  for (std::size_t k = 0; k < added; ++k) {
    if (k < live) {
      candidates[from + k] = Candidate{.entryIndex = standIns[k]};
    } else {
      std::construct_at(&candidates[from + k], Candidate{.entryIndex = standIns[k]});
    }
  }
}

}  // namespace detail

// The pools with the candidates of the entries taken out dropped, those below moved to their
// new positions, and a stand-in candidate (position only) for each entry put in that is an item
// candidate: the run's upkeep, handed the new entries as changed, fills them in. `entries` is
// the new list. A line taken out of a named block leaves its block candidate, and a line put in
// joins the candidate of its block and kind; a named block candidate is never made or emptied
// here. A candidate may lose its first member or gain one ahead of it: a block's lines all
// carry its name, so the candidate's name and words stay those of its new first member.
// Nothing when that does not fit (a line put in whose block has no candidate of its kind, a
// candidate left with no member, a new first member of another name): the caller then leaves
// the pools to be rebuilt.
template <ResolutionIdentity ID>
bool shiftPoolStructures(MaintainedPoolStructures<ID>& pools,
                         const std::vector<ResolutionEntry<ID>>& entries,
                         const std::vector<ResolutionEntry<ID>>& removedEntries,
                         const LineShift& shift) {
  const auto insertedCount = shift.firstKept + shift.positionDelta - shift.firstReplaced;
  // The candidates whose first member was taken out, with the group that member named them by:
  // their members left (if any) are no longer where the group is read from.
  struct Beheaded {
    const BlockCandidate* block;
    kf::Text groupId;
  };
  std::vector<Beheaded> beheaded;
  if (std::any_of(removedEntries.begin(), removedEntries.end(),
                  [](const ResolutionEntry<ID>& entry) { return joinsBlockCandidate(entry); })) {
    for (auto& [type, blocks] : pools.blockCandidatesByType) {
      for (BlockCandidate& block : blocks) {
        auto& members = block.entryIndices;
        const auto first = std::lower_bound(members.begin(), members.end(), shift.firstReplaced);
        const auto last = std::lower_bound(first, members.end(), shift.firstKept);
        if (first == last) continue;
        if (first == members.begin()) {
          const auto& head = removedEntries[static_cast<std::size_t>(*first - shift.firstReplaced)];
          if (!head.blockGroupId) return false;
          beheaded.push_back({.block = &block, .groupId = *head.blockGroupId});
        }
        members.erase(first, last);
      }
    }
  }
  const auto sharesGroup = [&](const BlockCandidate& block, const ResolutionEntry<ID>& entry) {
    const auto named = std::find_if(beheaded.begin(), beheaded.end(),
                                    [&](const Beheaded& b) { return b.block == &block; });
    if (named != beheaded.end()) return entry.blockGroupId == named->groupId;
    return !block.entryIndices.empty() &&
           entries[static_cast<std::size_t>(block.entryIndices.front())].blockGroupId ==
               entry.blockGroupId;
  };

  // The stand-ins, each after the candidates above it: every list has the run of its entries
  // taken out replaced by the run of its entries put in, and its candidates below moved, in one
  // walk over them.
  std::vector<std::pair<markup::ItemType, int64_t>> standIns;
  for (int64_t i = 0; i < insertedCount; ++i) {
    const int64_t position = shift.firstReplaced + i;
    const ResolutionEntry<ID>& entry = entries[static_cast<std::size_t>(position)];
    if (isItemCandidate(entry)) standIns.emplace_back(entry.type, position);
  }
  // The lists of types that had none come in the order their first stand-ins do.
  for (const auto& [type, position] : standIns) pools.candidatesByType[type];
  // The task list's positions before the edit: where the taken-out run starts, and its length.
  std::optional<std::pair<int64_t, int64_t>> taskRun;
  std::size_t insertedTasks = 0;
  std::vector<int64_t> positions;
  for (auto& [type, candidates] : pools.candidatesByType) {
    const auto first = std::partition_point(
        candidates.begin(), candidates.end(),
        [&](const Candidate& c) { return c.entryIndex < shift.firstReplaced; });
    const auto last = std::partition_point(first, candidates.end(), [&](const Candidate& c) {
      return c.entryIndex < shift.firstKept;
    });
    const auto from = static_cast<std::size_t>(first - candidates.begin());
    const auto to = static_cast<std::size_t>(last - candidates.begin());
    positions.clear();
    for (const auto& [standInType, position] : standIns) {
      if (standInType == type) positions.push_back(position);
    }
    detail::replaceCandidateRun(candidates, from, to, positions, shift.positionDelta);
    if (type == markup::ItemType::task) {
      taskRun.emplace(static_cast<int64_t>(from), static_cast<int64_t>(to - from));
      insertedTasks = positions.size();
    }
  }
  if (shift.positionDelta != 0) {
    for (auto& [type, blocks] : pools.blockCandidatesByType) {
      for (BlockCandidate& block : blocks) {
        const auto moved =
            std::lower_bound(block.entryIndices.begin(), block.entryIndices.end(), shift.firstKept);
        for (auto index = moved; index != block.entryIndices.end(); ++index) {
          *index += shift.positionDelta;
        }
      }
    }
  }
  for (int64_t& line : pools.ruleLines) line = shift.line(line);
  // The members put in, each in the candidate of its block and kind, after the members above it.
  std::vector<const BlockCandidate*> newHeads;
  for (int64_t i = 0; i < insertedCount; ++i) {
    const int64_t position = shift.firstReplaced + i;
    const ResolutionEntry<ID>& entry = entries[static_cast<std::size_t>(position)];
    if (!joinsBlockCandidate(entry)) continue;
    const auto blocks = pools.blockCandidatesByType.find(entry.type);
    if (blocks == pools.blockCandidatesByType.end()) return false;
    const auto block = std::find_if(blocks->second.begin(), blocks->second.end(),
                                    [&](const BlockCandidate& b) { return sharesGroup(b, entry); });
    if (block == blocks->second.end()) return false;
    auto& members = block->entryIndices;
    if (members.empty() || members.front() > position) newHeads.push_back(&*block);
    members.insert(std::lower_bound(members.begin(), members.end(), position), position);
  }
  // A candidate's first member names it: a new one must carry the name the candidate holds.
  for (const Beheaded& b : beheaded) newHeads.push_back(b.block);
  for (const BlockCandidate* block : newHeads) {
    if (block->entryIndices.empty()) return false;
    const auto& head = entries[static_cast<std::size_t>(block->entryIndices.front())];
    if (head.blockName().value_or(kf::Text()) != block->name) return false;
  }
  for (auto list = pools.candidatesByType.begin(); list != pools.candidatesByType.end();) {
    list = list->second.empty() ? pools.candidatesByType.erase(list) : std::next(list);
  }

  // The stand-ins of the tasks put in stand together where the run taken out stood.
  const auto [runStart, runLength] = taskRun.value_or(std::pair<int64_t, int64_t>{0, 0});
  pools.completionPoolMemo.shift(static_cast<std::size_t>(runStart),
                                 static_cast<std::size_t>(runLength), insertedTasks);
  return true;
}

}  // namespace kestrow::resolution::ResolutionCore
