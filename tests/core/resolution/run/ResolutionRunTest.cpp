/*
 * Checks whole resolution runs on notes of a few lines, mostly by comparing one `resolve` call
 * with another: shuffled against sorted input, or a segment or convergence run against a full run
 * of the same entries. Runs that reuse earlier work get a `prior` result computed first and
 * entries edited after it. A closure callback answers which directive lines are to be resolved
 * again. Two tests falsify the prior on purpose, so the outcome shows whether the run kept it or
 * resolved afresh. The ledger tests call the ledger and its gate directly, without a run.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/run/ResolutionRun.h"
#include "tests/core/resolution/ConvergenceHarness.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;
using namespace resolution::testing;
using Result = ResolutionResult<int>;

// `completionTarget` is set for moves and removals as well as completions: it names the kind of
// item the directive acts on. Left out, it stays empty, which is a different case from naming
// tasks explicitly.
Entry directive(int64_t line, ItemType type, kf::Text content,
                std::optional<ItemType> target = std::nullopt) {
  Entry entry = item(line, type, std::move(content));
  entry.completionTarget = target;
  return entry;
}

TEST(ResolutionRun, aNoteWithoutDirectivesOnlyMarksItsNonContentLinesIgnored) {
  const std::vector<Entry> entries{task(0, u"buy milk"), item(1, ItemType::find, u"milk"),
                                   item(2, ItemType::metadata, u"due: today"),
                                   item(3, ItemType::comment, u"note to self")};
  for (const bool ignoreComments : {false, true}) {
    SCOPED_TRACE(ignoreComments);
    const Result result = resolve(entries, RunOptions<int>{.ignoreComments = ignoreComments});
    std::unordered_map<int, NodeStatus> expected{{1, {.isIgnored = true}},
                                                 {2, {.isIgnored = true}}};
    if (ignoreComments) expected[3] = {.isIgnored = true};
    EXPECT_EQ(result.statuses, expected);
    EXPECT_TRUE(result.actionLineStates.empty());
    EXPECT_TRUE(result.primaryRefs.empty());
    EXPECT_TRUE(result.editEvents.empty());
    // Words the document did not hold yet go back to it.
    EXPECT_EQ(result.wordsToCache.at(0), (std::vector<kf::Text>{u"buy", u"milk"}));
  }
}

TEST(ResolutionRun, sortsEntriesTheCallerDidNotSort) {
  std::vector<Entry> sorted{task(0, u"buy milk"), task(1, u"call bob"),
                            directive(2, ItemType::completion, u"bob"),
                            directive(3, ItemType::completion, u"milk")};
  std::vector<Entry> shuffled{sorted[3], sorted[1], sorted[0], sorted[2]};
  // The first call leaves `alreadySorted` unset, so the run has to order the entries itself. The
  // second promises sorted input, which holds for `sorted`. Whole results are compared, not just
  // verdicts.
  EXPECT_EQ(resolve(shuffled, RunOptions<int>{}),
            resolve(sorted, RunOptions<int>{.alreadySorted = true}));
}

TEST(ResolutionRun, joinsTheFindClauseLinesAndReportsBothPhases) {
  std::vector<RunPhase> phases;
  const Result result =
      resolve(std::vector<Entry>{task(0, u"a")},
              RunOptions<int>{.findClauseAsPayloadLines = {7},
                              .phaseTimer = [&](double milliseconds, RunPhase phase) {
                                EXPECT_GE(milliseconds, 0.0);
                                phases.push_back(phase);
                              }});
  EXPECT_EQ(result.clauseAsPayloadLines, (std::set<int64_t>{7}));
  // Comparing the whole vector pins both the order and the count: setup is reported once, then
  // match once.
  EXPECT_EQ(phases, (std::vector<RunPhase>{RunPhase::setup, RunPhase::match}));
}

// Rules on lines 2 and 6 close a segment around the task on line 3.
std::vector<Entry> segmentedNote(kf::Text middleTask) {
  return {task(0, u"buy milk"),
          directive(1, ItemType::completion, u"milk"),
          item(2, ItemType::horizontalRule, u""),
          task(3, std::move(middleTask)),
          task(4, u"call bobby"),
          directive(5, ItemType::completion, u"bob"),
          item(6, ItemType::horizontalRule, u""),
          task(7, u"fix bike"),
          directive(8, ItemType::completion, u"bike")};
}

TEST(ResolutionRun, segmentRunResolvesOnlyInsideItsSegmentAndSortsTheEvents) {
  const Result prior = resolve(segmentedNote(u"call bob"), RunOptions<int>{.alreadySorted = true});
  EXPECT_EQ(prior.actionLineStates.at(5), ActionLineState::ambiguous);

  const auto edited = segmentedNote(u"pay rent");
  const IncrementalSegment segment{.lowerBarrier = 2, .upperRule = 6};
  const Result result = resolve(
      edited,
      RunOptions<int>{.incrementalSegment = segment, .priorSeed = &prior, .alreadySorted = true});
  EXPECT_EQ(result.actionLineStates.at(5), ActionLineState::matched);
  EXPECT_EQ(result.editEvents, (std::vector<ResolverEditEvent>{{1, 0}, {5, 4}, {8, 7}}));
  EXPECT_EQ(result.output(), resolve(edited, RunOptions<int>{.alreadySorted = true}).output());

  // Outside the segment the seed stands, even where it no longer fits the entries.
  Result stale = prior;
  stale.actionLineStates[8] = ActionLineState::noMatch;
  const Result kept = resolve(
      edited,
      RunOptions<int>{.incrementalSegment = segment, .priorSeed = &stale, .alreadySorted = true});
  EXPECT_EQ(kept.actionLineStates.at(8), ActionLineState::noMatch);
}

TEST(ResolutionRun, convergenceRunWhoseClosureGivesUpIsAFullRunKeepingItsWords) {
  const std::vector<Entry> entries{task(0, u"buy milk"),
                                   directive(1, ItemType::completion, u"milk")};
  const Result prior = resolve(entries, RunOptions<int>{});
  const ConvergenceInput<int> input{.prior = prior, .changedDirectiveLines = {1}};
  // An optional without a value means the closure gave up. That differs from an optional holding
  // an empty set, which says that no line is affected. What the closure wrote into the request
  // before giving up is still kept.
  const Result result =
      resolve(entries, RunOptions<int>{.convergence = &input,
                                       .convergenceClosure = [](ClosureRequest<int>& request) {
                                         request.directiveWordsToCache[1] = {u"milk"};
                                         return std::optional<std::set<int64_t>>();
                                       }});
  Result expected = resolve(entries, RunOptions<int>{});
  expected.directiveWordsToCache[1] = {u"milk"};
  EXPECT_EQ(result, expected);
}

TEST(ResolutionRun, overlayConvergenceHoldsOnlyWhatItResolvedAgain) {
  std::vector<Entry> entries{task(0, u"buy milk"), task(1, u"call bob"),
                             directive(2, ItemType::completion, u"bob"),
                             directive(3, ItemType::completion, u"milk")};
  const Result prior = resolve(entries, RunOptions<int>{});
  entries[0].content = u"buy oat milk";
  // Built after the edit, so the task index and directive structures handed to the run describe
  // the new text rather than the prior's.
  const MaintainedState maintained(entries);
  const ConvergenceInput<int> input{.prior = prior, .changedCandidateIDs = {0}};
  const Result partial = resolve(
      entries, RunOptions<int>{
                   .convergence = &input,
                   .convergenceClosure =
                       [](ClosureRequest<int>&) { return std::optional<std::set<int64_t>>({3}); },
                   .overlay = true,
                   .priorTaskIndex = &maintained.taskIndex,
                   .priorDirectiveStructures = &maintained.directives});
  EXPECT_EQ(partial.convergenceClearedKeys, (std::unordered_set<int>{0}));
  EXPECT_EQ(partial.convergenceAffectedLines, (std::set<int64_t>{3}));
  // The scope holds entry ids: the directive resolved again, 3, and the task it had completed, 0.
  EXPECT_EQ(partial.convergenceApplyScopeIDs, (std::unordered_set<int>{3, 0}));
  // Task 0 counts as open again for line 3, task 1 stays completed by line 2 through the prior.
  EXPECT_EQ(partial.statuses,
            (std::unordered_map<int, NodeStatus>{{0, {.isCompleted = true, .completedByLine = 3}},
                                                 {3, {.isCompleted = true, .isIgnored = true}}}));
  EXPECT_EQ(partial.editEvents, (std::vector<ResolverEditEvent>{{3, 0}}));
  // An overlay is not a full result: task 1's completion is found only in the prior. Laid over
  // that prior, it must give the decisions of a full run.
  EXPECT_EQ(Decisions::of(mergeOverlay(prior, partial)),
            Decisions::of(resolve(entries, RunOptions<int>{})));
}

// A completion that deletes its task, below a move of that task: a convergence run that
// re-resolved the move over the previous statuses would see the task already removed and move
// another one. Everything from the first move, removal or write-to down is resolved again.
TEST(ResolutionRun, convergenceResolvesAgainFromTheFirstMoveRemovalOrWriteToDown) {
  // "buy milk" also fits the start of "buy milkshake", so task 1 is the one the move would fall to
  // if task 0 already looked removed.
  std::vector<Entry> entries{task(0, u"buy milk"),
                             task(1, u"buy milkshake"),
                             item(2, ItemType::heading, u"Later"),
                             directive(3, ItemType::move, u"buy milk", ItemType::task),
                             directive(4, ItemType::completion, u"buy milk"),
                             item(5, ItemType::bullet, u"note")};
  const RunOptions<int> base{.completionDeletesTask = true, .alreadySorted = true};
  const Result prior = resolve(entries, base);
  // The rest of the test depends on the move choosing task 0 over task 1, so it stops here if that
  // does not hold.
  ASSERT_EQ(prior.primaryRefs.at(3), CoreResolution<int>::resolved(0));
  entries[5].content = u"another note";
  const Result full = resolve(entries, base);

  // The caller's structures claim no constructs; the run does not take the overlay form anyway.
  MaintainedState maintained(entries);
  maintained.directives.hasConstructs = false;
  const ConvergenceInput<int> input{.prior = prior, .changedCandidateIDs = {5}};
  RunOptions<int> converge = base;
  converge.convergence = &input;
  // The set is present but empty, so the closure succeeds and asks for nothing. The lines reported
  // as affected further down must therefore come from the run itself.
  converge.convergenceClosure = [](ClosureRequest<int>&) {
    return std::optional<std::set<int64_t>>(std::set<int64_t>{});
  };
  converge.overlay = true;
  converge.priorTaskIndex = &maintained.taskIndex;
  converge.priorDirectiveStructures = &maintained.directives;
  const Result result = resolve(entries, converge);
  // A cleared set marks the overlay form. Its absence shows a complete result, which can be
  // compared with the full run without merging.
  EXPECT_FALSE(result.convergenceClearedKeys.has_value());
  EXPECT_EQ(result.convergenceAffectedLines, (std::set<int64_t>{3, 4}));
  EXPECT_EQ(Decisions::of(result), Decisions::of(full))
      << describeDifference(Decisions::of(result), Decisions::of(full));
}

// The gate looks at the removal's target kind alone: in every row the removal has the same text
// and the same single task above it.
TEST(NegationLedger, isKeptOnlyWhenARemovalNamesADirectiveKind) {
  struct Case {
    const char* name;
    std::optional<ItemType> target;
    bool ledger;
  };
  const Case cases[] = {
      {"tasks by default", std::nullopt, false},  {"headings", ItemType::heading, false},
      {"rules", ItemType::horizontalRule, false}, {"completions", ItemType::completion, true},
      {"removals", ItemType::removal, true},      {"moves", ItemType::move, true},
      {"write-tos", ItemType::writeTo, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(needsNegationLedger(std::vector<Entry>{
                  task(0, u"a"), directive(1, ItemType::removal, u"a", c.target)}),
              c.ledger);
  }
  // A move naming a completion negates nothing.
  EXPECT_FALSE(needsNegationLedger(
      std::vector<Entry>{directive(0, ItemType::move, u"a", ItemType::completion)}));
}

TEST(ConvergenceRun, resolvesANoteThatCanNegateInFull) {
  const std::vector<Entry> entries{
      task(0, u"buy milk"), directive(1, ItemType::completion, u"milk"),
      directive(2, ItemType::removal, u"milk", ItemType::completion), task(3, u"pay rent")};
  const RunOptions<int> base{.alreadySorted = true};
  const Result full = resolve(entries, base);
  ASSERT_EQ(full.actionLineStates.at(1), ActionLineState::negated);
  // The previous result claims the completion fired; the closure says nothing is affected.
  Result stale = full;
  stale.actionLineStates[1] = ActionLineState::matched;
  stale.statuses[0] = {.isCompleted = true, .completedByLine = 1};
  MaintainedState maintained(entries);
  maintained.directives.hasConstructs = false;
  const ConvergenceInput<int> input{.prior = stale, .changedCandidateIDs = {3}};
  RunOptions<int> converge = base;
  converge.convergence = &input;
  converge.convergenceClosure = [](ClosureRequest<int>&) {
    return std::optional<std::set<int64_t>>(std::set<int64_t>{});
  };
  converge.overlay = true;
  converge.priorTaskIndex = &maintained.taskIndex;
  converge.priorDirectiveStructures = &maintained.directives;
  const Result result = resolve(entries, converge);
  EXPECT_FALSE(result.convergenceClearedKeys.has_value());
  // Unlike the run with a move, which still reports affected lines, this one reports none: it
  // falls back to a plain full run.
  EXPECT_FALSE(result.convergenceAffectedLines.has_value());
  EXPECT_EQ(Decisions::of(result), Decisions::of(full))
      << describeDifference(Decisions::of(result), Decisions::of(full));
}

TEST(NegationLedger, keepsOverrideWritesInOrderAndRulesPerRemoval) {
  NegationLedger<int> ledger;
  // The first argument is the item and the second the line of the directive that wrote the
  // override. The `line` inside the value is a different one, that of the heading.
  ledger.recordOverrideWrite(7, 4, {.heading = u"Later", .line = 2});
  ledger.recordOverrideWrite(7, 9, {.heading = u"Done", .line = 8});
  ledger.recordRuleRemoved(12, 3);
  ledger.recordRuleRemoved(12, 10);
  const auto& stack = ledger.overrideStacks.at(7);
  ASSERT_EQ(stack.size(), 2u);
  // Writes are stacked in the order they were recorded, so the latest override is at the back and
  // the one before it stays available beneath.
  EXPECT_EQ(stack.front().line, 4);
  EXPECT_EQ(stack.back().line, 9);
  EXPECT_EQ(stack.back().value, (SectionOverride{.heading = u"Done", .line = 8}));
  // Rules are grouped under the line of the removal that took them, here 12, in recording order. A
  // line that removed nothing has no group.
  EXPECT_EQ(ledger.rulesRemovedBy.at(12), (std::vector<int64_t>{3, 10}));
  EXPECT_FALSE(ledger.rulesRemovedBy.contains(5));

  using Op = NegationLedger<int>::Op;
  ledger.recordNegation(20, {Op{NegationLedger<int>::RuleLine{.line = 3, .present = false}}});
  // A second record for the same line replaces the first instead of adding to it, so the rule
  // operation recorded above is gone and an empty list remains.
  ledger.recordNegation(20, {});
  EXPECT_TRUE(ledger.records.at(20).empty());
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
