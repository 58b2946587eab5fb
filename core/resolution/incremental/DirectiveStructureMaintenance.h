#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/incremental/ConvergenceClosure.h"
#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/incremental/VerdictRefs.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "platform/base/Text.h"

// Keeps the indexes over a note's completion directives from one resolve to the next: a build
// from scratch tokenises every directive, so an edit patches only the directives it changed.
namespace kestrow::resolution::ResolutionCore {

namespace detail {

// Takes the directive `id` out of every index; nothing for an id that is not filed.
template <ResolutionIdentity ID>
void unindexDirective(MaintainedDirectiveStructures<ID>& structures, const ID& id) {
  const auto filed = structures.lineByDirId.find(id);
  if (filed == structures.lineByDirId.end()) return;
  const int64_t line = filed->second;
  if (const auto words = structures.dirWordsByLine.find(line);
      words != structures.dirWordsByLine.end()) {
    if (hasLinkWord(words->second)) structures.linkByQ0.unfile(words->second.front(), line);
    structures.exactLinesByWords.unfile(exactWordsKey(words->second), line);
    structures.dirWordsByLine.erase(line);
  }
  structures.dirIdByLine.erase(line);
  structures.lineByDirId.erase(filed);
}

// Files the completion `entry` with `words`, its lines appended after those already filed (so a
// patched list need not be ascending). An empty word list is filed under the empty key of the
// exact-words index only.
template <ResolutionIdentity ID>
void indexDirective(MaintainedDirectiveStructures<ID>& structures, const ResolutionEntry<ID>& entry,
                    std::vector<kf::Text> words) {
  structures.dirIdByLine[entry.line] = entry.id;
  structures.lineByDirId[entry.id] = entry.line;
  if (hasLinkWord(words)) structures.linkByQ0.file(words.front(), entry.line);
  structures.exactLinesByWords.file(exactWordsKey(words), entry.line);
  structures.dirWordsByLine[entry.line] = std::move(words);
}

// Whether `entry` is a directive that changes what every directive below it sees (a removal of
// rules, a move or write-to of tasks), which leaves the indexes untrusted.
template <ResolutionIdentity ID>
bool changesWhatFollowsSee(const ResolutionEntry<ID>& entry) {
  using markup::ItemType;
  switch (entry.type) {
    case ItemType::removal:
      return entry.completionTarget == ItemType::horizontalRule;
    case ItemType::move:
    case ItemType::writeTo:
      return entry.completionTarget == ItemType::task;
    default:
      return false;
  }
}

}  // namespace detail

// The directive structures of line-ordered `entries` built afresh, as `buildDirectiveStructures`
// builds them, without the closure's task items: a pass that only cuts the words of completion
// directives. The table from identity to line is sized for every completion up front, as
// growing a long note's table rehashes it at each doubling.
template <ResolutionIdentity ID>
MaintainedDirectiveStructures<ID> indexDirectives(const std::vector<ResolutionEntry<ID>>& entries,
                                                  const TextTransform& displayText) {
  MaintainedDirectiveStructures<ID> structures;
  structures.lineByDirId.reserve(
      static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) {
        return e.type == markup::ItemType::completion;
      })));
  WordsMemo memo;
  for (const auto& entry : entries) {
    if (entry.type != markup::ItemType::completion) {
      structures.hasConstructs = structures.hasConstructs || detail::changesWhatFollowsSee(entry);
      continue;
    }
    if (entry.cachedDirectiveWords()) {
      detail::indexDirective(structures, entry, *entry.cachedDirectiveWords());
    } else {
      detail::indexDirective(structures, entry,
                             displayWords(entry.content, displayText, memo).words());
    }
  }
  return structures;
}

// Brings the directive structures up to date with line-ordered `entries`. Without prior
// structures, or without changed ids (absent or empty), they are built afresh and
// `hasConstructs` is computed. Otherwise the caller guarantees that every entry outside
// `changedIDs` is as it was when `prior` was built: each changed id is taken out of a copy of
// `prior` and, when its new version is a completion, filed again; `hasConstructs` is carried
// over as it was. New versions are read from `changedEntries` (a later entry of an id wins), or
// from `entries` when no changed entry is given; a changed id with no new version was deleted
// and only leaves the indexes. A directive's words are its cached directive words, else the
// folded words of its display text. Touches no shared state but the formatter's parse cache:
// any thread.
template <ResolutionIdentity ID>
MaintainedDirectiveStructures<ID> maintainDirectiveStructures(
    Prior<MaintainedDirectiveStructures<std::type_identity_t<ID>>> prior,
    const std::vector<ResolutionEntry<ID>>& entries,
    const std::unordered_set<std::type_identity_t<ID>>* changedIDs, bool inlineFormattingDisabled,
    std::span<const ResolutionEntry<std::type_identity_t<ID>>> changedEntries = {}) {
  DisplayTextMemo displayTextMemo;
  const TextTransform displayText = makeDisplayText(inlineFormattingDisabled, displayTextMemo);
  if (!prior || !changedIDs || changedIDs->empty()) {
    return indexDirectives(entries, displayText);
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

  MaintainedDirectiveStructures<ID> structures = prior.take();
  // Every changed directive leaves before any is filed again: a changed directive may have
  // moved to a line another changed one left.
  for (const ID& id : *changedIDs) detail::unindexDirective(structures, id);
  WordsMemo memo;
  for (const ID& id : *changedIDs) {
    const auto found = newVersions.find(id);
    if (found == newVersions.end()) continue;
    const ResolutionEntry<ID>& entry = *found->second;
    if (entry.type != markup::ItemType::completion) continue;
    if (entry.cachedDirectiveWords()) {
      detail::indexDirective(structures, entry, *entry.cachedDirectiveWords());
    } else {
      detail::indexDirective(structures, entry,
                             displayWords(entry.content, displayText, memo).words());
    }
  }
  return structures;
}

}  // namespace kestrow::resolution::ResolutionCore
