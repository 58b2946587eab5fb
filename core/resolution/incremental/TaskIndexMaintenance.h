#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "platform/base/Text.h"

// The word index of a note's tasks that completion directives look their targets up in. A
// resolver keeps it from one resolve to the next: tokenising every task on every keystroke
// would cost a pass over the whole note, so an edit patches only the tasks it changed.
namespace kestrow::resolution::ResolutionCore {

// Whether `entry` is filed in the task index: a task that is not a line inside a composite
// block (a task line in a code or table block is text of that block).
template <ResolutionIdentity ID>
bool isTaskCandidate(const ResolutionEntry<ID>& entry) {
  return entry.type == markup::ItemType::task && !entry.compositeBlockInner;
}

// The index candidate of a task entry: its cached words when it holds them (an empty list
// included), else the folded words of its display text; display words from its display
// content, never cached.
template <ResolutionIdentity ID>
typename TaskIndex<ID>::Candidate taskCandidate(const ResolutionEntry<ID>& entry,
                                                const TextTransform& displayText, WordsMemo& memo) {
  typename TaskIndex<ID>::Candidate candidate{.id = entry.id, .line = entry.line};
  candidate.words =
      entry.cachedWords ? *entry.cachedWords : displayWords(entry.content, displayText, memo);
  if (entry.displayContent()) {
    candidate.displayWords = displayWords(*entry.displayContent(), displayText, memo);
  }
  return candidate;
}

// The task index of line-ordered `entries`, built afresh. Words it has to cut go through
// `sharedMemo` when one is given, so that the pools built with the same memo share them.
template <ResolutionIdentity ID>
TaskIndex<ID> buildTaskIndex(const std::vector<ResolutionEntry<ID>>& entries,
                             bool inlineFormattingDisabled, WordsMemo* sharedMemo = nullptr) {
  DisplayTextMemo displayTextMemo;
  const TextTransform displayText = makeDisplayText(inlineFormattingDisabled, displayTextMemo);
  WordsMemo ownMemo;
  WordsMemo& memo = sharedMemo != nullptr ? *sharedMemo : ownMemo;
  // Counted first: grown by doubling, the list of a long note's tasks would keep up to half as
  // much again in unused capacity for as long as the index lives.
  std::vector<typename TaskIndex<ID>::Candidate> candidates;
  candidates.reserve(static_cast<std::size_t>(std::count_if(
      entries.begin(), entries.end(), [](const auto& e) { return isTaskCandidate(e); })));
  for (const auto& entry : entries) {
    if (isTaskCandidate(entry)) candidates.push_back(taskCandidate(entry, displayText, memo));
  }
  return TaskIndex<ID>(std::move(candidates));
}

// Brings the task index up to date with `entries`. Without a prior index, or without changed
// ids (absent or empty), it is built afresh. Otherwise the caller guarantees that every entry
// outside `changedIDs` is as it was when `prior` was built: each changed id is taken out of a
// copy of `prior` and, when its new version is a task candidate, filed again. New versions are
// read from `changedEntries` (a later entry of an id wins), or from `entries` when no changed
// entry is given; a changed id with no new version was deleted and only leaves the index.
// Words are cut through `sharedMemo` when one is given (see buildTaskIndex).
// Touches no shared state but the formatter's parse cache: any thread.
template <ResolutionIdentity ID>
TaskIndex<ID> maintainTaskIndex(
    Prior<TaskIndex<std::type_identity_t<ID>>> prior,
    const std::vector<ResolutionEntry<ID>>& entries,
    const std::unordered_set<std::type_identity_t<ID>>* changedIDs, bool inlineFormattingDisabled,
    std::span<const ResolutionEntry<std::type_identity_t<ID>>> changedEntries = {},
    WordsMemo* sharedMemo = nullptr) {
  if (!prior || !changedIDs || changedIDs->empty()) {
    return buildTaskIndex(entries, inlineFormattingDisabled, sharedMemo);
  }
  std::unordered_map<ID, const ResolutionEntry<ID>*> newVersions;
  const auto collect = [&](const auto& source) {
    for (const auto& entry : source) {
      if (changedIDs->contains(entry.id)) newVersions.insert_or_assign(entry.id, &entry);
    }
  };
  if (changedEntries.empty()) {
    collect(entries);
  } else {
    collect(changedEntries);
  }

  DisplayTextMemo displayTextMemo;
  const TextTransform displayText = makeDisplayText(inlineFormattingDisabled, displayTextMemo);
  WordsMemo ownMemo;
  WordsMemo& memo = sharedMemo != nullptr ? *sharedMemo : ownMemo;
  TaskIndex<ID> index = prior.take();
  for (const ID& id : *changedIDs) {
    const auto found = newVersions.find(id);
    if (found == newVersions.end() || !isTaskCandidate(*found->second)) {
      index.remove(id);
      continue;
    }
    index.upsert(taskCandidate(*found->second, displayText, memo));
  }
  return index;
}

}  // namespace kestrow::resolution::ResolutionCore
