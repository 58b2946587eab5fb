/*
 * Resolves a note's directives on the main thread and writes the outcome into its tree. A full
 * resolve reads the spine, runs the pipeline and finishes into the tree; the edit forms funnel
 * into `resolveAfterEdit`, which prepares an input from the prior state and passes it to
 * `runPrepared`. The output-only form calls the core directly and builds no state. For a run on a
 * worker, `prepareOffMainInput` and `applyOffMainResult` supply just the two ends that touch the
 * tree. Whether the prior state is borrowed or used up is decided by the overload and travels on
 * as the `handedOver` pointer.
 */
#include "core/resolution/tree/ResolverEntryPoints.h"

#include <limits>
#include <optional>
#include <utility>

#include "core/document/DocumentNode.h"
#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/ResolutionApplication.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "core/resolution/tree/StructuralFlagsScan.h"
#include "platform/base/Exec.h"

namespace kestrow::resolution {

StartedResolve startResolve(document::DocumentNode& document, const ResolveSettings& settings,
                            const ResolvePhaseTimer& timer) {
  kf::assertMain();
  // The input `prepareIncrementalInput` makes without a prior, with the items kept and the flags
  // folded in the same walk of the tree: the apply then reads again only the items the result
  // changes, and the flags need no walk of their own over the entries.
  SpineWithItems read = extractSpineWithItems(document, settings.inlineFormattingDisabled,
                                              settings.prefixMapping, timer);
  // The flags have to be settled before the next statement, which moves `read.spine` away while
  // both branches still read its entries. Flags folded during the extraction only need finishing,
  // which consumes them; without them the entries are scanned here.
  StructuralFlags flags =
      read.flags ? std::move(*read.flags)
                       .finish(read.spine.entries, settings.inlineFormattingDisabled,
                               settings.prefixMapping)
                 : structuralFlags(read.spine.entries, settings.inlineFormattingDisabled,
                                   settings.prefixMapping);
  OffMainResolveInput input =
      makeFullResolveInput(std::move(read.spine), settings, std::move(flags));
  // Stamps the input with the revision of the tree just read. This holds only while nothing
  // changes the tree between the extraction and this line.
  input.treeRevision = document.revision();
  // The items travel beside the input, not in it, because the input is moved into the run while
  // the items are needed again when the result is written.
  return {.input = std::move(input), .items = std::move(read.items)};
}

FinishedResolve resolve(document::DocumentNode& document, const ResolveSettings& settings,
                        const ResolvePhaseTimer& timer) {
  StartedResolve started = startResolve(document, settings, timer);
  // Only `started.input` is moved from, so `started.items` is still intact for the finish and
  // lives until it returns. The null pointer says there is no prior state.
  return finishResolve(runPipeline(std::move(started.input), timer), document, nullptr, timer,
                       &started.items);
}

namespace {

// Runs a prepared input and writes its result into the tree.
IncrementalResolve runPrepared(document::DocumentNode& document, OffMainResolveInput input,
                               const IncrementalResolveState& previous,
                               const ResolvePhaseTimer& timer) {
  OffMainResolveResult run = runPipeline(std::move(input), timer);
  // The bounds and the convergence flag are read now because `run` is moved into `finishResolve`
  // below.
  const auto segment = segmentBounds(run);
  const bool convergenceFired = run.convergenceFired;
  FinishedResolve finished = finishResolve(std::move(run), document, &previous, timer);
  // Without a segment the bounds become -1 and the largest `int64_t`, a range that takes in every
  // line, so callers can compare lines with it without a special case.
  return {.output = std::move(finished.output),
          .state = std::move(finished.state),
          .segmentLower = segment ? segment->lowerBarrier : -1,
          .segmentUpper = segment ? segment->upperRule : std::numeric_limits<int64_t>::max(),
          .convergenceFired = convergenceFired,
          .wrote = std::move(finished.applyScope)};
}

// Shared body of the `resolveIncremental` overloads. `handedOver` is null when the state is only
// borrowed; otherwise it points to the same object as `previous`, giving the preparation leave to
// move parts out of it. `lineEdit` stays empty for a content-only edit.
IncrementalResolve resolveAfterEdit(document::DocumentNode& document, int64_t editLine,
                                    const IncrementalResolveState& previous,
                                    IncrementalResolveState* handedOver,
                                    const ResolveSettings& settings, const ResolvePhaseTimer& timer,
                                    std::optional<LineCountEdit> lineEdit = std::nullopt) {
  kf::assertMain();
  OffMainResolveInput input = prepareIncrementalInput(
      document, settings,
      IncrementalPrior{
          .editLine = editLine, .lineEdit = lineEdit, .state = &previous, .handedOver = handedOver},
      timer);
  return runPrepared(document, std::move(input), previous, timer);
}

}  // namespace

IncrementalResolve resolveIncremental(document::DocumentNode& document, int64_t editLine,
                                      const IncrementalResolveState& previous,
                                      const ResolveSettings& settings,
                                      const ResolvePhaseTimer& timer) {
  return resolveAfterEdit(document, editLine, previous, nullptr, settings, timer);
}

IncrementalResolve resolveIncremental(document::DocumentNode& document, int64_t editLine,
                                      IncrementalResolveState&& previous,
                                      const ResolveSettings& settings,
                                      const ResolvePhaseTimer& timer) {
  // `previous` has a name, so it is an lvalue here and its address can be taken; both arguments
  // refer to the one state.
  return resolveAfterEdit(document, editLine, previous, &previous, settings, timer);
}

IncrementalResolve resolveIncremental(document::DocumentNode& document, const LineCountEdit& edit,
                                      IncrementalResolveState&& previous,
                                      const ResolveSettings& settings,
                                      const ResolvePhaseTimer& timer) {
  // The first line of the edit serves as the edit line, and the edit itself goes along to tell the
  // preparation that the line count changed.
  return resolveAfterEdit(document, edit.fromLine, previous, &previous, settings, timer, edit);
}

IncrementalResolve resolveIncremental(document::DocumentNode& document, const LineCountEdit& edit,
                                      const IncrementalResolveState& previous,
                                      const ResolveSettings& settings,
                                      const ResolvePhaseTimer& timer) {
  // The null pointer keeps `previous` unchanged, so the caller can go on using it after the call.
  return resolveAfterEdit(document, edit.fromLine, previous, nullptr, settings, timer, edit);
}

LineCountResolve resolveAroundLineCountEdit(document::DocumentNode& document,
                                            const LineCountEdit& edit,
                                            IncrementalResolveState&& previous,
                                            const ResolveSettings& settings,
                                            const ResolvePhaseTimer& timer) {
  kf::assertMain();
  std::optional<OffMainResolveInput> input = prepareLineCountInput(
      document, settings,
      IncrementalPrior{
          .editLine = edit.fromLine, .lineEdit = edit, .state = &previous, .handedOver = &previous},
      timer);
  // Both members stay empty and the tree is unwritten, but the preparation had `previous` handed
  // over, so the caller can't count on that state being whole.
  if (!input) return {};
  // Has to come before the run: this input still needs its segment closed, so it goes back unrun
  // and the tree stays as it was.
  if (input->pendingHeadingClosure) return {.offMain = std::move(input)};
  return {.resolved = runPrepared(document, std::move(*input), previous, timer)};
}

DocumentOutput resolveOutputOnly(document::DocumentNode& document, const ResolveSettings& settings,
                                 const ResolvePhaseTimer& timer) {
  kf::assertMain();
  SpineWithItems read = extractSpineWithItems(document, settings.inlineFormattingDisabled,
                                              settings.prefixMapping, timer);
  const OffMainResolveInput input = makeFullResolveInput(std::move(read.spine), settings);
  // The clock starts after the input is made and reports before the apply, so the core phase
  // counts neither the reading nor the writing of the tree.
  ResolvePhaseClock clock(timer);
  const DocumentResult result = runDocumentCore(input, {}, timer);
  clock.report(ResolvePhase::core);
  applyToTree(result, document, {.items = &read.items}, timer);
  return result.output();
}

OffMainResolveInput prepareOffMainInput(const document::DocumentNode& document,
                                        const ResolveSettings& settings,
                                        std::optional<IncrementalPrior> prior,
                                        const ResolvePhaseTimer& timer) {
  kf::assertMain();
  return prepareIncrementalInput(document, settings, prior, timer);
}

// `previous` may be null, as in `resolve`, when there is no prior state. Unlike `resolve`, this
// passes no item rows to the finish.
FinishedResolve applyOffMainResult(OffMainResolveResult run, document::DocumentNode& document,
                                   const IncrementalResolveState* previous,
                                   const ResolvePhaseTimer& timer) {
  kf::assertMain();
  return finishResolve(std::move(run), document, previous, timer);
}

std::optional<ResolutionCore::IncrementalSegment> segmentBounds(const OffMainResolveResult& run) {
  return run.incrementalSegment;
}

// Tests that the set is present, not that it holds anything: a convergence run that cleared no
// item still gives true.
bool hasConvergenceClearedKeys(const OffMainResolveResult& run) {
  return run.result.convergenceClearedKeys.has_value();
}

// Joins the cleared ids with every id that has a status in the result. With a and b cleared and
// statuses for b and c, it gives a, b and c. An empty set and no set are different answers.
std::optional<DocumentIDSet> convergenceChangedIDs(const OffMainResolveResult& run) {
  const auto& cleared = run.result.convergenceClearedKeys;
  if (!cleared) return std::nullopt;
  DocumentIDSet changed = *cleared;
  for (const auto& [id, status] : run.result.statuses) changed.insert(id);
  return changed;
}

void refreshDisplayContent(DocumentEntry& entry,
                           const std::vector<markup::FindDirective>& directives,
                           const ResolutionEntryDisplayEnricher::Program* program,
                           const std::optional<kf::Text>& sectionHeading,
                           const markup::PrefixMapping& prefixMapping,
                           bool inlineFormattingDisabled, ResolutionDisplayMemo* memo) {
  namespace Enricher = ResolutionEntryDisplayEnricher;
  // Owns a program built here, so that `program` can point into it until the enrichment returns.
  // When the caller passes a program, `directives` is not read, so the two must agree.
  std::optional<Enricher::Program> built;
  if (!program) program = &built.emplace(Enricher::Program::fromDirectives(directives));
  Enricher::enrichEntryWithMemo(entry, *program, sectionHeading, prefixMapping,
                                inlineFormattingDisabled,
                                memo ? *memo : ResolutionDisplayMemo::shared());
}

}  // namespace kestrow::resolution
