#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/document/NodeID.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/resolution/run/RunOptions.h"
#include "core/resolution/tree/StampLines.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class BlockNode;
}

// The values that carry one resolve of a document tree from its preparation (main thread, reads
// the tree) through its run (any thread, touches no node) to its finish (main thread, writes the
// tree), and from one resolve to the next. Nothing here refers to a node: items are named by
// their NodeID and lines by numbers, so every value may cross threads.
namespace kestrow::resolution {

using DocumentEntry = ResolutionEntry<document::NodeID>;
using DocumentResult = ResolutionResult<document::NodeID>;
using DocumentSpineEdit = ResolutionCore::SpineEdit<document::NodeID>;
using DocumentTaskIndex = ResolutionCore::TaskIndex<document::NodeID>;
using DocumentDirectiveStructures = ResolutionCore::MaintainedDirectiveStructures<document::NodeID>;
using DocumentPoolStructures = ResolutionCore::MaintainedPoolStructures<document::NodeID>;
using DocumentVerdictRefs = ResolutionCore::MaintainedVerdictRefs<document::NodeID>;
using DocumentConvergenceInput = ResolutionCore::ConvergenceInput<document::NodeID>;

// The named phases of a resolve, in the order a resolve passes through them. `coreSetup` and
// `coreMatch` are reported inside `core`.
enum class ResolvePhase : uint8_t { extract, core, coreSetup, coreMatch, maintain, scope, apply };

// Told how long a phase took, in milliseconds of the monotonic clock, on the thread that ran the
// phase. Without one no phase reads the clock.
using ResolvePhaseTimer = std::function<void(double milliseconds, ResolvePhase phase)>;

// Measures consecutive phases for an optional timer: each report covers the time since the
// clock was made or last reported. Borrows the timer.
class ResolvePhaseClock {
 public:
  explicit ResolvePhaseClock(const ResolvePhaseTimer& timer);
  ResolvePhaseClock(const ResolvePhaseClock&) = delete;
  ResolvePhaseClock& operator=(const ResolvePhaseClock&) = delete;

  void report(ResolvePhase phase);

 private:
  const ResolvePhaseTimer& timer_;
  int64_t start_ = 0;
};

// The core run's own phase callback, forwarding its setup and match steps to `timer` as
// `coreSetup` and `coreMatch`; empty when `timer` is empty, so the core reads no clock either.
// Copies the timer.
ResolutionCore::PhaseTimer corePhaseTimer(const ResolvePhaseTimer& timer);

// Which kinds of directive a note holds; decides which shortcuts an incremental resolve may
// take.
struct StructuralFlags {
  bool hasRuleRemoval = false;
  bool hasWriteTo = false;
  bool hasMove = false;
  bool hasScopedDirective = false;
  bool hasReplacementFind = false;
  // The display program of the note's replacing find directives; absent when it has none.
  std::optional<ResolutionEntryDisplayEnricher::Program> replacementFindProgram;
  bool hasScopedReplacementFind = false;
  // A removal of find lines (or of such removals) with a location clause: the sections' names
  // can decide which find lines it removes.
  bool hasScopedFindRemoval = false;
  bool hasDualReadingFind = false;
  // The payload reading (the " @ " clause read as search text) of every find line whose two
  // readings search different text, in line order, whether or not the line is in force.
  std::vector<markup::FindDirective> payloadReadings;
  bool convergenceEligible = false;

  bool operator==(const StructuralFlags&) const = default;
};

// What the segment closure of an incremental resolve reads of a note's entries (its rules,
// headings, location clauses, named blocks and heading removals), kept from one resolve to the
// next while the entries keep their positions, with the closures already worked out. Defined by
// the preparation; absent until a resolve needs it.
struct SegmentOutline;

// How the entries of a resolve were obtained.
enum class ExtractRoute : uint8_t {
  // Extracted afresh from the tree; no prior structures to reuse.
  full,
  // The prior entries with the edited one replaced, as one complete list.
  incrementalMaterialized,
  // The prior entries unchanged, with a spine edit the core lays over them.
  incrementalOverlay,
};

// What extraction yields: one entry per item, ascending by line, and the find lines whose " @ "
// clause is read as search text.
struct ExtractedSpine {
  std::vector<DocumentEntry> entries;
  std::set<int64_t> findClauseAsPayloadLines;

  bool operator==(const ExtractedSpine&) const = default;
};

// Everything a resolve run needs, prepared on the main thread. On the overlay route `entries`
// is the unpatched prior list and `spineEdit` the replacement the core reads in its place.
// What the line-count route leaves for its run to move: the prior seed, its stamp lines and the
// prior structures come in the note's lines before the edit, and the run moves them with it
// before it reads them, so that the walks over everything below the edit are off the main
// thread. `shift` says where lines and positions go; `removed` names the items taken out and
// `removedEntries` holds their prior entries; `keptLineID` is an item whose line the edit handed
// over as replaced while it stayed (written to the tree again); with `stampLinesOfSeed` the
// seed's stamp lines, none having been kept, are made from its moved statuses.
struct PendingLineMove {
  ResolutionCore::LineShift shift;
  std::unordered_set<document::NodeID> removed;
  std::vector<DocumentEntry> removedEntries;
  std::optional<document::NodeID> keptLineID;
  bool stampLinesOfSeed = false;
};

// The segment closure of an edit that changed section headings, left to the run: it reads every
// clause of the note. `before` is what the closure counts as the edited line's former self (the
// heading as it was, or a stand-in for the lines taken out, carrying the named group they were
// in), on `editLine`; `formerHeadings` are the words of the headings the edit renamed or took
// out, which count as names of that line too.
struct PendingHeadingClosure {
  DocumentEntry before;
  int64_t editLine = 0;
  std::vector<kf::SharedText> formerHeadings;
};

struct OffMainResolveInput {
  std::vector<DocumentEntry> entries;
  // Empty on the incremental routes.
  std::set<int64_t> findClauseAsPayloadLines;
  bool completionDeletesTask = false;
  bool inlineFormattingDisabled = false;
  markup::PrefixMapping prefixMapping;
  // Absent when the whole note is resolved.
  std::optional<ResolutionCore::IncrementalSegment> incrementalSegment;
  // The prior complete result, given with a segment: it stands outside the segment.
  std::optional<DocumentResult> priorSeed;
  std::optional<DocumentConvergenceInput> convergence;
  std::optional<DocumentTaskIndex> priorTaskIndex;
  // The entries that changed since the prior resolve.
  std::optional<std::unordered_set<document::NodeID>> maintainedChangedIDs;
  std::optional<DocumentDirectiveStructures> priorDirectiveStructures;
  std::optional<DocumentPoolStructures> priorPoolStructures;
  // The new versions of the changed entries; empty when none are named.
  std::vector<DocumentEntry> changedEntries;
  std::optional<StructuralFlags> structuralFlags;
  ExtractRoute extractRoute = ExtractRoute::full;
  std::optional<DocumentSpineEdit> spineEdit;
  std::optional<DocumentVerdictRefs> priorVerdictRefs;
  // The stamp lines of `priorSeed`, when the state that gave it kept them.
  std::optional<StampLines> priorStampLines;
  // Items whose stamps in `priorSeed` moved with the note's lines: written to the tree again,
  // while their entries, and what the structures hold of them, stay as they were. Each once.
  std::optional<std::vector<document::NodeID>> movedStampIDs;
  // The outline of `entries` (with the spine edit in its slot); absent on the full route.
  std::shared_ptr<const SegmentOutline> segmentOutline;
  // The section headings of `entries` (with the spine edit in its slot) as an earlier run left
  // them; absent, the run starts an empty box.
  std::optional<ResolutionCore::HeadingListBox> headingBox;
  // The revision of the tree `entries` stand for, when they were taken from a tree on the main
  // thread (see document::DocumentNode::revision).
  std::optional<uint64_t> treeRevision;
  // Set, the seed, its stamp lines and the structures above are still in the note's former
  // lines: the run moves them first (see `movePendingLines`), and `movedStampIDs` with them.
  std::optional<PendingLineMove> pendingLineMove;
  // Set, an edit that changed section headings left its segment to the run. The run closes the
  // segment over `segmentOutline` first (see `closePendingHeadingSegment`); the prior seed, and
  // its stamp lines when kept, came with it.
  std::optional<PendingHeadingClosure> pendingHeadingClosure;
};

// The settings a full resolve takes from the parse settings and the user.
struct ResolveSettings {
  bool completionDeletesTask = false;
  bool inlineFormattingDisabled = false;
  markup::PrefixMapping prefixMapping = markup::PrefixMapping::defaultMapping();
};

// The input of a full resolve of a freshly extracted spine: route `full`, no segment, no seed,
// no convergence, no prior structures, no changed entries and no spine edit.
OffMainResolveInput makeFullResolveInput(ExtractedSpine spine, ResolveSettings settings,
                                         std::optional<StructuralFlags> flags = std::nullopt);

// What a resolve run yields, to be applied on the main thread.
struct OffMainResolveResult {
  // On a convergence resolve only the part that was recomputed.
  DocumentResult result;
  // The input's, unchanged.
  std::vector<DocumentEntry> entries;
  std::optional<ResolutionCore::IncrementalSegment> incrementalSegment;
  std::optional<DocumentTaskIndex> taskIndex;
  std::optional<DocumentDirectiveStructures> directiveStructures;
  std::optional<DocumentPoolStructures> poolStructures;
  // The items whose resolution the finish writes; absent means every item.
  std::optional<std::unordered_set<document::NodeID>> applyScope;
  std::optional<StructuralFlags> structuralFlags;
  ExtractRoute extractRoute = ExtractRoute::full;
  std::optional<DocumentSpineEdit> spineEdit;
  // True exactly when the input carried a convergence input.
  bool convergenceFired = false;
  // The input's.
  std::shared_ptr<const SegmentOutline> segmentOutline;
  // The stamp lines of `result`: kept by a segment run, absent after any other.
  std::optional<StampLines> stampLines;
  // The run's section headings, as far as it filled them.
  std::optional<ResolutionCore::HeadingListBox> headingBox;  // The input's.
  std::optional<uint64_t> treeRevision;
  // The positions in `entries` of the input's changed entries: where a run that starts from the
  // entries' cached words computes new ones.
  std::vector<std::size_t> changedPositions;
};

// What a resolve leaves for the next incremental one. The caller replaces the state it holds
// with the one every resolve returns.
struct IncrementalResolveState {
  // The complete result of the last resolve (merged, after a convergence resolve).
  DocumentResult seed;
  // The complete entries of the last resolve: spine edit applied, cached words refreshed.
  std::vector<DocumentEntry> entries;
  std::optional<DocumentTaskIndex> taskIndex;
  std::optional<DocumentDirectiveStructures> directiveStructures;
  std::optional<DocumentPoolStructures> poolStructures;
  std::optional<DocumentVerdictRefs> verdictRefs;
  std::optional<StructuralFlags> structuralFlags;
  ExtractRoute extractRoute = ExtractRoute::full;
  // The outline of `entries`, when a resolve since the last full one kept it.
  std::shared_ptr<const SegmentOutline> segmentOutline;
  // The stamp lines of `seed`, when the last resolve was a segment run.
  std::optional<StampLines> stampLines;
  // The section headings of `entries`, as far as the last run filled them.
  std::optional<ResolutionCore::HeadingListBox>
      headingBox;  // The revision of the tree `entries` stand for: the tree as the resolve left it,
                   // when the
  // entries were taken from it and nothing changed it before the resolve's finish.
  std::optional<uint64_t> treeRevision;
};

// The block context of one item, as the per-item resolution fingerprint compares it. All absent
// or false for a top-level item. An absent name and a present empty one differ.
struct ResolutionInputNodeContext {
  std::optional<kf::Text> blockName;
  bool compositeBlockInner = false;
  std::optional<kf::Text> blockGroupId;

  bool operator==(const ResolutionInputNodeContext&) const = default;

  // The context of an inner item of `block`; the top-level context for null.
  static ResolutionInputNodeContext of(const document::BlockNode* block);
};

// Whether the inner lines of a block of `type` are lines of one composite item rather than items
// of their own: highlight, quotation, code, media, math, timer, table, comment, footnote
// definition, callout, escape and plain text blocks.
bool isCompositeBlockType(markup::ItemType type);

}  // namespace kestrow::resolution
