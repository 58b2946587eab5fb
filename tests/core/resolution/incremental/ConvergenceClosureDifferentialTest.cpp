/*
 * Takes random notes through chains of random edits and, after each edit, compares a full resolve
 * of the edited note with convergence runs that use the real closure. The runs of one step are
 * given more and more kept data, from none to verdict references, task index and directive
 * structures, and where possible an overlay run merged into the previous result. The convergence
 * result, not the full one, becomes the next step's prior, so a wrong decision would carry
 * forward. A tally counts how often the closure answered with a set.
 */
#include <gtest/gtest.h>

#include "core/resolution/incremental/ConvergenceClosure.h"
#include "core/resolution/incremental/VerdictRefs.h"
#include "tests/core/resolution/ConvergenceHarness.h"
#include "tests/core/resolution/incremental/ConvergenceTestInstances.h"

namespace kestrow::resolution::testing {
namespace {

using ResolutionCore::ConvergenceInput;
using ResolutionCore::RunOptions;
using Result = ResolutionResult<int>;

// A mismatch does not stop the step, so the remaining forms still run and each failure names its
// own.
void expectSameDecisions(const Result& convergence, const Result& full, const char* form) {
  const auto mine = Decisions::of(convergence);
  const auto theirs = Decisions::of(full);
  EXPECT_TRUE(mine == theirs) << form << ": " << describeDifference(mine, theirs);
}

struct Tally {
  int runs = 0;
  int bounded = 0;  // the closure answered with a set
};

// As the stand-in closure's differential test, with the real closure: every form of convergence
// run decides what a full run decides. The verdict references are kept the way the document
// keeps them: built after the first run, updated after each.
void checkClosureAgainstFullRuns(uint32_t seed, NoteMix mix, int steps, int lineCount,
                                 Tally& tally) {
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  NoteGenerator generator(seed, mix);
  // One draw sets both index switches, so a seed runs with both or with neither.
  const bool indexed = generator.chance(50);
  const RunOptions<int> base{.completionDeletesTask = generator.chance(25),
                             .inlineFormattingDisabled = generator.chance(50),
                             .alreadySorted = true,
                             .useIndexCaches = indexed,
                             .useIndex = indexed,
                             .ignoreComments = generator.chance(50)};
  std::vector<Entry> entries = generator.note(lineCount);
  Result prior = ResolutionCore::resolve(entries, base);
  auto kept = std::make_unique<KeptStructures>(entries, base.inlineFormattingDisabled);
  auto verdictRefs =
      ResolutionCore::buildVerdictRefs(prior.primaryRefs, &kept->directives, &kept->taskIndex);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const auto edit = generator.edit(entries);
    const Result full = ResolutionCore::resolve(edit.entries, base);
    auto now = std::make_unique<KeptStructures>(edit.entries, base.inlineFormattingDisabled);
    // The edited line is given both as a directive and as a candidate, since an edit can change
    // its type. The cast relies on entry ids being equal to line numbers.
    const ConvergenceInput<int> input{.prior = prior,
                                      .changedDirectiveLines = {edit.line},
                                      .changedCandidateIDs = {static_cast<int>(edit.line)}};

    RunOptions<int> converge = base;
    converge.convergence = &input;
    converge.convergenceClosure = ResolutionCore::makeConvergenceClosure<int>();
    expectSameDecisions(ResolutionCore::resolve(edit.entries, converge), full,
                        "materialized, nothing kept");

    // Options are only added to within a step, so this form differs from the one before by the
    // verdict references alone.
    converge.priorVerdictRefs = &verdictRefs;
    expectSameDecisions(ResolutionCore::resolve(edit.entries, converge), full,
                        "materialized, verdict references only");

    // The index and structures are those of the edited note, while the verdict references still
    // describe the previous result.
    converge.priorTaskIndex = &now->taskIndex;
    converge.priorDirectiveStructures = &now->directives;
    const Result structured = ResolutionCore::resolve(edit.entries, converge);
    expectSameDecisions(structured, full, "materialized, everything kept");
    ++tally.runs;
    if (structured.convergenceApplyScopeIDs) ++tally.bounded;

    Result next = structured;
    // With constructs in the note or a changed line type no overlay is tried, and the materialized
    // result is carried on.
    if (!now->directives.hasConstructs && !edit.typeChanged) {
      converge.overlay = true;
      const Result partial = ResolutionCore::resolve(edit.entries, converge);
      // Without cleared keys there is nothing to merge, and next stays the materialized result.
      if (partial.convergenceClearedKeys) next = mergeOverlay(prior, partial);
      expectSameDecisions(next, full, "overlay, merged");
    }

    // Needs the old and the new references together, so it has to come before prior is replaced.
    verdictRefs = ResolutionCore::updateVerdictRefs(
        verdictRefs, prior.primaryRefs, next.primaryRefs, &now->directives, &now->taskIndex);
    kept = std::move(now);
    entries = edit.entries;
    prior = next;
  }
}

TEST(ConvergenceClosure, runsDecideWhatAFullRunDecidesOnNotesOfTasksAndCompletions) {
  Tally tally;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    checkClosureAgainstFullRuns(seed, {}, 5, 8 + static_cast<int>(seed % 30), tally);
  }
  // Small notes never reach the limit: the closure answers every time.
  EXPECT_EQ(tally.bounded, tally.runs);
}

TEST(ConvergenceClosure, runsDecideWhatAFullRunDecidesWithRuleRemovalsMovesAndWriteTos) {
  Tally tally;
  const NoteMix mix{.ruleRemovals = 1, .taskMoves = 1, .taskWriteTos = 1};
  for (uint32_t seed = 3000; seed < 3120; ++seed) {
    checkClosureAgainstFullRuns(seed, mix, 4, 8 + static_cast<int>(seed % 30), tally);
  }
}

// Directives with few words over many tasks: long chains, and the task index's postings.
TEST(ConvergenceClosure, runsDecideWhatAFullRunDecidesOverLargeWindows) {
  // Each step resolves the 600 lines four times, five with the overlay.
  Tally tally;
  const NoteMix mix{.tasks = 60, .completions = 6, .headings = 0, .rules = 1};
  for (uint32_t seed = 4000; seed < 4004; ++seed) {
    checkClosureAgainstFullRuns(seed, mix, 3, 600, tally);
  }
}

}  // namespace
}  // namespace kestrow::resolution::testing
