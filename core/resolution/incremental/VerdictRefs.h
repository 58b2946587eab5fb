#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/values/CoreResolution.h"
#include "core/resolution/values/ResolutionIdentity.h"
#include "core/search/FuzzyCandidateIndex.h"
#include "platform/base/Text.h"

// Reverse references of the previous verdicts, kept between runs so that a convergence run can
// go from a changed item to the completion directives whose verdict it may change.
//
// A directive is pinned when it resolved to exactly one task whose words, or display words,
// equal its own words: it can only change through its own target (reached by
// `refsByCandidate`) or through another task taking exactly its words (reached by the
// exact-words index of the directive structures). Every other directive with words is
// unpinned and is reached through its first word. A directive without words, or whose first
// word is empty, is neither.
namespace kestrow::resolution::ResolutionCore {

namespace detail {

// Removes every occurrence of `line` from `link[key]`, dropping the key once its list is empty.
void removeLinkedLine(std::unordered_map<kf::Text, std::vector<int64_t>>& link, const kf::Text& key,
                      int64_t line);

// Files `line` under `key` unless it is already there.
void linkLineOnce(std::unordered_map<kf::Text, std::vector<int64_t>>& link, const kf::Text& key,
                  int64_t line);

// True for a word list a directive can be linked by: at least one word, the first non-empty.
inline bool hasLinkWord(const std::vector<kf::Text>& words) {
  return !words.empty() && !words.front().empty();
}

}  // namespace detail

// The items a reference names: the one target, the ambiguous set, or none. Borrows from `ref`.
template <ResolutionIdentity ID>
std::span<const ID> referenceTargets(const CoreResolution<ID>& ref) {
  using Ref = CoreResolution<ID>;
  if (const auto* one = std::get_if<typename Ref::Resolved>(&ref.value)) return {&one->target, 1};
  if (const auto* several = std::get_if<typename Ref::Ambiguous>(&ref.value)) {
    return several->targets;
  }
  return {};
}

// True when a directive with `words` and reference `ref` is pinned: `ref` resolved to a task of
// `taskIndex` whose words or display words equal `words` (same count, same words in order).
// Without a task index nothing is pinned.
template <ResolutionIdentity ID>
bool isPinned(const CoreResolution<ID>& ref, const std::vector<kf::Text>& words,
              const search::FuzzyCandidateIndex<std::type_identity_t<ID>>* taskIndex) {
  if (!taskIndex) return false;
  const auto target = ref.resolvedTarget();
  if (!target) return false;
  const auto* task = taskIndex->candidate(*target);
  if (!task) return false;
  return task->words == words || (task->displayWords && *task->displayWords == words);
}

// Builds the reverse references of `refs` (directive identity to its primary reference).
// Without directive structures only `refsByCandidate` is filled. A directive of the structures
// without a reference in `refs` is unpinned.
template <ResolutionIdentity ID>
MaintainedVerdictRefs<ID> buildVerdictRefs(
    const std::unordered_map<ID, CoreResolution<ID>>& refs,
    const MaintainedDirectiveStructures<std::type_identity_t<ID>>* directiveStructures,
    const search::FuzzyCandidateIndex<std::type_identity_t<ID>>* taskIndex) {
  MaintainedVerdictRefs<ID> built;
  for (const auto& [directive, ref] : refs) {
    for (const ID& target : referenceTargets(ref)) {
      built.refsByCandidate[target].push_back(directive);
    }
  }
  if (!directiveStructures) return built;
  for (const auto& [line, words] : directiveStructures->dirWordsByLine) {
    if (!detail::hasLinkWord(words)) continue;
    if (const auto id = directiveStructures->dirIdByLine.find(line);
        id != directiveStructures->dirIdByLine.end()) {
      const auto ref = refs.find(id->second);
      if (ref != refs.end() && isPinned(ref->second, words, taskIndex)) continue;
    }
    built.unpinnedLinkByQ0[words.front()].push_back(line);
    built.unpinnedLines.insert(line);
  }
  return built;
}

// Brings `verdictRefs`, built for `oldRefs`, up to date with the directives of `newRefs`; a
// directive only in `oldRefs` keeps its entries (an overlay run's references hold only the
// directives it resolved again). Touches only the directives of `newRefs`: their old and new
// targets and their own line.
//
// A directive whose words changed since `verdictRefs` was built stays filed under its old first
// word as well: that entry is harmless, since readers test the directive's current words, but
// it is only dropped by the next build.
template <ResolutionIdentity ID>
MaintainedVerdictRefs<ID> updateVerdictRefs(
    MaintainedVerdictRefs<ID> verdictRefs,
    const std::unordered_map<std::type_identity_t<ID>, CoreResolution<std::type_identity_t<ID>>>&
        oldRefs,
    const std::unordered_map<std::type_identity_t<ID>, CoreResolution<std::type_identity_t<ID>>>&
        newRefs,
    const MaintainedDirectiveStructures<std::type_identity_t<ID>>* directiveStructures,
    const search::FuzzyCandidateIndex<std::type_identity_t<ID>>* taskIndex) {
  auto& byCandidate = verdictRefs.refsByCandidate;
  for (const auto& [directive, newRef] : newRefs) {
    if (const auto old = oldRefs.find(directive); old != oldRefs.end()) {
      for (const ID& target : referenceTargets(old->second)) {
        const auto listed = byCandidate.find(target);
        if (listed == byCandidate.end()) continue;
        std::erase(listed->second, directive);
        if (listed->second.empty()) byCandidate.erase(listed);
      }
    }
    for (const ID& target : referenceTargets(newRef)) byCandidate[target].push_back(directive);

    if (!directiveStructures) continue;
    const auto line = directiveStructures->lineByDirId.find(directive);
    if (line == directiveStructures->lineByDirId.end()) continue;
    const auto words = directiveStructures->dirWordsByLine.find(line->second);
    if (words == directiveStructures->dirWordsByLine.end()) continue;
    if (!detail::hasLinkWord(words->second)) continue;
    const kf::Text& firstWord = words->second.front();
    if (isPinned(newRef, words->second, taskIndex)) {
      if (verdictRefs.unpinnedLines.erase(line->second) > 0) {
        detail::removeLinkedLine(verdictRefs.unpinnedLinkByQ0, firstWord, line->second);
      }
    } else if (verdictRefs.unpinnedLines.insert(line->second).second) {
      verdictRefs.unpinnedLinkByQ0[firstWord].push_back(line->second);
    } else {
      // Already unpinned, possibly filed under the first word of its earlier text.
      detail::linkLineOnce(verdictRefs.unpinnedLinkByQ0, firstWord, line->second);
    }
  }
  return verdictRefs;
}

}  // namespace kestrow::resolution::ResolutionCore
