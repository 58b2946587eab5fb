#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"

// Which section an item is shown in. Every item belongs to the heading above it, and a horizontal
// rule ends a section; a move, or the removal of a heading, places items under another heading
// without touching their lines. Those placements are section overrides, and each one is also
// journaled in the run's negation ledger (when it has one) so that negating the directive that
// made it can withdraw it again.
namespace kestrow::resolution::ResolutionCore {

namespace detail {

// The section a walk over line-ordered entries is in: a heading opens one, a rule closes it.
template <ResolutionIdentity ID>
void advanceSection(const ResolutionEntry<ID>& entry, SectionOverride& section) {
  if (entry.type == markup::ItemType::heading) {
    section = {.heading = entry.content, .line = entry.line};
  } else if (entry.type == markup::ItemType::horizontalRule) {
    section = {};
  }
}

// Lines a heading removal neither removes nor re-parents: headings, directives and comments.
inline bool staysOutOfRemovedSections(markup::ItemType type) {
  using markup::ItemType;
  return type == ItemType::heading || type == ItemType::comment || isActionDirective(type);
}

}  // namespace detail

// The heading (text and line) that governs `entry`: the last heading above it, none above the
// first heading or after a horizontal rule. Removed headings count. The entry itself is not
// considered; an entry not in `entries` gets the section the list ends in.
template <ResolutionIdentity ID>
SectionOverride enclosingHeading(const ResolutionEntry<ID>& entry,
                                 const std::vector<ResolutionEntry<ID>>& entries) {
  SectionOverride section;
  for (const auto& walked : entries) {
    if (walked.id == entry.id) return section;
    detail::advanceSection(walked, section);
  }
  return section;
}

// Places `item` under `override` on behalf of directive line `directiveLine`. With a ledger the
// write is also appended to the item's stack (in call order, which is line order within a run),
// so that negating the directive can fall back to the write below it.
template <ResolutionIdentity ID>
void writeSectionOverride(const ID& item, const SectionOverride& override,
                          NegationLedger<ID>* ledger, int64_t directiveLine,
                          ResolutionResult<ID>& result) {
  if (ledger) ledger->recordOverrideWrite(item, directiveLine, override);
  result.sectionOverrides[item] = override;
}

// Takes apart the section of `heading`, which the removal on `removalLine` (identity
// `removalId`) has just removed. Its items above the removal go with it (removed by that line);
// its items below the removal stay and count under the nearest heading above the removal that
// is not removed, or under no heading when there is none. Headings, directives and comments in
// the section are left alone; rules and find lines are items here. Items are matched to the
// section by its heading's text and line, so a later heading with the same text is another
// section.
template <ResolutionIdentity ID>
void applyHeadingRemoval(const ResolutionEntry<ID>& heading, int64_t removalLine,
                         const ID& removalId, const std::vector<ResolutionEntry<ID>>& entries,
                         NegationLedger<ID>* ledger, ResolutionResult<ID>& result) {
  if (entries.empty()) return;
  SectionOverride fallback;
  for (const auto& entry : entries) {
    if (entry.type != markup::ItemType::heading || entry.line >= removalLine) continue;
    const auto status = result.statuses.find(entry.id);
    if (status != result.statuses.end() && status->second.isRemoved) continue;
    if (!fallback.line || entry.line > *fallback.line) {
      fallback = {.heading = entry.content, .line = entry.line};
    }
  }
  const SectionOverride removed{.heading = heading.content, .line = heading.line};
  // One walk gives every entry its enclosing heading (identities are unique within a note).
  SectionOverride section;
  for (const auto& entry : entries) {
    const bool member = section == removed;
    detail::advanceSection(entry, section);
    if (!member || detail::staysOutOfRemovedSections(entry.type) || entry.id == removalId) {
      continue;
    }
    if (entry.line <= removalLine) {
      stampRemoved(entry.id, removalLine, result.statuses);
    } else {
      writeSectionOverride(entry.id, fallback, ledger, removalLine, result);
    }
  }
}

}  // namespace kestrow::resolution::ResolutionCore
