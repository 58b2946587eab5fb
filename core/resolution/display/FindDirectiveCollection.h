#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/display/FindProgramLine.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/resolution/run/RunOptions.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/search/FindReplaceModel.h"

// Which of a note's find lines are in force, parsed, and the display text they give the items
// above them. Pure functions of the entries (apart from the shared display memo), for entries
// keyed by node (a document) and by line (a preview) alike; any thread.
namespace kestrow::resolution::ResolutionEntryDisplayEnricher {

// The active find directives of a note and the find lines read with their " @ " clause as
// search text.
struct FindCollection {
  std::vector<markup::FindDirective> directives;  // in entry order
  std::set<int64_t> findClauseAsPayloadLines;

  bool operator==(const FindCollection&) const = default;
};

namespace detail {

// Whether a removal entry takes part in deciding which find lines survive: one aimed at find
// lines, or one aimed at removals whose chain of inner item-form prefixes ends at a find prefix
// ("_ _ , term"). A block-form link anywhere in the chain leaves it out.
template <ResolutionIdentity ID>
bool isFindRemoval(const ResolutionEntry<ID>& entry, const markup::PrefixMapping& mapping) {
  using markup::ItemType;
  if (entry.type != ItemType::removal) return false;
  if (entry.completionTarget == ItemType::find) return true;
  if (entry.completionTarget != ItemType::removal) return false;
  // The content still carries the next inner prefix: the chain is read from a removal down.
  return ResolutionCore::targetsFindDirective(ItemType::removal, entry.content, mapping);
}

// The only entries a removal of find lines can see or be affected by: headings and rules (its
// sections and segments), find lines, and the removals that aim at them.
template <ResolutionIdentity ID>
bool belongsToFindRemovalRun(const ResolutionEntry<ID>& entry,
                             const markup::PrefixMapping& mapping) {
  using markup::ItemType;
  switch (entry.type) {
    case ItemType::heading:
    case ItemType::horizontalRule:
    case ItemType::find:
      return true;
    default:
      return isFindRemoval(entry, mapping);
  }
}

// The (line, type, content) of every entry, as the engine's clause-as-payload scan reads them;
// the contents are borrowed from `entries`.
template <ResolutionIdentity ID>
std::vector<search::FindReplaceEngine::NoteLineItem> noteLineItems(
    const std::vector<ResolutionEntry<ID>>& entries) {
  std::vector<search::FindReplaceEngine::NoteLineItem> items;
  items.reserve(entries.size());
  for (const auto& entry : entries) {
    items.push_back({.lineNumber = entry.line, .itemType = entry.type, .content = entry.content});
  }
  return items;
}

// See `collectFindDirectives`; split out so that it needs no template.
std::set<int64_t> clauseAsPayloadLines(
    const std::vector<search::FindReplaceEngine::NoteLineItem>& items,
    const markup::PrefixMapping& prefixMapping, bool inlineFormattingDisabled);

bool hasClauseMarker(kf::TextView findContent);

}  // namespace detail

// The lines of the find entries that the note's removal directives remove. The removals are
// resolved on their own, over the headings, rules, find lines and the other find removals only,
// so that a removal of such a removal restores its find line. Empty, at no cost, when no removal
// aims at find lines. `entries` ascending by line.
template <ResolutionIdentity ID>
std::set<int64_t> removedFindLines(const std::vector<ResolutionEntry<ID>>& entries,
                                   const markup::PrefixMapping& prefixMapping,
                                   bool inlineFormattingDisabled) {
  using markup::ItemType;
  const bool anyFindRemoval = std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
    return entry.type == ItemType::removal && entry.completionTarget == ItemType::find;
  });
  if (!anyFindRemoval) return {};

  std::vector<ResolutionEntry<ID>> filtered;
  for (const auto& entry : entries) {
    if (detail::belongsToFindRemovalRun(entry, prefixMapping)) filtered.push_back(entry);
  }
  const ResolutionCore::RunOptions<ID> options{.completionDeletesTask = false,
                                               .inlineFormattingDisabled = inlineFormattingDisabled,
                                               .prefixMapping = &prefixMapping,
                                               .alreadySorted = true,
                                               .ignoreComments = false};
  const ResolutionResult<ID> result = ResolutionCore::resolve(filtered, options);

  std::set<int64_t> removed;
  for (const auto& entry : filtered) {
    if (entry.type != ItemType::find) continue;
    const auto status = result.statuses.find(entry.id);
    if (status != result.statuses.end() && status->second.isRemoved) removed.insert(entry.line);
  }
  return removed;
}

// The note's find directives in force: every find entry with content that no removal removes,
// parsed with its line as the directive's line, its " @ " clause read as search text on the
// lines in `findClauseAsPayloadLines`. Those lines are the ones where the text with its clause
// occurs in an item the directive reaches; they are looked for only when a find line holds
// " @ " at all. `entries` ascending by line.
template <ResolutionIdentity ID>
FindCollection collectFindDirectives(const std::vector<ResolutionEntry<ID>>& entries,
                                     const markup::PrefixMapping& prefixMapping,
                                     bool inlineFormattingDisabled) {
  using markup::ItemType;
  FindCollection collection;
  const bool anyClause = std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
    return entry.type == ItemType::find && detail::hasClauseMarker(entry.content);
  });
  if (anyClause) {
    collection.findClauseAsPayloadLines = detail::clauseAsPayloadLines(
        detail::noteLineItems(entries), prefixMapping, inlineFormattingDisabled);
  }
  const std::set<int64_t> removed =
      removedFindLines(entries, prefixMapping, inlineFormattingDisabled);
  for (const auto& entry : entries) {
    if (entry.type != ItemType::find || entry.content.empty() || removed.contains(entry.line)) {
      continue;
    }
    collection.directives.push_back(markup::FindDirective::parse(
        entry.content, prefixMapping, entry.line, inlineFormattingDisabled,
        collection.findClauseAsPayloadLines.contains(entry.line)));
  }
  return collection;
}

// Sets `displayContent` on every eligible entry whose text `directives` rewrite; every other
// entry, and every other field, stays as it was. Goes through `memo` (the shared memo when
// null) unless the directives are too many to prepare, in which case each item is computed
// directly. `sectionHeadings` maps a line to its section's heading text. `contentOwners`, when
// not empty, holds beside each entry the owner of its content text, for the memo to share.
template <ResolutionIdentity ID>
void applyFindDirectives(std::vector<ResolutionEntry<ID>>& entries,
                         const std::vector<markup::FindDirective>& directives,
                         const SectionHeadings& sectionHeadings,
                         const markup::PrefixMapping& prefixMapping, bool inlineFormattingDisabled,
                         ResolutionDisplayMemo* memo = nullptr,
                         std::span<const ResolutionDisplayMemo::OwnedText> contentOwners = {}) {
  if (directives.empty()) return;
  const Program program = Program::fromDirectives(directives);
  enrichWithMemo(entries, program, sectionHeadings, prefixMapping, inlineFormattingDisabled,
                 memo != nullptr ? *memo : ResolutionDisplayMemo::shared(), contentOwners);
}

// The same through the shared memo, with the section heading of each entry beside it (see
// `enrichWithMemoByEntry`).
template <ResolutionIdentity ID>
void applyFindDirectivesByEntry(std::vector<ResolutionEntry<ID>>& entries,
                                const std::vector<markup::FindDirective>& directives,
                                std::span<const kf::Text* const> sectionHeadings,
                                const markup::PrefixMapping& prefixMapping,
                                bool inlineFormattingDisabled,
                                std::span<const ResolutionDisplayMemo::OwnedText> contentOwners) {
  if (directives.empty()) return;
  const Program program = Program::fromDirectives(directives);
  enrichWithMemoByEntry(entries, program, sectionHeadings, prefixMapping, inlineFormattingDisabled,
                        ResolutionDisplayMemo::shared(), contentOwners);
}

// Whether some directive of `directives` names a heading in its location clause: only then does
// a display pass need the section heading of each line.
[[nodiscard]] bool anyLocationHeading(const std::vector<markup::FindDirective>& directives);

}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
