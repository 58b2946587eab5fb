#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/display/FindDirectiveCollection.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/values/ResolutionEntry.h"

// The summary of a note's directives that tells an incremental resolve which shortcuts are safe.
namespace kestrow::resolution {

namespace detail {

// Folds one find entry into `flags`: a replacing find that is in force joins `replacements`; a
// find whose term changes when its " @ " clause is read as search text (whether or not it is in
// force) rules out convergence, since an edit anywhere above may flip its reading.
inline void scanFindEntry(kf::TextView content, int64_t line, bool removed,
                          const markup::PrefixMapping& prefixMapping, bool inlineFormattingDisabled,
                          StructuralFlags& flags,
                          std::vector<markup::FindDirective>& replacements) {
  const markup::FindReadings readings = markup::FindDirective::parseBothReadings(
      content, prefixMapping, line, inlineFormattingDisabled);
  const markup::FindDirective& first = readings.first;
  if (!removed && first.replacement) {
    flags.hasReplacementFind = true;
    if (first.locationHeading || first.locationBlockName || first.locationType) {
      flags.hasScopedReplacementFind = true;
    }
    replacements.push_back(first);
  }
  if (readings.second) {
    flags.hasDualReadingFind = true;
    flags.convergenceEligible = false;
    flags.payloadReadings.push_back(*readings.second);
  }
}

// The directive kinds that the convergence path cannot follow, and the move, write-to and rule
// removal flags.
template <ResolutionIdentity ID>
void scanDirectiveEntry(const ResolutionEntry<ID>& entry, StructuralFlags& flags) {
  using markup::ItemType;
  switch (entry.type) {
    case ItemType::task:
      // An empty line inside a named composite block is part of the block's body, not a task.
      if (entry.blockName() && !(entry.content.empty() && entry.compositeBlockInner)) {
        flags.convergenceEligible = false;
      }
      break;
    case ItemType::removal:
      if (entry.completionTarget == ItemType::horizontalRule) {
        flags.hasRuleRemoval = true;
      } else {
        flags.convergenceEligible = false;
      }
      if ((entry.completionTarget == ItemType::find ||
           entry.completionTarget == ItemType::removal) &&
          entry.scopeLocation()) {
        flags.hasScopedFindRemoval = true;
      }
      break;
    case ItemType::move:
      flags.hasMove = true;
      if (entry.completionTarget != ItemType::task) flags.convergenceEligible = false;
      break;
    case ItemType::writeTo:
      flags.hasWriteTo = true;
      if (entry.completionTarget != ItemType::task) flags.convergenceEligible = false;
      break;
    default:
      break;
  }
}

}  // namespace detail

// `structuralFlags` taken entry by entry, so that the walk that makes the entries can fold each
// in while it is at hand: every flag but those of the find lines is folded as the entries come
// (each is set, never reset, so their order does not matter), and the find lines, whose reading
// depends on which of them the note's removals remove, are read in their order once every entry
// is there.
template <ResolutionIdentity ID>
class StructuralFlagsFold {
 public:
  // Folds in `entry`, the one at `position` of the list being made; entries come in line order.
  void add(const ResolutionEntry<ID>& entry, std::size_t position) {
    if (entry.type == markup::ItemType::find && !entry.content.empty()) {
      findPositions_.push_back(position);
    }
    if (entry.scopeLocation()) {
      flags_.hasScopedDirective = true;
      flags_.convergenceEligible = false;
    }
    if (entry.directiveScope == markup::DirectiveScope::block) flags_.convergenceEligible = false;
    detail::scanDirectiveEntry(entry, flags_);
  }

  // The flags of `entries`, the list whose every entry was added at its position.
  [[nodiscard]] StructuralFlags finish(const std::vector<ResolutionEntry<ID>>& entries,
                                       bool inlineFormattingDisabled,
                                       const markup::PrefixMapping& prefixMapping) && {
    const std::set<int64_t> removedFinds = ResolutionEntryDisplayEnricher::removedFindLines(
        entries, prefixMapping, inlineFormattingDisabled);
    std::vector<markup::FindDirective> replacements;
    for (const std::size_t position : findPositions_) {
      const auto& entry = entries[position];
      detail::scanFindEntry(entry.content, entry.line, removedFinds.contains(entry.line),
                            prefixMapping, inlineFormattingDisabled, flags_, replacements);
    }
    if (!replacements.empty()) {
      flags_.replacementFindProgram =
          ResolutionEntryDisplayEnricher::Program::fromDirectives(std::move(replacements));
    }
    return std::move(flags_);
  }

 private:
  StructuralFlags flags_{.convergenceEligible = true};
  std::vector<std::size_t> findPositions_;
};

// Which kinds of directive `entries` (ascending by line) hold, and whether the convergence path
// may answer an edit of them: not with a location clause, a block-form directive, a task in a
// named block, a removal of anything but rules, a move or write-to of anything but tasks, or a
// find line with two readings. A pure function; any thread.
template <ResolutionIdentity ID>
[[nodiscard]] StructuralFlags structuralFlags(const std::vector<ResolutionEntry<ID>>& entries,
                                              bool inlineFormattingDisabled,
                                              const markup::PrefixMapping& prefixMapping) {
  StructuralFlagsFold<ID> fold;
  for (std::size_t position = 0; position < entries.size(); ++position) {
    fold.add(entries[position], position);
  }
  return std::move(fold).finish(entries, inlineFormattingDisabled, prefixMapping);
}

// Whether a move directive stands on one of `lines`.
template <ResolutionIdentity ID>
[[nodiscard]] bool hasMoveDirective(const std::vector<ResolutionEntry<ID>>& entries,
                                    const std::set<int64_t>& lines) {
  if (lines.empty()) return false;
  return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
    return entry.type == markup::ItemType::move && lines.contains(entry.line);
  });
}

}  // namespace kestrow::resolution
