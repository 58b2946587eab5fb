#include "core/resolution/incremental/IncrementalPreparation.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/display/FindDirectiveCollection.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/incremental/IncrementalPreparationInternal.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/ResolvePipeline.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "core/resolution/tree/StructuralFlagsScan.h"
#include "core/search/DisplayDerivation.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CaseFoldSearch.h"
#include "platform/base/Exec.h"

namespace kestrow::resolution {

namespace preparation {

std::optional<EditedItem> editedItem(const document::DocumentNode& document, int64_t line) {
  const auto found = [](const document::ItemNode& item, const ResolutionInputNodeContext& context) {
    return EditedItem{.entry = makeEntry(item, context),
                      .sectionHeading = item.cachedSectionHeading()};
  };
  // The children are in line order and a block's inner items lie at or below its first line:
  // only the last child starting at or above the line can hold the item.
  const std::vector<document::Node>& children = document.children();
  auto node = std::upper_bound(
      children.begin(), children.end(), line,
      [](int64_t wanted, const document::Node& child) { return wanted < child.startLine(); });
  if (node == children.begin()) return std::nullopt;
  --node;
  if (const auto* item = node->item()) {
    if (item->range().start.line == line) return found(*item, {});
    return std::nullopt;
  }
  const auto* block = node->block();
  const auto& inner = block->innerItems();
  const auto at = std::partition_point(inner.begin(), inner.end(), [&](const auto& candidate) {
    return candidate->range().start.line < line;
  });
  if (at != inner.end() && (*at)->range().start.line == line) {
    return found(**at, ResolutionInputNodeContext::of(block));
  }
  return std::nullopt;
}

bool keepsFindReadings(const DocumentEntry& entry, const StructuralFlags& flags,
                       const IncrementalResolveState& state, const ResolveSettings& settings) {
  if (!flags.hasDualReadingFind) return true;
  if (!state.seed.clauseAsPayloadLines.empty()) return false;
  const search::FindReplaceEngine::ItemScope scope{.itemType = entry.type,
                                                   .lineNumber = entry.line};
  // The shown text is folded once for every reading that applies: each term is then looked for
  // in that one folding (what FindReplaceEngine::matches would fold again per term), and a term
  // whose folded form does not occur in it is passed over without a search.
  std::optional<kf::Text> shown;
  std::optional<kf::FoldedSearchText> folded;
  for (const markup::FindDirective& reading : flags.payloadReadings) {
    if (!search::FindReplaceEngine::directiveApplies(reading, scope)) continue;
    if (!folded) {
      const auto engine = search::FindReplaceEngine::EngineSettings::engineBuilt(
          settings.prefixMapping, settings.inlineFormattingDisabled);
      shown = search::FindReplaceEngine::deriveDisplay(entry.content, entry.type, engine).text;
      folded.emplace(*shown);
    }
    if (!folded->mayFind(reading.searchTerm)) continue;
    if (!folded->findAll(reading.searchTerm).empty()) return false;
  }
  return true;
}

}  // namespace preparation

namespace {

using markup::ItemType;

// An edit that can change which find directives are in force, or what they show, needs the
// whole display program rebuilt: only the full route does that.
bool touchesFindProgram(const DocumentEntry& entry, const markup::PrefixMapping& mapping) {
  return entry.type == ItemType::find ||
         ResolutionEntryDisplayEnricher::detail::isFindRemoval(entry, mapping);
}

// Whether an edit of a heading can change what the note's find lines do to other items. The
// items under a heading take its text as their section's name: a replacing find whose section
// clause the name holds applies to them, and a removal with a location clause may reach find
// lines by their section. An edit that keeps the entry a heading leaves the replacements' reach
// alone when every section clause is held by both names or by neither.
bool headingEditReachesFinds(const DocumentEntry& before, const DocumentEntry& after,
                             const StructuralFlags& flags) {
  const bool headingBefore = before.type == ItemType::heading;
  const bool headingAfter = after.type == ItemType::heading;
  if (!headingBefore && !headingAfter) return false;
  if (flags.hasScopedFindRemoval) return true;
  if (!flags.hasScopedReplacementFind) return false;
  if (headingBefore != headingAfter || !flags.replacementFindProgram) return true;
  return std::ranges::any_of(
      flags.replacementFindProgram->directives, [&](const markup::FindDirective& directive) {
        return directive.locationHeading &&
               kf::localizedCiContains(before.content, *directive.locationHeading) !=
                   kf::localizedCiContains(after.content, *directive.locationHeading);
      });
}

// Whether a task entry is one of a named block's that rules convergence out (see
// `structuralFlags`).
bool isNamedBlockTask(const DocumentEntry& entry) {
  return entry.type == ItemType::task && entry.blockName() &&
         !(entry.content.empty() && entry.compositeBlockInner);
}

// Whether the flags computed before the edit still describe the note after it. Beyond the
// location clause and named-block tasks, the flags follow each entry's type, inner target and
// scope, so an edit that changes one of those (a task rewritten as a move) recomputes them. A
// task typed on inside a named block gives the flags what it gave them before.
bool keepsStructuralFlags(const DocumentEntry& before, const DocumentEntry& after) {
  if (isNamedBlockTask(before) != isNamedBlockTask(after)) return false;
  return before.scopeLocation().has_value() == after.scopeLocation().has_value() &&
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
      segment.lowerBarrier = std::max(segment.lowerBarrier, int64_t{entry.line});
    } else if (entry.line > line) {
      segment.upperRule = std::min(segment.upperRule, int64_t{entry.line});
    }
  }
  return segment;
}

namespace {

bool removesHeading(const DocumentEntry& entry) {
  return entry.type == ItemType::removal && entry.completionTarget == ItemType::heading;
}

// Whether an edit from `before` to `after` may change where a heading removal re-parents the
// items of the section it removes: under the nearest heading above the removal that stays,
// which may stand past any number of rules. An edit that makes, unmakes or rewords a heading,
// or that removes a heading or stops removing one, can change that heading or its words; in a
// note with a heading removal such an edit is resolved over the whole note. (`entries` hold the
// edit.)
bool reparentsPastRules(const DocumentEntry& before, const DocumentEntry& after,
                        const std::vector<DocumentEntry>& entries) {
  const auto movesSections = [](const DocumentEntry& entry) {
    return entry.type == ItemType::heading || removesHeading(entry);
  };
  if (!movesSections(before) && !movesSections(after)) return false;
  return std::any_of(entries.begin(), entries.end(), removesHeading);
}

}  // namespace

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

int64_t keptClosureAnswers(const IncrementalResolveState& state) {
  return state.segmentOutline ? state.segmentOutline->keptAnswers : 0;
}

namespace {

OffMainResolveInput inputFor(const document::DocumentNode& document,
                             const ResolveSettings& settings, std::optional<IncrementalPrior> prior,
                             const ResolvePhaseTimer& timer) {
  if (!prior || prior->state == nullptr || prior->state->entries.empty()) {
    return fullRouteInput(document, settings, timer);
  }
  if (prior->lineEdit) {
    if (auto input = preparation::lineCountInput(document, settings, *prior, timer))
      return std::move(*input);
    return fullRouteInput(document, settings, timer);
  }
  const IncrementalResolveState& state = *prior->state;
  const int64_t editLine = prior->editLine;
  const markup::PrefixMapping& mapping = settings.prefixMapping;
  const bool inlineFormattingDisabled = settings.inlineFormattingDisabled;

  std::optional<preparation::EditedItem> edited = preparation::editedItem(document, editLine);
  if (!edited) return fullRouteInput(document, settings, timer);
  const std::optional<std::size_t> idx = entryIndex(editLine, state.entries);
  if (!idx) return fullRouteInput(document, settings, timer);
  DocumentEntry& newEntry = edited->entry;
  // A copy: a handed-over state's list is patched in place further on.
  const DocumentEntry oldEntry = state.entries[*idx];
  // A content-only edit keeps the item's identity; anything else is not an edit of this entry.
  if (newEntry.id != oldEntry.id) return fullRouteInput(document, settings, timer);

  // Neither the full route nor the finish reads the prior flags: a handed-over state gives
  // them up at once.
  StructuralFlags flags = !state.structuralFlags
                              ? structuralFlags(state.entries, inlineFormattingDisabled, mapping)
                          : prior->handedOver ? std::move(*prior->handedOver->structuralFlags)
                                              : *state.structuralFlags;
  if (touchesFindProgram(newEntry, mapping) || touchesFindProgram(oldEntry, mapping) ||
      headingEditReachesFinds(oldEntry, newEntry, flags) ||
      !preparation::keepsFindReadings(newEntry, flags, state, settings)) {
    return fullRouteInput(document, settings, timer);
  }

  if (flags.replacementFindProgram) {
    ResolutionEntryDisplayEnricher::enrichEntryWithMemo(newEntry, *flags.replacementFindProgram,
                                                        edited->sectionHeading, mapping,
                                                        inlineFormattingDisabled);
  }

  // From here on the route is incremental: a handed-over state gives up what the run reuses.
  // Its seed and verdict references are taken below, once the route says whether the finish
  // still reads them.
  IncrementalResolveState* const handedOver = prior->handedOver;
  const auto take = [&](auto IncrementalResolveState::*part) {
    using Part = std::remove_cvref_t<decltype(state.*part)>;
    if (handedOver) return Part(std::move(handedOver->*part));
    return Part(state.*part);
  };
  const bool oldAndNewTypesMatch = oldEntry.type == newEntry.type;
  OffMainResolveInput input{
      .completionDeletesTask = settings.completionDeletesTask,
      .inlineFormattingDisabled = inlineFormattingDisabled,
      .prefixMapping = mapping,
      .priorTaskIndex = take(&IncrementalResolveState::taskIndex),
      .maintainedChangedIDs = std::unordered_set{newEntry.id},
      .priorDirectiveStructures = take(&IncrementalResolveState::directiveStructures),
      .priorPoolStructures = take(&IncrementalResolveState::poolStructures),
      .changedEntries = {newEntry}};

  const DocumentSpineEdit spineEdit{.position = static_cast<int64_t>(*idx), .entry = newEntry};
  std::optional<std::vector<DocumentEntry>> materialized;
  const auto materialize = [&]() -> std::vector<DocumentEntry>& {
    if (handedOver && !materialized) {
      // The prior list itself, patched in its slot: no copy.
      materialized = std::move(handedOver->entries);
      (*materialized)[*idx] = spineEdit.entry;
      return *materialized;
    }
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
  const bool hadRuleRemoval = flags.hasRuleRemoval;
  // The outline follows the entries: patched at the edited slot, or dropped when the edit
  // changes what cannot be patched in (it is outlined afresh when next needed).
  std::shared_ptr<const SegmentOutline> outline = preparation::patchedOutline(
      handedOver ? std::move(handedOver->segmentOutline) : state.segmentOutline, *idx, oldEntry,
      newEntry);
  if (!state.structuralFlags || !keepsStructuralFlags(oldEntry, newEntry)) {
    flags = structuralFlags(materialize(), inlineFormattingDisabled, mapping);
  }
#ifndef NDEBUG
  if (!materialized) {
    std::vector<DocumentEntry> edited = state.entries;
    edited[*idx] = newEntry;
    assert(flags == structuralFlags(edited, inlineFormattingDisabled, mapping) &&
           "kept flags are those of the edited entries");
  }
#endif

  const bool constrained = wasConstrained || isConstrained(flags);
  const bool barrierEdit = touchesRuleBarrier(&newEntry);
  const bool convergence = flags.convergenceEligible && !(flags.hasRuleRemoval && barrierEdit) &&
                           !(flags.hasWriteTo && newEntry.type == ItemType::heading);

  if (convergence) {
    // The finish merges into the prior seed and verdict references: they stay in the state.
    input.priorVerdictRefs = state.verdictRefs;
    input.convergence =
        DocumentConvergenceInput{.prior = state.seed,
                                 .changedDirectiveLines = {editLine},
                                 .changedCandidateIDs = *input.maintainedChangedIDs};
    // The overlay form merges its result into the previous one and cannot take back a verdict
    // on a line whose entry changed kind: such an edit goes the materialized way.
    if (input.priorTaskIndex && oldAndNewTypesMatch && !materialized) {
      input.extractRoute = ExtractRoute::incrementalOverlay;
      input.entries = take(&IncrementalResolveState::entries);
      input.spineEdit = spineEdit;
    } else {
      input.extractRoute = ExtractRoute::incrementalMaterialized;
      input.entries = std::move(materialize());
    }
  } else {
    input.priorVerdictRefs = take(&IncrementalResolveState::verdictRefs);
    input.extractRoute = ExtractRoute::incrementalMaterialized;
    input.entries = std::move(materialize());
    if (!constrained) {
      if (!reparentsPastRules(oldEntry, newEntry, input.entries)) {
        input.incrementalSegment = incrementalSegment(editLine, input.entries);
      }
    } else if (!hadRuleRemoval && !flags.hasRuleRemoval) {
      if (!outline)
        outline = std::make_shared<SegmentOutline>(preparation::keptOutlineOf(input.entries));
      if (handedOver && preparation::editsHeadingWords(oldEntry, newEntry)) {
        // The closure of a heading's words reads every clause of the note, afresh for each
        // letter: the run works it out, off the main thread.
        input.pendingHeadingClosure = PendingHeadingClosure{
            .before = oldEntry, .editLine = oldEntry.line, .formerHeadings = {oldEntry.content}};
      } else {
        input.incrementalSegment =
            preparation::constrainedSegment(oldEntry, newEntry, input.entries, mapping, *outline);
      }
    }
    if (input.pendingHeadingClosure) {
      // The seed serves a segment run and a run of the whole note alike.
      input.priorSeed = std::move(handedOver->seed);
      if (handedOver->stampLines) input.priorStampLines = std::move(*handedOver->stampLines);
    } else if (input.incrementalSegment) {
      input.priorSeed = take(&IncrementalResolveState::seed);
      // Only a state given up hands its stamp lines on (worked out here the first time): a
      // borrowed state's seed is copied whole anyway, and its run reads every status.
      if (handedOver) {
        input.priorStampLines = handedOver->stampLines ? std::move(*handedOver->stampLines)
                                                       : stampLinesOf(input.priorSeed->statuses);
      }
    } else if (handedOver) {
      // No segment answers the edit (a heading renamed in a note with moves): the whole note is
      // resolved, and the seed it started from, given up with the state, names the items whose
      // resolution changed, the only ones the finish writes and the rows made afresh.
      input.priorSeed = std::move(handedOver->seed);
    }
  }
  input.structuralFlags = std::move(flags);
  input.segmentOutline = std::move(outline);
  // The run reads the entries with the edit in place, whichever form they take here.
  input.headingBox = take(&IncrementalResolveState::headingBox);
  if (input.headingBox) ResolutionCore::followEntryEdit(*input.headingBox, oldEntry, newEntry);
  return input;
}

}  // namespace

void closePendingHeadingSegment(OffMainResolveInput& input) {
  if (!input.pendingHeadingClosure) return;
  PendingHeadingClosure closure = std::move(*input.pendingHeadingClosure);
  input.pendingHeadingClosure.reset();
  assert(input.segmentOutline && input.priorSeed && "the preparation left the outline and seed");
  input.incrementalSegment =
      preparation::headingWordsSegment(closure.before, closure.editLine, closure.formerHeadings,
                                       input.entries, input.prefixMapping, *input.segmentOutline);
  if (!input.incrementalSegment) {
    input.priorStampLines.reset();
  } else if (!input.priorStampLines) {
    input.priorStampLines = stampLinesOf(input.priorSeed->statuses);
  }
}

OffMainResolveInput prepareIncrementalInput(const document::DocumentNode& document,
                                            const ResolveSettings& settings,
                                            std::optional<IncrementalPrior> prior,
                                            const ResolvePhaseTimer& timer) {
  kf::assertMain();
  OffMainResolveInput input = inputFor(document, settings, std::move(prior), timer);
  input.treeRevision = document.revision();
  return input;
}

std::optional<OffMainResolveInput> prepareLineCountInput(const document::DocumentNode& document,
                                                         const ResolveSettings& settings,
                                                         const IncrementalPrior& prior,
                                                         const ResolvePhaseTimer& timer) {
  kf::assertMain();
  if (!prior.lineEdit || prior.state == nullptr || prior.state->entries.empty()) {
    return std::nullopt;
  }
  std::optional<OffMainResolveInput> input =
      preparation::lineCountInput(document, settings, prior, timer);
  if (input) input->treeRevision = document.revision();
  return input;
}

}  // namespace kestrow::resolution
