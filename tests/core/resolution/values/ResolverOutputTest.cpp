/*
 * Checks the values a resolver pass gathers and hands on, from single line states up to the whole
 * result. The `ResolutionCore` functions write into a result or its statuses, and the tests read
 * the maps back to see that related fields agree. A filled result is then turned into a
 * `ResolverOutput` and compared with it field by field. The remaining tests fix what equality
 * means for the smaller values, including the order of lists and the difference between unset and
 * empty.
 */
#include <optional>

#include <gtest/gtest.h>

#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/values/CoreResolution.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/resolution/values/ResolverOutput.h"

namespace kestrow::resolution {
namespace {

using Result = ResolutionResult<int>;

// Names are matched exactly, with no case folding or trimming, so a capital letter or a trailing
// space gives no state. Each accepted name must also come back unchanged from `rawValue`.
TEST(ActionLineState, readsExactlyTheFourCaseNames) {
  struct Case {
    kf::TextView raw;
    std::optional<ActionLineState> state;
  };
  const Case cases[] = {
      {u"matched", ActionLineState::matched},
      {u"noMatch", ActionLineState::noMatch},
      {u"ambiguous", ActionLineState::ambiguous},
      {u"negated", ActionLineState::negated},
      {u"Matched", std::nullopt},
      {u"nomatch", std::nullopt},
      {u"", std::nullopt},
      {u"matched ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.raw));
    EXPECT_EQ(actionLineStateFromRawValue(c.raw), c.state);
    if (c.state) {
      EXPECT_EQ(rawValue(*c.state), c.raw);
    }
  }
}

// Within one pass the completion lines arrive in one order and the removal lines in the other, so
// both fields meet a smaller line after a larger one and the reverse. With 12 and 7, each must end
// at 7.
TEST(ResolutionCore, stampsKeepTheSmallestDirectiveLineWhateverTheOrder) {
  for (const auto& order : {std::pair<int64_t, int64_t>{12, 7}, {7, 12}}) {
    SCOPED_TRACE(order.first);
    Result::Statuses statuses;
    ResolutionCore::stampCompleted<int>(1, order.first, statuses);
    ResolutionCore::stampCompleted<int>(1, order.second, statuses);
    ResolutionCore::stampRemoved<int>(1, order.second, statuses);
    ResolutionCore::stampRemoved<int>(1, order.first, statuses);
    EXPECT_EQ(
        statuses.at(1),
        (NodeStatus{
            .isCompleted = true, .isRemoved = true, .removedByLine = 7, .completedByLine = 7}));
  }
}

TEST(ResolutionCore, stampKeepsTheOtherFieldsOfAnExistingStatus) {
  Result::Statuses statuses{{4, NodeStatus{.isIgnored = true, .removedByLine = 2}}};
  ResolutionCore::stampCompleted<int>(4, 9, statuses);
  EXPECT_EQ(statuses.at(4),
            (NodeStatus{
                .isCompleted = true, .isIgnored = true, .removedByLine = 2, .completedByLine = 9}));
}

TEST(ResolutionCore, recordActionLineStateKeepsTheResultAndClauseSetInStep) {
  Result result;
  ResolutionCore::recordActionLineState(ActionLineState::matched, 5, true, result);
  EXPECT_EQ(result.actionLineStates.at(5), ActionLineState::matched);
  EXPECT_TRUE(result.completionResults.at(5));
  EXPECT_TRUE(result.clauseAsPayloadLines.contains(5));

  // A later verdict for the same line without the flag takes the line out of the clause set.
  ResolutionCore::recordActionLineState(ActionLineState::negated, 5, false, result);
  // The negated verdict replaces the matched one, and the completion entry stays in the map as
  // false: `at` would throw if it had been erased.
  EXPECT_EQ(result.actionLineStates.at(5), ActionLineState::negated);
  EXPECT_FALSE(result.completionResults.at(5));
  EXPECT_FALSE(result.clauseAsPayloadLines.contains(5));
}

TEST(ResolverOutput, comparesEveryFieldAndTheOrderOfEditEvents) {
  ResolverOutput<int> a;
  a.editEvents = {{.triggerLine = 3, .primaryLine = 1}, {.triggerLine = 5, .primaryLine = 2}};
  ResolverOutput<int> b = a;
  EXPECT_EQ(a, b);
  // The same two events in another order make a different output.
  std::swap(b.editEvents[0], b.editEvents[1]);
  EXPECT_NE(a, b);

  ResolverOutput<int> c = a;
  // Even an override with all its defaults counts, because the key itself is new.
  c.sectionOverrides[1] = SectionOverride{};
  EXPECT_NE(a, c);
}

TEST(SectionOverride, comparesHeadingAndLine) {
  EXPECT_EQ(SectionOverride{}, SectionOverride{});
  EXPECT_NE((SectionOverride{.heading = u"Inbox"}),
            (SectionOverride{.heading = u"Inbox", .line = 3}));
  // An unset heading and an empty one are different values, though both would read as no text.
  EXPECT_NE((SectionOverride{.line = 3}), (SectionOverride{.heading = u"", .line = 3}));
}

TEST(ResolutionResult, startsEmptyAndPublishesItsFirstEightFields) {
  const Result empty;
  EXPECT_TRUE(empty.statuses.empty() && empty.primaryRefs.empty() && empty.editEvents.empty());
  EXPECT_FALSE(empty.convergenceAffectedLines || empty.convergenceApplyScopeIDs ||
               empty.convergenceClearedKeys);

  Result result;
  ResolutionCore::stampCompleted<int>(2, 6, result.statuses);
  // One call fills three of the compared fields: the state, the completion result and the clause
  // set.
  ResolutionCore::recordActionLineState(ActionLineState::matched, 6, true, result);
  result.sectionOverrides[2] = {.heading = u"Done", .line = 9};
  result.moveMatches[7] = {
      .kind = ResolverMoveMatch::Kind::blockMove, .matchedLine = 3, .matchedContent = u"recipes"};
  result.writeToResolutions[8] = {.matched = true, .resolvedType = markup::ItemType::task};
  result.editEvents.push_back({.triggerLine = 6, .primaryLine = 2});
  result.primaryRefs[6] = CoreResolution<int>::resolved(2);
  // Engages the optional with an empty value, so that the reset further down changes the result
  // from set but empty to unset.
  result.convergenceClearedKeys.emplace();

  // The eight comparisons below cover what the output carries; `primaryRefs` and the convergence
  // fields stay with the result.
  const ResolverOutput<int> output = result.output();
  EXPECT_EQ(output.statuses, result.statuses);
  EXPECT_EQ(output.actionLineStates, result.actionLineStates);
  EXPECT_EQ(output.clauseAsPayloadLines, result.clauseAsPayloadLines);
  EXPECT_EQ(output.sectionOverrides, result.sectionOverrides);
  EXPECT_EQ(output.moveMatches, result.moveMatches);
  EXPECT_EQ(output.completionResults, result.completionResults);
  EXPECT_EQ(output.editEvents, result.editEvents);
  EXPECT_EQ(output.writeToResolutions, result.writeToResolutions);

  // The bookkeeping fields take part in the result's equality, not in the output's.
  Result other = result;
  other.convergenceClearedKeys.reset();
  EXPECT_NE(other, result);
  EXPECT_EQ(other.output(), output);
}

TEST(CoreResolution, comparesCaseAndPayloadInOrder) {
  using R = CoreResolution<int>;
  EXPECT_EQ(R::resolved(3), R::resolved(3));
  EXPECT_NE(R::resolved(3), R::resolved(4));
  EXPECT_EQ(R::ambiguous({1, 2}), R::ambiguous({1, 2}));
  EXPECT_NE(R::ambiguous({1, 2}), R::ambiguous({2, 1}));
  // Ambiguity without candidates is still its own case and does not collapse into an orphan.
  EXPECT_NE(R::ambiguous({}), R::orphan());
  EXPECT_EQ(R::orphan(), R{});
  EXPECT_EQ(R::resolved(3).resolvedTarget(), 3);
  // A single candidate does not make an ambiguous reference resolved: only the resolved case
  // yields a target.
  EXPECT_EQ(R::ambiguous({3}).resolvedTarget(), std::nullopt);
}

}  // namespace
}  // namespace kestrow::resolution
