#include "core/resolution/incremental/IncrementalPreparation.h"

#include <limits>
#include <utility>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/display/FindDirectiveCollection.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "core/resolution/tree/StructuralFlagsScan.h"
#include "core/search/DisplayDerivation.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/Exec.h"

namespace kestrow::resolution {

namespace {

using markup::ItemType;

// The item that starts on the edited line, with its entry and cached section heading.
struct EditedItem {
  DocumentEntry entry;
  std::optional<kf::Text> sectionHeading;
};

std::optional<EditedItem> editedItem(const document::DocumentNode& document, int64_t line) {
  const auto found = [](const document::ItemNode& item, const ResolutionInputNodeContext& context) {
    return EditedItem{.entry = makeEntry(item, context),
                      .sectionHeading = item.cachedSectionHeading()};
  };
  for (const document::Node& node : document.children()) {
    if (const auto* item = node.item()) {
      if (item->range().start.line == line) return found(*item, {});
      continue;
    }
    const auto* block = node.block();
    for (const auto& inner : block->innerItems()) {
      if (inner->range().start.line == line) {
        return found(*inner, ResolutionInputNodeContext::of(block));
      }
    }
  }
  return std::nullopt;
}

// An edit that can change which find directives are in force, or what they show, needs the
// whole display program rebuilt: only the full route does that.
// Whether an edit leaves every find line with two readings on the reading it had. A payload
// reading wins when its text shows in an item it reaches, so only the edited item's own
// witness can change; when no payload reading won before the edit (no item witnessed any), the
// readings stay exactly when the edited item witnesses none after it. Any other case is left to
// a full resolve. `entry` is the edited item after the edit, not a find line.
bool keepsFindReadings(const DocumentEntry& entry, const StructuralFlags& flags,
                       const IncrementalResolveState& state, const ResolveSettings& settings) {
  if (!flags.hasDualReadingFind) return true;
  if (!state.seed.clauseAsPayloadLines.empty()) return false;
  const search::FindReplaceEngine::ItemScope scope{.itemType = entry.type,
                                                   .lineNumber = entry.line};
  std::optional<kf::Text> shown;
  for (const markup::FindDirective& reading : flags.payloadReadings) {
    if (!search::FindReplaceEngine::directiveApplies(reading, scope)) continue;
    if (!shown) {
      const auto engine = search::FindReplaceEngine::EngineSettings::engineBuilt(
          settings.prefixMapping, settings.inlineFormattingDisabled);
      shown = search::FindReplaceEngine::deriveDisplay(entry.content, entry.type, engine).text;
    }
    if (!search::FindReplaceEngine::matches(reading.searchTerm, *shown).empty()) return false;
  }
  return true;
}

bool touchesFindProgram(const DocumentEntry& entry, const markup::PrefixMapping& mapping) {
  return entry.type == ItemType::find ||
         ResolutionEntryDisplayEnricher::detail::isFindRemoval(entry, mapping);
}

// Whether the flags computed before the edit still describe the note after it. Beyond the
// location clause and named-block tasks, the flags follow each entry's type, inner target and
// scope, so an edit that changes one of those (a task rewritten as a move) recomputes them.
bool keepsStructuralFlags(const DocumentEntry& before, const DocumentEntry& after) {
  if (after.type == ItemType::task && after.blockName) return false;
  return before.scopeLocation.has_value() == after.scopeLocation.has_value() &&
         before.type == after.type && before.completionTarget == after.completionTarget &&
         before.directiveScope == after.directiveScope;
}

OffMainResolveInput fullRouteInput(const document::DocumentNode& document,
                                   const ResolveSettings& settings,
                                   const ResolvePhaseTimer& timer) {
  ExtractedSpine spine =
      extractSpine(document, settings.inlineFormattingDisabled, settings.prefixMapping, timer);
  StructuralFlags flags =
      structuralFlags(spine.entries, settings.inlineFormattingDisabled, settings.prefixMapping);
  return makeFullResolveInput(std::move(spine), settings, std::move(flags));
}

}  // namespace

std::optional<std::size_t> entryIndex(int64_t line, const std::vector<DocumentEntry>& entries) {
  std::size_t low = 0;
  std::size_t high = entries.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const int64_t middleLine = entries[middle].line;
    if (middleLine == line) return middle;
    if (line < middleLine) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return std::nullopt;
}

ResolutionCore::IncrementalSegment incrementalSegment(int64_t line,
                                                      const std::vector<DocumentEntry>& entries) {
  ResolutionCore::IncrementalSegment segment{.lowerBarrier = -1,
                                             .upperRule = std::numeric_limits<int64_t>::max()};
  for (const DocumentEntry& entry : entries) {
    if (entry.type != ItemType::horizontalRule) continue;
    if (entry.line < line) {
      segment.lowerBarrier = std::max(segment.lowerBarrier, entry.line);
    } else if (entry.line > line) {
      segment.upperRule = std::min(segment.upperRule, entry.line);
    }
  }
  return segment;
}

bool touchesRuleBarrier(const DocumentEntry* entry) {
  if (entry == nullptr) return true;
  if (entry->type == ItemType::horizontalRule) return true;
  return entry->type == ItemType::removal && entry->completionTarget == ItemType::horizontalRule;
}

bool hasNegatingRemoval(const std::vector<DocumentEntry>& entries) {
  return ResolutionCore::needsNegationLedger(entries);
}

const std::vector<DocumentEntry>& materializeOverlayEntries(
    std::optional<std::vector<DocumentEntry>>& materialized,
    const std::vector<DocumentEntry>& priorEntries, const std::optional<DocumentSpineEdit>& edit,
    const ResolvePhaseTimer& timer) {
  if (materialized) return *materialized;
  ResolvePhaseClock clock(timer);
  materialized = priorEntries;
  if (edit && edit->position >= 0 && edit->position < static_cast<int64_t>(materialized->size())) {
    (*materialized)[static_cast<std::size_t>(edit->position)] = edit->entry;
  }
  clock.report(ResolvePhase::extract);
  return *materialized;
}

OffMainResolveInput prepareIncrementalInput(const document::DocumentNode& document,
                                            const ResolveSettings& settings,
                                            std::optional<IncrementalPrior> prior,
                                            const ResolvePhaseTimer& timer) {
  kf::assertMain();
  if (!prior || prior->state == nullptr || prior->state->entries.empty()) {
    return fullRouteInput(document, settings, timer);
  }
  const IncrementalResolveState& state = *prior->state;
  const int64_t editLine = prior->editLine;
  const markup::PrefixMapping& mapping = settings.prefixMapping;
  const bool inlineFormattingDisabled = settings.inlineFormattingDisabled;

  std::optional<EditedItem> edited = editedItem(document, editLine);
  if (!edited) return fullRouteInput(document, settings, timer);
  const std::optional<std::size_t> idx = entryIndex(editLine, state.entries);
  if (!idx) return fullRouteInput(document, settings, timer);
  DocumentEntry& newEntry = edited->entry;
  const DocumentEntry& oldEntry = state.entries[*idx];
  // A content-only edit keeps the item's identity; anything else is not an edit of this entry.
  if (newEntry.id != oldEntry.id) return fullRouteInput(document, settings, timer);

  StructuralFlags flags = state.structuralFlags
                              ? *state.structuralFlags
                              : structuralFlags(state.entries, inlineFormattingDisabled, mapping);
  if (touchesFindProgram(newEntry, mapping) || touchesFindProgram(oldEntry, mapping) ||
      (flags.hasScopedReplacementFind &&
       (newEntry.type == ItemType::heading || oldEntry.type == ItemType::heading)) ||
      !keepsFindReadings(newEntry, flags, state, settings)) {
    return fullRouteInput(document, settings, timer);
  }

  if (flags.replacementFindProgram) {
    ResolutionEntryDisplayEnricher::enrichEntryWithMemo(newEntry, *flags.replacementFindProgram,
                                                        edited->sectionHeading, mapping,
                                                        inlineFormattingDisabled);
  }

  OffMainResolveInput input{.completionDeletesTask = settings.completionDeletesTask,
                            .inlineFormattingDisabled = inlineFormattingDisabled,
                            .prefixMapping = mapping,
                            .priorTaskIndex = state.taskIndex,
                            .maintainedChangedIDs = std::unordered_set{newEntry.id},
                            .priorDirectiveStructures = state.directiveStructures,
                            .priorPoolStructures = state.poolStructures,
                            .changedEntries = {newEntry},
                            .priorVerdictRefs = state.verdictRefs};

  const DocumentSpineEdit spineEdit{.position = static_cast<int64_t>(*idx), .entry = newEntry};
  std::optional<std::vector<DocumentEntry>> materialized;
  const auto materialize = [&]() -> std::vector<DocumentEntry>& {
    materializeOverlayEntries(materialized, state.entries, spineEdit, timer);
    return *materialized;
  };

  const auto isConstrained = [](const StructuralFlags& f) {
    return f.hasRuleRemoval || f.hasWriteTo || f.hasMove || f.hasScopedDirective;
  };
  // The prior result holds what the edited entry did before the edit. When that entry was what
  // constrained the note (a location clause reaches past the rules), its effects may lie outside
  // any segment around it, where a segment run would leave them standing.
  const bool wasConstrained = isConstrained(flags);
  if (!state.structuralFlags || !keepsStructuralFlags(oldEntry, newEntry)) {
    flags = structuralFlags(materialize(), inlineFormattingDisabled, mapping);
  }

  const bool constrained = wasConstrained || isConstrained(flags);
  const bool barrierEdit = touchesRuleBarrier(&newEntry);
  const bool convergence = flags.convergenceEligible && !(flags.hasRuleRemoval && barrierEdit) &&
                           !(flags.hasWriteTo && newEntry.type == ItemType::heading);

  if (convergence) {
    input.convergence =
        DocumentConvergenceInput{.prior = state.seed,
                                 .changedDirectiveLines = {editLine},
                                 .changedCandidateIDs = *input.maintainedChangedIDs};
    // The overlay form merges its result into the previous one and cannot take back a verdict
    // on a line whose entry changed kind: such an edit goes the materialized way.
    if (state.taskIndex && oldEntry.type == newEntry.type) {
      input.extractRoute = ExtractRoute::incrementalOverlay;
      input.entries = state.entries;
      input.spineEdit = spineEdit;
    } else {
      input.extractRoute = ExtractRoute::incrementalMaterialized;
      input.entries = std::move(materialize());
    }
  } else {
    input.extractRoute = ExtractRoute::incrementalMaterialized;
    input.entries = std::move(materialize());
    if (!constrained) {
      input.incrementalSegment = incrementalSegment(editLine, input.entries);
      input.priorSeed = state.seed;
    }
  }
  input.structuralFlags = std::move(flags);
  return input;
}

}  // namespace kestrow::resolution
