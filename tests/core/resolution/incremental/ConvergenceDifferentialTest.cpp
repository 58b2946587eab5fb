/*
 * Edits random notes step by step and checks that convergence runs decide what a full resolve of
 * the edited note decides, here with simple closures from the test helpers, so that the run is
 * tested apart from the real closure. Each step tries a run without kept structures, one with
 * them, an overlay where the note allows it, and one whose closure gives up. The tests differ in
 * the mix of line kinds and the length of the notes, and one of them also checks that its notes do
 * contain negations.
 */
#include <gtest/gtest.h>

#include "tests/core/resolution/ConvergenceHarness.h"
#include "tests/core/resolution/incremental/ConvergenceTestInstances.h"

namespace kestrow::resolution::testing {
namespace {

using ResolutionCore::ConvergenceInput;
using ResolutionCore::RunOptions;
using ResolutionCore::targetsDirectiveKind;
using Result = ResolutionResult<int>;

// The switches a run is made with, drawn per seed.
RunOptions<int> drawOptions(NoteGenerator& generator) {
  // The draws happen in a fixed order, so a seed gives the same switches each time. They also
  // advance the generator, so the note that follows depends on this function having been called
  // first.
  const bool indexed = generator.chance(50);
  return {.completionDeletesTask = generator.chance(25),
          .inlineFormattingDisabled = generator.chance(50),
          .alreadySorted = true,
          .useIndexCaches = indexed,
          .useIndex = indexed,
          .ignoreComments = generator.chance(50)};
}

void expectSameDecisions(const Result& convergence, const Result& full, const char* form) {
  const auto mine = Decisions::of(convergence);
  const auto theirs = Decisions::of(full);
  // The difference is worked out only on a failure, as the streamed text is not evaluated when the
  // check passes.
  EXPECT_TRUE(mine == theirs) << form << ": " << describeDifference(mine, theirs);
}

// Runs `steps` random edits over a random note; after each, every form of convergence run must
// decide exactly what a full run over the edited note decides. Each step's prior is the
// previous step's convergence result, so drift would accumulate and show.
void checkConvergenceAgainstFullRuns(uint32_t seed, NoteMix mix, int steps, int lineCount) {
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  NoteGenerator generator(seed, mix);
  const RunOptions<int> base = drawOptions(generator);
  std::vector<Entry> entries = generator.note(lineCount);
  Result prior = ResolutionCore::resolve(entries, base);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const auto edit = generator.edit(entries);
    const Result full = ResolutionCore::resolve(edit.entries, base);
    const MaintainedState maintained(edit.entries);
    // Ids equal line numbers, so the edited line can be named both as a directive and as a
    // candidate, whichever it was or has become.
    const ConvergenceInput<int> input{.prior = prior,
                                      .changedDirectiveLines = {edit.line},
                                      .changedCandidateIDs = {static_cast<int>(edit.line)}};

    RunOptions<int> converge = base;
    converge.convergence = &input;
    converge.convergenceClosure = closures::fromEditDown(edit.line);
    const Result bare = ResolutionCore::resolve(edit.entries, converge);
    expectSameDecisions(bare, full, "materialized, no structures");

    converge.priorTaskIndex = &maintained.taskIndex;
    converge.priorDirectiveStructures = &maintained.directives;
    const Result structured = ResolutionCore::resolve(edit.entries, converge);
    expectSameDecisions(structured, full, "materialized, structures");

    // The materialized result is carried forward unless an overlay was merged. The result of the
    // run that gave up is compared but never carried.
    Result next = structured;
    if (!maintained.directives.hasConstructs && !edit.typeChanged) {
      converge.overlay = true;
      const Result partial = ResolutionCore::resolve(edit.entries, converge);
      // An overlay result is partial and cannot be merged without its cleared keys. A failure here
      // leaves this helper, so the seed ends while the caller goes on to the next.
      ASSERT_TRUE(partial.convergenceClearedKeys.has_value());
      next = mergeOverlay(prior, partial);
      expectSameDecisions(next, full, "overlay, merged");
    }

    // The options still hold the structures and, if the overlay was tried, the overlay switch. The
    // result is compared without a merge, so a run whose closure gives up has to return a complete
    // result even when an overlay was asked for.
    converge.convergenceClosure = closures::givesUp();
    const Result fallback = ResolutionCore::resolve(edit.entries, converge);
    expectSameDecisions(fallback, full, "closure gave up");
    // No affected lines may be reported, which shows that the run did not go on with a partial
    // set.
    EXPECT_FALSE(fallback.convergenceAffectedLines.has_value());

    entries = edit.entries;
    prior = next;
  }
}

TEST(ConvergenceRun, decidesWhatAFullRunDecidesOnNotesOfTasksAndCompletions) {
  // Lengths run from 8 to 37 lines, as seed % 30 goes from 0 to 29.
  for (uint32_t seed = 1; seed <= 150; ++seed)
    checkConvergenceAgainstFullRuns(seed, {}, 4, 8 + static_cast<int>(seed % 30));
}

TEST(ConvergenceRun, decidesWhatAFullRunDecidesWithRuleRemovalsMovesAndWriteTos) {
  const NoteMix mix{.ruleRemovals = 1, .taskMoves = 1, .taskWriteTos = 1};
  for (uint32_t seed = 1000; seed < 1100; ++seed)
    checkConvergenceAgainstFullRuns(seed, mix, 4, 8 + static_cast<int>(seed % 30));
}

TEST(ConvergenceRun, decidesWhatAFullRunDecidesWithEveryKindOfDirective) {
  const NoteMix mix{.tasks = 8,
                    .completions = 5,
                    .headings = 3,
                    .rules = 1,
                    .ruleRemovals = 1,
                    .taskMoves = 2,
                    .taskWriteTos = 2,
                    .blockTasks = 3,
                    .itemRemovals = 3,
                    .blockRemovals = 1,
                    .headingRemovals = 2};
  for (uint32_t seed = 3000; seed < 3200; ++seed)
    checkConvergenceAgainstFullRuns(seed, mix, 4, 8 + static_cast<int>(seed % 40));
}

// Removals that take back directives of every kind, and removals that take those back again:
// a note that can negate is resolved in full whatever the run is asked to do.
TEST(ConvergenceRun, decidesWhatAFullRunDecidesWithNegationsAndDoubleNegations) {
  const NoteMix mix{.tasks = 10,
                    .completions = 5,
                    .headings = 2,
                    .rules = 0,
                    .ruleRemovals = 0,
                    .taskMoves = 2,
                    .taskWriteTos = 2,
                    .blockTasks = 2,
                    .itemRemovals = 2,
                    .blockRemovals = 1,
                    .headingRemovals = 1,
                    .negations = 5};
  int negatingNotes = 0;
  int doublyNegatingNotes = 0;
  for (uint32_t seed = 5000; seed < 5200; ++seed) {
    // Repeats the start of the check below to look at the same first note. The options must be
    // drawn although they are not used: without those draws the generator would produce another
    // note.
    NoteGenerator probe(seed, mix);
    (void)drawOptions(probe);
    const std::vector<Entry> note = probe.note(8 + static_cast<int>(seed % 40));
    // Resolved with default switches rather than the drawn ones, so the counts do not depend on
    // the options of the seed.
    const Result full = ResolutionCore::resolve(note, {.alreadySorted = true});
    bool negates = false;
    bool negatesANegation = false;
    for (const auto& entry : note) {
      const auto state = full.actionLineStates.find(entry.line);
      if (state == full.actionLineStates.end() || state->second != ActionLineState::negated) {
        continue;
      }
      // A negated line is a double negation when it is itself a removal aimed at a kind of
      // directive.
      negates = true;
      negatesANegation = negatesANegation || (entry.type == ItemType::removal &&
                                              targetsDirectiveKind(entry.completionTarget));
    }
    // Each note counts at most once, however many of its lines are negated.
    negatingNotes += negates ? 1 : 0;
    doublyNegatingNotes += negatesANegation ? 1 : 0;
    checkConvergenceAgainstFullRuns(seed, mix, 4, 8 + static_cast<int>(seed % 40));
  }
  // The notes do negate, and some negate negations.
  EXPECT_GT(negatingNotes, 60) << doublyNegatingNotes;
  // Guards against a mix that stops producing such notes, which would let the comparisons pass
  // without testing negation. Only the first note of each of the 200 seeds is counted, not the
  // edited ones.
  EXPECT_GT(doublyNegatingNotes, 10) << negatingNotes;
}

// Many tasks per directive window, so the index paths serve convergence runs too.
TEST(ConvergenceRun, decidesWhatAFullRunDecidesOverLargeWindows) {
  // With rules at 0, no rule cuts a window short, so a directive low in the 700 lines has most of
  // the tasks within reach.
  const NoteMix mix{.tasks = 60, .completions = 3, .headings = 0, .rules = 0};
  for (uint32_t seed = 2000; seed < 2004; ++seed) {
    checkConvergenceAgainstFullRuns(seed, mix, 3, 700);
  }
}

// Large windows with removals, moves and write-tos, so their index paths serve too.
TEST(ConvergenceRun, decidesWhatAFullRunDecidesOverLargeWindowsWithEveryKindOfDirective) {
  // Moves and write-tos of tasks are constructs, so a note that holds one skips the overlay and is
  // checked through the other forms.
  const NoteMix mix{.tasks = 60,
                    .completions = 2,
                    .headings = 1,
                    .rules = 0,
                    .taskMoves = 1,
                    .taskWriteTos = 1,
                    .itemRemovals = 2,
                    .headingRemovals = 1};
  for (uint32_t seed = 4000; seed < 4003; ++seed) {
    checkConvergenceAgainstFullRuns(seed, mix, 3, 600);
  }
}

}  // namespace
}  // namespace kestrow::resolution::testing
