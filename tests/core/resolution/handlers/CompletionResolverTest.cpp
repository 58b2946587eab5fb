/*
 * Runs small hand-written notes through `resolve` and checks what each completion directive
 * decides and which marks it leaves. A result is read from several sides at once: the state and
 * reference under the directive's line, the statuses of tasks and directive, and the edit events.
 * In these notes a task is named by the line it stands on, so one number serves as line, id and
 * expected target. The early tests pin single rules on a handful of lines; the last one repeats
 * the rules on long notes, once without an index and then through three index setups that must
 * agree with it.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/run/ResolutionRun.h"
#include "core/search/FuzzyCandidateIndex.h"
#include "tests/core/resolution/ResolutionFixture.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;
using namespace resolution::testing;
using Result = ResolutionResult<int>;
using Ref = CoreResolution<int>;

// The clause is passed on even when it is nullopt, which leaves the directive bound by the nearest
// rule above it.
Entry completion(int64_t line, kf::Text content, std::optional<kf::Text> clause = std::nullopt) {
  Entry entry = item(line, ItemType::completion, std::move(content));
  entry.setScopeLocation(std::move(clause));
  return entry;
}

Entry unlabelledRule(int64_t line) { return item(line, ItemType::horizontalRule, u""); }

Result run(const std::vector<Entry>& entries, RunOptions<int> options = {}) {
  return resolve(entries, options);
}

// The status expected on a task, naming the directive line that completed it. The two constants
// below are for the directive's own line: it is ignored in either case, and also completed once it
// has matched, but with no completing line of its own.
NodeStatus completedBy(int64_t line) { return {.isCompleted = true, .completedByLine = line}; }
const NodeStatus firedDirective{.isCompleted = true, .isIgnored = true};
const NodeStatus idleDirective{.isIgnored = true};

// The two contents end in different states but share everything else checked here: a false
// completion result, an orphan reference and no status entry for the task, although an open task
// stands right above.
TEST(ResolveCompletion, directiveWithoutWordsIsAmbiguousOrNoMatchAndTouchesNoTask) {
  struct Case {
    const char* name;
    kf::Text content;
    ActionLineState state;
  };
  const Case cases[] = {
      {"empty content", u"", ActionLineState::ambiguous},
      {"spaces only", u"   ", ActionLineState::noMatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = run({task(0, u"buy milk"), completion(1, c.content)});
    EXPECT_EQ(result.actionLineStates.at(1), c.state);
    EXPECT_FALSE(result.completionResults.at(1));
    EXPECT_EQ(result.primaryRefs.at(1), Ref::orphan());
    EXPECT_FALSE(result.statuses.contains(0));
    // Only the ignored mark of the directive line itself.
    EXPECT_EQ(result.statuses.at(1), idleDirective);
    EXPECT_TRUE(result.editEvents.empty());
  }
}

// In the first note "buy milk" is the start of both tasks and the full text of neither, so both
// ids are reported. In the second, task 0 still begins with those words, but task 1 consists of
// exactly them once case is folded, and that settles it.
TEST(ResolveCompletion, severalPrefixHitsAreAmbiguousUnlessExactlyOneHasTheWords) {
  const Result ambiguous =
      run({task(0, u"buy milk today"), task(1, u"buy milkshake"), completion(2, u"buy milk")});
  EXPECT_EQ(ambiguous.actionLineStates.at(2), ActionLineState::ambiguous);
  EXPECT_EQ(ambiguous.primaryRefs.at(2), Ref::ambiguous({0, 1}));
  EXPECT_FALSE(ambiguous.statuses.contains(0));
  EXPECT_FALSE(ambiguous.statuses.contains(1));
  EXPECT_EQ(ambiguous.statuses.at(2), idleDirective);
  EXPECT_TRUE(ambiguous.editEvents.empty());

  const Result exact =
      run({task(0, u"buy milk today"), task(1, u"Buy Milk"), completion(2, u"buy milk")});
  EXPECT_EQ(exact.actionLineStates.at(2), ActionLineState::matched);
  EXPECT_TRUE(exact.completionResults.at(2));
  EXPECT_EQ(exact.primaryRefs.at(2), Ref::resolved(1));
  EXPECT_EQ(exact.statuses.at(1), completedBy(2));
  EXPECT_FALSE(exact.statuses.contains(0));
  EXPECT_EQ(exact.statuses.at(2), firedDirective);
  EXPECT_EQ(exact.editEvents, (std::vector<ResolverEditEvent>{{2, 1}}));
}

TEST(ResolveCompletion, deletingCompletionRemovesTheTaskWithoutAnEditEvent) {
  const Result result =
      run({task(0, u"buy milk"), completion(1, u"milk")}, {.completionDeletesTask = true});
  // With deletion on, the task is marked removed and not completed, while the directive still
  // counts as matched and fired.
  EXPECT_EQ(result.statuses.at(0), (NodeStatus{.isRemoved = true, .removedByLine = 1}));
  EXPECT_TRUE(result.editEvents.empty());
  EXPECT_EQ(result.actionLineStates.at(1), ActionLineState::matched);
  EXPECT_EQ(result.statuses.at(1), firedDirective);
  EXPECT_EQ(result.primaryRefs.at(1), Ref::resolved(0));
}

TEST(ResolveCompletion, looksOnlyAboveItselfAndBelowTheNearestRule) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    ActionLineState state;
    // Defaults to the last entry's line, so `entries` must be declared first and must not be
    // empty. The first case passes 0 itself because there the directive stands above the task.
    int64_t directive = entries.back().line;
  };
  // In the third case the two tasks have the same text, so a search that went past the rule would
  // find two equal hits. The single match shows that the upper one was left out.
  const Case cases[] = {
      {"task below", {completion(0, u"milk"), task(1, u"buy milk")}, ActionLineState::noMatch, 0},
      {"task above the rule",
       {task(0, u"buy milk"), unlabelledRule(1), completion(2, u"milk")},
       ActionLineState::noMatch},
      {"task between rule and directive",
       {task(0, u"buy milk"), unlabelledRule(1), task(2, u"buy milk"), completion(3, u"milk")},
       ActionLineState::matched},
      {"task already taken by the directive above",
       {unlabelledRule(0), task(1, u"milk"), completion(2, u"milk"), completion(3, u"milk")},
       ActionLineState::noMatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = run(c.entries);
    EXPECT_EQ(result.actionLineStates.at(c.directive), c.state);
  }
}

// Both tasks contain "water", so the lower directive would have two hits if the upper one had not
// been settled first.
TEST(ResolveCompletion, upperDirectiveTakesTheTaskAndTheLowerOneSeesItDone) {
  const Result result = run({task(0, u"water plants"), task(1, u"water lawn"),
                             completion(2, u"water plants"), completion(3, u"water")});
  EXPECT_EQ(result.primaryRefs.at(2), Ref::resolved(0));
  // Task 0 is no longer open: the lower directive's only candidate is task 1.
  EXPECT_EQ(result.primaryRefs.at(3), Ref::resolved(1));
  EXPECT_EQ(result.statuses.at(0), completedBy(2));
  EXPECT_EQ(result.statuses.at(1), completedBy(3));
}

TEST(ResolveCompletion, clauseIsReadAsTaskTextBeforeAsLocation) {
  // Task 2 has exactly the directive's words and also stands under Home, yet task 1 wins because
  // its text contains the clause too.
  const std::vector<Entry> literal{heading(0, u"Home"), task(1, u"call bob @ home"),
                                   task(2, u"call bob"), completion(3, u"call bob", u"Home")};
  const Result first = run(literal);
  EXPECT_EQ(first.primaryRefs.at(3), Ref::resolved(1));
  EXPECT_TRUE(first.clauseAsPayloadLines.contains(3));

  // Without such a task the clause names the section: the rule no longer limits the search.
  const std::vector<Entry> located{heading(0, u"Home"),
                                   task(1, u"call bob"),
                                   heading(2, u"Work"),
                                   task(3, u"call bob"),
                                   unlabelledRule(4),
                                   completion(5, u"call bob", u"home")};
  const Result second = run(located);
  EXPECT_EQ(second.primaryRefs.at(5), Ref::resolved(1));
  EXPECT_FALSE(second.clauseAsPayloadLines.contains(5));
}

// "packing" is found in the members' shared label, not in their own texts. The reference and the
// single edit event name the first member, 0, while all three are completed. Task 3 holds the word
// as well but is outside the block and stays open.
TEST(ResolveCompletion, blockDirectiveCompletesEveryMemberWithOneEditEvent) {
  Entry directive = completion(4, u"packing");
  directive.directiveScope = markup::DirectiveScope::block;
  const Result result =
      run({blockTask(0, u"socks", u"Packing list", u"g1"),
           blockTask(1, u"shirts", u"Packing list", u"g1"),
           blockTask(2, u"passport", u"Packing list", u"g1"), task(3, u"packing tape"), directive});
  EXPECT_EQ(result.actionLineStates.at(4), ActionLineState::matched);
  EXPECT_EQ(result.primaryRefs.at(4), Ref::resolved(0));
  for (const int id : {0, 1, 2}) EXPECT_EQ(result.statuses.at(id), completedBy(4));
  EXPECT_FALSE(result.statuses.contains(3));
  EXPECT_EQ(result.editEvents, (std::vector<ResolverEditEvent>{{4, 0}}));
}

// A note of `count` tasks "item k" below a rule, then the given directives.
std::vector<Entry> manyTasks(int count, const std::vector<kf::Text>& directives) {
  std::vector<Entry> entries{task(0, u"item above the rule"), unlabelledRule(1)};
  for (int k = 0; k < count; ++k) {
    entries.push_back(task(2 + k, u"item " + kf::toUtf16(std::to_string(k))));
  }
  int64_t line = 2 + count;
  for (const auto& text : directives) entries.push_back(completion(line++, text));
  return entries;
}

// The task index a resolver keeps between runs, over the note's task candidates.
TaskIndex<int> taskIndexOf(const std::vector<Entry>& entries) {
  // Holds every task of the note, including the one above the rule and those a directive will
  // complete, so leaving these out is up to the run. Display words stay unset, as these tasks have
  // none.
  std::vector<TaskIndex<int>::Candidate> items;
  for (const auto& entry : entries) {
    if (entry.type != ItemType::task) continue;
    items.push_back({.id = entry.id,
                     .line = entry.line,
                     .words = markup::Tokenizer::foldedWords(entry.content)});
  }
  return TaskIndex<int>(std::move(items));
}

TEST(ResolveCompletion, largeWindowsGiveTheSameVerdictsThroughTheIndexes) {
  for (const int count : {256, 257, 600}) {
    SCOPED_TRACE(count);
    const auto entries =
        manyTasks(count, {u"item 17", u"item 2", u"ite", u"item 9999", u"item above"});
    const Result linear = run(entries, {.useIndex = false});
    const Result cached = run(entries, {.useIndexCaches = true, .useIndex = true});
    // A named local, because the options keep only its address and two runs use it.
    const TaskIndex<int> index = taskIndexOf(entries);
    const Result prior = run(entries, {.priorTaskIndex = &index, .useIndex = true});
    const Result both =
        run(entries, {.priorTaskIndex = &index, .useIndexCaches = true, .useIndex = true});
    for (const Result* other : {&cached, &prior, &both}) {
      EXPECT_EQ(other->output(), linear.output());
    }
    // The checks below pin the linear run itself, since agreement alone would also hold if every
    // route were wrong in the same way. "item 17" and "item 2" win over longer numbers such as
    // "item 170" and "item 20" by having the exact words.
    const int64_t first = 2 + count;
    EXPECT_EQ(linear.actionLineStates.at(first), ActionLineState::matched);      // exact words
    EXPECT_EQ(linear.actionLineStates.at(first + 1), ActionLineState::matched);  // exact words
    EXPECT_EQ(linear.actionLineStates.at(first + 2), ActionLineState::ambiguous);
    EXPECT_EQ(linear.actionLineStates.at(first + 3), ActionLineState::noMatch);
    EXPECT_EQ(linear.actionLineStates.at(first + 4), ActionLineState::noMatch);  // above rule
    // Ambiguous targets may come in another order through an index, never as another set.
    auto sortedTargets = [&](const Result& r) {
      auto targets = std::get<Ref::Ambiguous>(r.primaryRefs.at(first + 2).value).targets;
      std::sort(targets.begin(), targets.end());
      return targets;
    };
    EXPECT_EQ(sortedTargets(cached), sortedTargets(linear));
    EXPECT_EQ(sortedTargets(prior), sortedTargets(linear));
    // The first two directives have each taken a task and the one above the rule is out of reach,
    // so "ite" meets the rest: 254 of 256.
    EXPECT_EQ(sortedTargets(linear).size(), static_cast<size_t>(count - 2));
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
