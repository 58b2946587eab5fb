#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/document/NodeID.h"
#include "core/markup/ItemType.h"
#include "core/markup/SharedWordList.h"
#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/incremental/VerdictRefs.h"
#include "core/resolution/incremental/WordLineLists.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/resolution/run/RunOptions.h"
#include "core/resolution/values/CoreResolution.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/resolution/values/RunFunctions.h"
#include "platform/base/Text.h"

// Which completion directives an edit can change the verdict of. A directive is affected when
// the edit changed it, changed a task it named or could name, or when a directive it depends on
// is affected: one that loses its task frees that task for the directives below, which may free
// another task, and so on. Only tasks and completion directives are followed; the directives
// that change the candidates or barriers of everything below them (rule removals, moves and
// write-tos of tasks) are re-resolved whenever anything is.
//
// Directives with a location clause and block directives are not followed: a note holding them
// is never given a convergence run.
namespace kestrow::resolution::ResolutionCore {

// The key of `MaintainedDirectiveStructures::exactLinesByWords` for a word list: the words
// joined with U+0000 between neighbours (an empty list gives the empty text). Folded words never
// hold U+0000, so distinct lists get distinct keys.
kf::Text exactWordsKey(const std::vector<kf::Text>& words);

namespace detail {
template <class Words>
kf::Text joinedWordsKey(const Words& words) {
  kf::Text key;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) key += u'\0';
    key += words[i];
  }
  return key;
}
}  // namespace detail

// The same key of a shared list (a template, so that a braced list still names the vector).
template <std::same_as<markup::SharedWordList> Words>
kf::Text exactWordsKey(const Words& words) {
  return detail::joinedWordsKey(words);
}

// Whether `query` could name a candidate with `words` and `displayWords`: every query word
// begins a later candidate word than the previous one did, in the words or else in the display
// words. False for an empty query.
bool isPrefixOrderMatch(const std::vector<kf::Text>& query, const markup::SharedWordList& words,
                        const markup::OptionalSharedWordList& displayWords);

// Whether a directive on `directiveLine` can reach a candidate on `candidateLine`: the candidate
// lies above it and below the nearest rule above it.
bool directiveReaches(int64_t directiveLine, int64_t candidateLine,
                      const std::vector<int64_t>& ruleLines);

// The lines that a prefix index over first words files under any prefix of the given words.
// Every prefix is looked up once.
std::vector<int64_t> linesUnderPrefixes(
    const std::unordered_map<kf::Text, std::vector<int64_t>>& linkByFirstWord,
    const std::vector<const std::vector<kf::Text>*>& wordLists);
std::vector<int64_t> linesUnderPrefixes(const WordLineLists& linkByFirstWord,
                                        const std::vector<const std::vector<kf::Text>*>& wordLists);
// The same over shared lists, as the task index holds them.
std::vector<int64_t> linesUnderPrefixes(
    const std::unordered_map<kf::Text, std::vector<int64_t>>& linkByFirstWord,
    const std::vector<const markup::SharedWordList*>& wordLists);
std::vector<int64_t> linesUnderPrefixes(
    const WordLineLists& linkByFirstWord,
    const std::vector<const markup::SharedWordList*>& wordLists);

// What a pass over a note's entries yields for the closure: the directive structures (with
// `exactLinesByWords` and `hasConstructs`), the task items, and the lines of the directives that
// change what everything below them sees.
template <ResolutionIdentity ID>
struct ClosureScan {
  MaintainedDirectiveStructures<ID> structures;
  std::vector<typename TaskIndex<ID>::Candidate> tasks;
  std::vector<int64_t> constructLines;
  bool hasTaskWriteTo = false;
};

// Scans line-ordered `entries`. Words are the folded words of the display text of a text,
// through `memo`; directive words that had to be computed are recorded in `wordsToCache`. A
// write-to of tasks is also a task item, with its directive words.
template <ResolutionIdentity ID>
ClosureScan<ID> scanForClosure(const std::vector<ResolutionEntry<ID>>& entries,
                               const TextTransform& displayText, WordsMemo& memo,
                               std::unordered_map<ID, std::vector<kf::Text>>& wordsToCache) {
  using markup::ItemType;
  ClosureScan<ID> scan;
  auto& structures = scan.structures;
  const auto directiveWords = [&](const ResolutionEntry<ID>& entry) {
    if (entry.cachedDirectiveWords()) return *entry.cachedDirectiveWords();
    std::vector<kf::Text> words = displayWords(entry.content, displayText, memo).words();
    wordsToCache[entry.id] = words;
    return words;
  };
  for (const auto& entry : entries) {
    const bool ofTasks = entry.completionTarget == ItemType::task;
    switch (entry.type) {
      case ItemType::task: {
        typename TaskIndex<ID>::Candidate task{.id = entry.id, .line = entry.line};
        task.words =
            entry.cachedWords ? *entry.cachedWords : displayWords(entry.content, displayText, memo);
        if (entry.displayContent()) {
          task.displayWords = displayWords(*entry.displayContent(), displayText, memo);
        }
        scan.tasks.push_back(std::move(task));
        break;
      }
      case ItemType::completion: {
        auto words = directiveWords(entry);
        structures.dirIdByLine[entry.line] = entry.id;
        structures.lineByDirId[entry.id] = entry.line;
        if (detail::hasLinkWord(words)) structures.linkByQ0.file(words.front(), entry.line);
        structures.exactLinesByWords.file(exactWordsKey(words), entry.line);
        structures.dirWordsByLine[entry.line] = std::move(words);
        break;
      }
      case ItemType::removal:
        if (entry.completionTarget == ItemType::horizontalRule) {
          scan.constructLines.push_back(entry.line);
        }
        break;
      case ItemType::move:
        if (ofTasks) scan.constructLines.push_back(entry.line);
        break;
      case ItemType::writeTo:
        if (ofTasks) {
          scan.tasks.push_back(
              {.id = entry.id, .line = entry.line, .words = directiveWords(entry)});
          scan.constructLines.push_back(entry.line);
          scan.hasTaskWriteTo = true;
        }
        break;
      default:
        break;
    }
  }
  structures.hasConstructs = !scan.constructLines.empty();
  return scan;
}

// The directive structures of a note built afresh from its line-ordered entries: what a
// document keeps between runs for the closure to use as they are.
template <ResolutionIdentity ID>
MaintainedDirectiveStructures<ID> buildDirectiveStructures(
    const std::vector<ResolutionEntry<ID>>& entries, const TextTransform& displayText) {
  WordsMemo memo;
  std::unordered_map<ID, std::vector<kf::Text>> computed;
  return scanForClosure(entries, displayText, memo, computed).structures;
}

// The maps the closure reads, borrowed. `fastForm` holds when the verdict references and the
// exact-words index can be trusted, so that pinned directives need not be looked at.
template <ResolutionIdentity ID>
struct ClosureMaps {
  const MaintainedDirectiveStructures<ID>& structures;
  const TaskIndex<ID>& taskIndex;
  const std::vector<int64_t>& ruleLines;
  const ResolutionResult<ID>& prior;
  const MaintainedVerdictRefs<ID>* verdictRefs = nullptr;
  bool fastForm = false;
};

namespace detail {

template <class Map, class Key>
const typename Map::mapped_type* lookup(const Map& map, const Key& key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

// Whether the slow form may skip the directive on `line` for a candidate with `words` and
// `displayWords`: it is pinned to another task with exactly its words, and the candidate does
// not have exactly them too.
template <ResolutionIdentity ID>
bool pinnedElsewhere(int64_t line, const ID& candidate, const std::vector<kf::Text>& directiveWords,
                     const markup::SharedWordList& words,
                     const markup::OptionalSharedWordList& displayWords,
                     const ClosureMaps<ID>& maps) {
  const auto* directive = lookup(maps.structures.dirIdByLine, line);
  if (!directive) return false;
  const auto* ref = lookup(maps.prior.primaryRefs, *directive);
  if (!ref) return false;
  const auto target = ref->resolvedTarget();
  if (!target || *target == candidate) return false;
  if (!isPinned(*ref, directiveWords, &maps.taskIndex)) return false;
  return directiveWords != words && !(displayWords && directiveWords == *displayWords);
}

}  // namespace detail

// The completion directive lines that may name the task `candidate` (as it is now): each once,
// in the order found, all within reach of the task. Nothing for an id that is not a task.
//
// Prefixes of the display words are looked up too: a directive can name a task through its
// display words alone.
template <ResolutionIdentity ID>
std::vector<int64_t> linesTargeting(const ID& candidate, const ClosureMaps<ID>& maps) {
  const auto* task = maps.taskIndex.candidate(candidate);
  if (!task) return {};
  const auto& s = maps.structures;
  std::vector<int64_t> lines;
  std::unordered_set<int64_t> taken;
  const auto take = [&](int64_t line) {
    if (directiveReaches(line, maps.taskIndex.line(*task), maps.ruleLines) &&
        taken.insert(line).second) {
      lines.push_back(line);
    }
  };
  const auto named = [&](int64_t line) {
    const auto* words = detail::lookup(s.dirWordsByLine, line);
    return words && isPrefixOrderMatch(*words, task->words, task->displayWords);
  };
  std::vector<const markup::SharedWordList*> wordLists{&task->words};
  if (task->displayWords) wordLists.push_back(&*task->displayWords);

  if (maps.fastForm && maps.verdictRefs) {
    if (const auto* referrers = detail::lookup(maps.verdictRefs->refsByCandidate, candidate)) {
      for (const ID& directive : *referrers) {
        const auto* line = detail::lookup(s.lineByDirId, directive);
        if (line && named(*line)) take(*line);
      }
    }
    for (const int64_t line : linesUnderPrefixes(maps.verdictRefs->unpinnedLinkByQ0, wordLists)) {
      if (named(line)) take(line);
    }
    const auto exact = [&](const markup::SharedWordList& words) {
      s.exactLinesByWords.forEachLineOf(exactWordsKey(words), take);
    };
    exact(task->words);
    if (task->displayWords && *task->displayWords != task->words) exact(*task->displayWords);
    return lines;
  }

  for (const int64_t line : linesUnderPrefixes(s.linkByQ0, wordLists)) {
    const auto* words = detail::lookup(s.dirWordsByLine, line);
    if (!words || words->empty() || !named(line)) continue;
    if (detail::pinnedElsewhere(line, candidate, *words, task->words, task->displayWords, maps)) {
      continue;
    }
    take(line);
  }
  return lines;
}

namespace detail {

// The lines of the directives whose previous reference names a changed item, whether or not the
// item is still a task (an item that stopped being one frees its directive too).
template <ResolutionIdentity ID>
std::vector<int64_t> linesReferringTo(const std::unordered_set<ID>& changed,
                                      const ClosureMaps<ID>& maps) {
  std::vector<int64_t> lines;
  const auto add = [&](const ID& directive) {
    if (const auto* line = lookup(maps.structures.lineByDirId, directive)) lines.push_back(*line);
  };
  if (maps.verdictRefs) {
    for (const ID& id : changed) {
      if (const auto* referrers = lookup(maps.verdictRefs->refsByCandidate, id)) {
        for (const ID& directive : *referrers) add(directive);
      }
    }
    return lines;
  }
  for (const auto& [directive, ref] : maps.prior.primaryRefs) {
    const auto targets = referenceTargets(ref);
    if (std::any_of(targets.begin(), targets.end(),
                    [&](const ID& target) { return changed.contains(target); })) {
      add(directive);
    }
  }
  return lines;
}

// Follows the chain from the seeded lines and candidates; false when `affected` outgrows `cap`.
template <ResolutionIdentity ID>
bool followChain(std::vector<ID> candidates, std::vector<int64_t> lines,
                 std::unordered_set<ID> seen, std::size_t cap, const ClosureMaps<ID>& maps,
                 std::set<int64_t>& affected) {
  const auto& s = maps.structures;
  while (!candidates.empty() || !lines.empty()) {
    while (!candidates.empty()) {
      if (affected.size() > cap) return false;
      const ID candidate = std::move(candidates.back());
      candidates.pop_back();
      for (const int64_t line : linesTargeting(candidate, maps)) {
        if (affected.insert(line).second) lines.push_back(line);
      }
    }
    while (!lines.empty()) {
      if (affected.size() > cap) return false;
      const int64_t line = lines.back();
      lines.pop_back();
      // The task it held is free for others; the tasks it may now take are taken from others.
      if (const auto* directive = lookup(s.dirIdByLine, line)) {
        if (const auto* ref = lookup(maps.prior.primaryRefs, *directive)) {
          if (const auto held = ref->resolvedTarget(); held && seen.insert(*held).second) {
            candidates.push_back(*held);
          }
        }
      }
      const auto* words = lookup(s.dirWordsByLine, line);
      if (!words || words->empty()) continue;
      const search::LineWindow window{.lowerBound = ruleLineAbove(line, maps.ruleLines) + 1,
                                      .upperBound = line};
      for (const auto* hit : maps.taskIndex.superset(*words, window)) {
        if (seen.insert(hit->id).second) candidates.push_back(hit->id);
      }
    }
  }
  return affected.size() <= cap;
}

}  // namespace detail

// The completion directive lines a convergence run must resolve again after an edit, or nothing
// when there are too many (more than an eighth of the directives, and at least 256 allowed):
// the run is then a full run.
//
// The given directive structures and task index are used as they are when both are present and
// the structures hold no constructs; otherwise the maps are rebuilt from the entries (the task
// index too when a write-to adds tasks), rules a removal took out no longer count as barriers,
// and every rule removal, move of tasks and write-to of tasks is affected as well.
//
// Besides the changed lines and candidates, a changed line whose directive stopped being a
// completion frees the task it held.
template <ResolutionIdentity ID>
std::optional<std::set<int64_t>> convergenceClosure(ClosureRequest<ID>& request) {
  const bool usable = request.directiveStructures && request.taskIndex &&
                      !request.directiveStructures->hasConstructs;
  std::optional<ClosureScan<ID>> scan;
  std::optional<TaskIndex<ID>> builtIndex;
  std::vector<int64_t> ruleLines = request.ruleLines;
  if (!usable) {
    WordsMemo memo;
    scan =
        scanForClosure(request.entries, request.displayText, memo, request.directiveWordsToCache);
    for (const auto& entry : request.entries) {
      if (entry.type != markup::ItemType::horizontalRule) continue;
      const auto status = request.prior.statuses.find(entry.id);
      if (status != request.prior.statuses.end() && status->second.isRemoved) {
        std::erase(ruleLines, entry.line);
      }
    }
    if (!request.taskIndex || scan->hasTaskWriteTo) builtIndex.emplace(std::move(scan->tasks));
  }
  const ClosureMaps<ID> maps{.structures = usable ? *request.directiveStructures : scan->structures,
                             .taskIndex = builtIndex ? *builtIndex : *request.taskIndex,
                             .ruleLines = ruleLines,
                             .prior = request.prior,
                             .verdictRefs = request.verdictRefs,
                             .fastForm = usable && request.verdictRefs};
  const auto& s = maps.structures;

  std::set<int64_t> affected;
  std::vector<int64_t> lines;
  std::vector<ID> candidates(request.changedCandidateIDs.begin(),
                             request.changedCandidateIDs.end());
  std::unordered_set<ID> seen(request.changedCandidateIDs.begin(),
                              request.changedCandidateIDs.end());
  const auto affect = [&](int64_t line) {
    if (affected.insert(line).second) lines.push_back(line);
  };
  for (const int64_t line : request.changedDirectiveLines) {
    if (s.dirIdByLine.contains(line)) {
      affect(line);
      continue;
    }
    const auto* entry = entryAtLine(line, request.entries);
    if (!entry) continue;
    if (const auto* ref = detail::lookup(request.prior.primaryRefs, entry->id)) {
      if (const auto held = ref->resolvedTarget(); held && seen.insert(*held).second) {
        candidates.push_back(*held);
      }
    }
  }
  if (!request.changedCandidateIDs.empty()) {
    for (const int64_t line : detail::linesReferringTo(request.changedCandidateIDs, maps)) {
      affect(line);
    }
  }
  const std::size_t cap = std::max<std::size_t>(s.dirIdByLine.size(), 2048) / 8;
  if (affected.size() > cap) return std::nullopt;
  if (!detail::followChain(std::move(candidates), std::move(lines), std::move(seen), cap, maps,
                           affected)) {
    return std::nullopt;
  }
  if (scan) affected.insert(scan->constructLines.begin(), scan->constructLines.end());
  if (affected.size() > cap) return std::nullopt;
  return affected;
}

// The closure in the form a run takes it.
template <ResolutionIdentity ID>
ConvergenceClosure<ID> makeConvergenceClosure() {
  return [](ClosureRequest<ID>& request) { return convergenceClosure(request); };
}

// Compiled once in the library (incremental/ConvergenceClosure<Identity>.cpp) for the identities in
// use.
extern template ClosureScan<document::NodeID> scanForClosure(
    const std::vector<ResolutionEntry<document::NodeID>>&, const TextTransform&, WordsMemo&,
    std::unordered_map<document::NodeID, std::vector<kf::Text>>&);
extern template std::optional<std::set<int64_t>> convergenceClosure(
    ClosureRequest<document::NodeID>&);
extern template ClosureScan<int64_t> scanForClosure(
    const std::vector<ResolutionEntry<int64_t>>&, const TextTransform&, WordsMemo&,
    std::unordered_map<int64_t, std::vector<kf::Text>>&);
extern template std::optional<std::set<int64_t>> convergenceClosure(ClosureRequest<int64_t>&);
extern template ClosureScan<int> scanForClosure(const std::vector<ResolutionEntry<int>>&,
                                                const TextTransform&, WordsMemo&,
                                                std::unordered_map<int, std::vector<kf::Text>>&);
extern template std::optional<std::set<int64_t>> convergenceClosure(ClosureRequest<int>&);

}  // namespace kestrow::resolution::ResolutionCore
