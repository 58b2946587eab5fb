#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/resolution/tree/DocumentResolverState.h"

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

// The first step of a resolve: the input of its run, built on the main thread from the tree and,
// after a content-only edit of one line, from what the previous resolve left. Such an edit
// usually changes one entry, so the previous entries and structures are reused and only the
// directives the edit can reach are resolved again: the segment between the rules around the
// edit, or the lines a convergence run finds affected. Whatever the preparation cannot vouch for
// takes the full route, which resolves the note from scratch.
namespace kestrow::resolution {

// The edited line and the state the previous resolve of the same note returned (borrowed).
// With `handedOver` (the same state as `state`) the caller gives the state up: the preparation
// moves the entries, structures and flags it reuses out of it instead of copying them, keeping
// only what the finish of the same resolve reads (the seed and verdict references of a
// convergence run). The caller must then replace it with the state that resolve returns.
// A change of the note's line count: `removedLines` lines from `fromLine` on were replaced by
// `insertedLines` new ones, and every line below them moved by the difference.
struct LineCountEdit {
  int64_t fromLine = 0;
  int64_t removedLines = 0;
  int64_t insertedLines = 0;

  [[nodiscard]] int64_t delta() const { return insertedLines - removedLines; }
  // Where a line of the note before the edit is after it; a replaced line goes to `fromLine`.
  [[nodiscard]] int64_t moved(int64_t line) const {
    if (line < fromLine) return line;
    if (line < fromLine + removedLines) return fromLine;
    return line + delta();
  }
  bool operator==(const LineCountEdit&) const = default;
};

struct IncrementalPrior {
  int64_t editLine = 0;
  // Set when the edit changed the line count; `editLine` is then its `fromLine`.
  std::optional<LineCountEdit> lineEdit;
  const IncrementalResolveState* state = nullptr;
  IncrementalResolveState* handedOver = nullptr;
};

// The position of the entry on `line` in the line-ordered `entries`, by bisection.
[[nodiscard]] std::optional<std::size_t> entryIndex(int64_t line,
                                                    const std::vector<DocumentEntry>& entries);

// The segment around `line`: the greatest rule line below it (-1 without one) and the smallest
// rule line above it (the largest integer without one). A rule on `line` itself is neither.
[[nodiscard]] ResolutionCore::IncrementalSegment incrementalSegment(
    int64_t line, const std::vector<DocumentEntry>& entries);

// Whether an edit to or from `entry` moves a segment barrier: no entry, a rule, or a removal of
// rules.
[[nodiscard]] bool touchesRuleBarrier(const DocumentEntry* entry);

// Whether some removal in `entries` aims at a directive kind, so that the run can negate
// directives anywhere above it.
[[nodiscard]] bool hasNegatingRemoval(const std::vector<DocumentEntry>& entries);

// The entry list of an overlay run as one list: `materialized` when a list was already made for
// this run, else a copy of `priorEntries` with the spine edit in its slot (an edit outside the
// list changes nothing), kept in `materialized` and reported as `extract`.
const std::vector<DocumentEntry>& materializeOverlayEntries(
    std::optional<std::vector<DocumentEntry>>& materialized,
    const std::vector<DocumentEntry>& priorEntries, const std::optional<DocumentSpineEdit>& edit,
    const ResolvePhaseTimer& timer = {});

// How many segments of edits since the note was last outlined afresh were answered from a
// closure kept from an earlier edit (see the outline `state` carries); 0 without an outline.
[[nodiscard]] int64_t keptClosureAnswers(const IncrementalResolveState& state);

// The input of a run over `document`. Without a prior, or when the prior cannot serve the edit,
// the full route: entries and flags extracted afresh (reported as `extract`), nothing carried.
// Otherwise one of the incremental routes, reusing the prior entries and structures with the
// edited entry as the one change. Never fails. Main thread: reads the tree.
[[nodiscard]] OffMainResolveInput prepareIncrementalInput(const document::DocumentNode& document,
                                                          const ResolveSettings& settings,
                                                          std::optional<IncrementalPrior> prior,
                                                          const ResolvePhaseTimer& timer = {});

// The input of the incremental route for the line-count edit `prior.lineEdit`, as
// `prepareIncrementalInput` makes it; none where the prior cannot serve the edit (the full
// route would be taken). Where lines that change a section's heading leave the closure of the
// segment, which reads every clause of the note, to the run, the input carries it
// (`pendingHeadingClosure`). A handed-over state may be used up either way. Main thread.
[[nodiscard]] std::optional<OffMainResolveInput> prepareLineCountInput(
    const document::DocumentNode& document, const ResolveSettings& settings,
    const IncrementalPrior& prior, const ResolvePhaseTimer& timer = {});

// Moves what the line-count route left in the note's former lines (`input.pendingLineMove`):
// the prior seed and its stamp lines, naming in `movedStampIDs` the items whose stamps moved,
// and the prior task index, directive and pool structures and section headings (pools that
// cannot follow the move are dropped, to be built again). Nothing without a pending move; the
// move is cleared. The first step of a run: any thread, touches no node.
void movePendingLines(OffMainResolveInput& input);

// Closes the segment an edit that changed section headings left to the run
// (`input.pendingHeadingClosure`): sets `incrementalSegment` to it, or leaves the whole note to
// resolve and drops the stamp lines, as the preparation would have. Nothing without a pending
// closure; it is cleared. A step of the
// run before the core: any thread, touches no node, reads the closures kept with the outline
// nowhere.
void closePendingHeadingSegment(OffMainResolveInput& input);

}  // namespace kestrow::resolution
