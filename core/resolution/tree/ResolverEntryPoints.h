#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/markup/FindDirective.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/resolution/incremental/IncrementalPreparation.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/tree/ResolvePipeline.h"
#include "core/resolution/tree/TreeItemRows.h"
#include "core/resolution/values/ResolverOutput.h"

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

// How the rest of the system resolves a note's directives. Each form prepares an input from the
// tree, runs it and writes the result back into the tree's items; the full and incremental
// forms return the state the next incremental resolve of the same note starts from. All of them
// run on the main thread; the off-main form splits the run off so that it can go to a worker
// (see BackgroundResolve.h).
namespace kestrow::resolution {

using DocumentOutput = ResolverOutput<document::NodeID>;

// What an incremental resolve returns: besides the output and the new state, the segment it
// re-resolved (-1 and the largest integer when it resolved the whole note), whether it took
// the convergence path, and the items it wrote into the tree.
struct IncrementalResolve {
  DocumentOutput output;
  IncrementalResolveState state;
  int64_t segmentLower = -1;
  int64_t segmentUpper = 0;
  bool convergenceFired = false;
  // Exactly the items whose status, references or cached words the resolve wrote (ids no longer
  // in the tree included). Absent when it wrote every item of its segment, or of the whole
  // note without one.
  std::optional<DocumentIDSet> wrote;
};

// Resolves `document` from nothing and writes every item. Main thread.
[[nodiscard]] FinishedResolve resolve(document::DocumentNode& document,
                                      const ResolveSettings& settings,
                                      const ResolvePhaseTimer& timer = {});

// The same resolve in its three steps, for a caller that runs the middle one on a worker:
// `startResolve` reads the tree (main thread), `runPipeline` runs `input` (any thread) and
// `finishResolve(run, document, nullptr, timer, &items)` writes the result into the tree (main
// thread). While nothing changes the tree between the first step and the last, the result is the
// one `resolve` gives.
struct StartedResolve {
  OffMainResolveInput input;
  TreeItemRows items;
};
[[nodiscard]] StartedResolve startResolve(document::DocumentNode& document,
                                          const ResolveSettings& settings,
                                          const ResolvePhaseTimer& timer = {});

// Resolves `document` after a content-only edit of `editLine`, reusing `previous` (the state the
// last resolve of this note returned; it is not changed). The caller keeps the returned state in
// its place. Main thread.
[[nodiscard]] IncrementalResolve resolveIncremental(document::DocumentNode& document,
                                                    int64_t editLine,
                                                    const IncrementalResolveState& previous,
                                                    const ResolveSettings& settings,
                                                    const ResolvePhaseTimer& timer = {});

// The same resolve with `previous` handed over instead of borrowed: the parts of it the run
// reuses (entries, task index, directive and pool structures, flags; the seed of a segment
// run) are moved rather than copied.
// `previous` is used up; the caller replaces it with the returned state. Main thread.
[[nodiscard]] IncrementalResolve resolveIncremental(document::DocumentNode& document,
                                                    int64_t editLine,
                                                    IncrementalResolveState&& previous,
                                                    const ResolveSettings& settings,
                                                    const ResolvePhaseTimer& timer = {});

// Resolves `document` after `edit` changed its line count (the tree's nodes below it already
// moved), reusing `previous` borrowed or handed over as above. When the lines taken away and
// added hold only running text, tasks or inner lines of a block, and no directive of the note
// reaches past the rules, only the segment around the edit is resolved again and the prior
// result moves with the lines; otherwise the whole note is (no segment, every item written).
// Main thread.
[[nodiscard]] IncrementalResolve resolveIncremental(document::DocumentNode& document,
                                                    const LineCountEdit& edit,
                                                    IncrementalResolveState&& previous,
                                                    const ResolveSettings& settings,
                                                    const ResolvePhaseTimer& timer = {});
[[nodiscard]] IncrementalResolve resolveIncremental(document::DocumentNode& document,
                                                    const LineCountEdit& edit,
                                                    const IncrementalResolveState& previous,
                                                    const ResolveSettings& settings,
                                                    const ResolvePhaseTimer& timer = {});

// What `resolveAroundLineCountEdit` makes of an edit: the segment around it resolved; or, for
// lines that change a section's heading in a note whose clauses can read sections wherever they
// stand, the input of a run from the state moved with the lines, which closes its segment over
// every clause of the note first (see `closePendingHeadingSegment`), for the caller to run off
// the main thread (see `applyOffMainResult`); or neither, the caller then resolving the note
// where it likes.
struct LineCountResolve {
  std::optional<IncrementalResolve> resolved;
  std::optional<OffMainResolveInput> offMain;
};

// The same resolve with `previous` handed over, only where it resolves the segment around the
// edit (nothing written to the tree otherwise, `previous` possibly used up). Main thread.
[[nodiscard]] LineCountResolve resolveAroundLineCountEdit(document::DocumentNode& document,
                                                          const LineCountEdit& edit,
                                                          IncrementalResolveState&& previous,
                                                          const ResolveSettings& settings,
                                                          const ResolvePhaseTimer& timer = {});

// Resolves `document` from nothing, writes every item and keeps no state. Main thread.
[[nodiscard]] DocumentOutput resolveOutputOnly(document::DocumentNode& document,
                                               const ResolveSettings& settings,
                                               const ResolvePhaseTimer& timer = {});

// The two main-thread ends of an off-main resolve: the input (incremental when `prior` is given
// and can serve) and the finish of its result.
[[nodiscard]] OffMainResolveInput prepareOffMainInput(const document::DocumentNode& document,
                                                      const ResolveSettings& settings,
                                                      std::optional<IncrementalPrior> prior,
                                                      const ResolvePhaseTimer& timer = {});
[[nodiscard]] FinishedResolve applyOffMainResult(OffMainResolveResult run,
                                                 document::DocumentNode& document,
                                                 const IncrementalResolveState* previous,
                                                 const ResolvePhaseTimer& timer = {});

// Readers of a run's result for the caller that adopts it.
[[nodiscard]] std::optional<ResolutionCore::IncrementalSegment> segmentBounds(
    const OffMainResolveResult& run);
[[nodiscard]] bool hasConvergenceClearedKeys(const OffMainResolveResult& run);
// The items a convergence run decided or cleared; nothing when the run was not one.
[[nodiscard]] std::optional<DocumentIDSet> convergenceChangedIDs(const OffMainResolveResult& run);

// Sets the display content the note's find directives give `entry` (an entry they leave alone
// keeps what it had). With `program` (the prepared form of `directives`) the answer goes through
// `memo`, the shared display memo when none is given. Any thread.
void refreshDisplayContent(DocumentEntry& entry,
                           const std::vector<markup::FindDirective>& directives,
                           const ResolutionEntryDisplayEnricher::Program* program,
                           const std::optional<kf::Text>& sectionHeading,
                           const markup::PrefixMapping& prefixMapping,
                           bool inlineFormattingDisabled, ResolutionDisplayMemo* memo = nullptr);

}  // namespace kestrow::resolution
