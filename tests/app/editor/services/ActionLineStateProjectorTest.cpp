#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/ActionLineStateProjector.h"
#include "app/editor/services/DeliveryScan.h"
#include "app/editor/services/FindLineStateProjector.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/PageCallRecorder.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {
using resolution::ActionLineState;
using State = ActionLineResolution::State;

class ActionLineStateProjectorTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock mainThread;
  std::shared_ptr<testing::PageCallRecorder> page = std::make_shared<testing::PageCallRecorder>();
  ActionLineStateProjector projector{page};
};

TEST_F(ActionLineStateProjectorTest, sendsTheFirstListAlwaysAndLaterOnesOnlyWhenChanged) {
  projector.update({}, {});
  projector.update({}, {});
  ASSERT_EQ(page->actionLines.size(), 1u) << "the first, empty list goes; the same again not";
  EXPECT_TRUE(page->actionLines[0].empty());

  const std::map<int64_t, ActionLineState> states{{9, ActionLineState::negated},
                                                  {4, ActionLineState::matched},
                                                  {6, ActionLineState::ambiguous}};
  projector.update(states, {6});
  ASSERT_EQ(page->actionLines.size(), 2u);
  EXPECT_EQ(page->actionLines[1],
            (std::vector<ActionLineResolution>{
                {.lineNumber = 5, .state = State::matched, .clauseAsPayload = std::nullopt},
                {.lineNumber = 7, .state = State::ambiguous, .clauseAsPayload = true},
                {.lineNumber = 10, .state = State::negated, .clauseAsPayload = std::nullopt}}));
  projector.update(states, {6});
  EXPECT_EQ(page->actionLines.size(), 2u);

  struct Change {
    const char* what;
    std::map<int64_t, ActionLineState> states;
    std::set<int64_t> clause;
  };
  for (const Change& change : std::vector<Change>{{"a state",
                                                   {{9, ActionLineState::negated},
                                                    {4, ActionLineState::noMatch},
                                                    {6, ActionLineState::ambiguous}},
                                                   {6}},
                                                  {"the clause set",
                                                   {{9, ActionLineState::negated},
                                                    {4, ActionLineState::noMatch},
                                                    {6, ActionLineState::ambiguous}},
                                                   {}},
                                                  {"every line shifted down",
                                                   {{10, ActionLineState::negated},
                                                    {5, ActionLineState::noMatch},
                                                    {7, ActionLineState::ambiguous}},
                                                   {}}}) {
    SCOPED_TRACE(change.what);
    const std::size_t before = page->actionLines.size();
    projector.update(change.states, change.clause);
    ASSERT_EQ(page->actionLines.size(), before + 1);
    EXPECT_EQ(page->actionLines.back().size(), 3u) << "the whole list again";
  }
  EXPECT_EQ(projector.updateCount(), 7);
  EXPECT_EQ(projector.dispatchCount(), 5);
  EXPECT_EQ(projector.lastDispatched(), page->actionLines.back());
}

// The marks read straight from the find lines and the resolver's chunked states give what the
// find lines merged into a map of the states give, on lines before, among and after the
// states', and the projector sends the same list for both.
TEST_F(ActionLineStateProjectorTest, marksReadAsTheFindLinesMergedIntoTheStates) {
  struct Case {
    const char* what;
    std::map<int64_t, FindLineState> find;
    std::map<int64_t, ActionLineState> states;
    std::set<int64_t> clause;
  };
  const std::vector<Case> cases{
      {"no find lines", {}, {{3, ActionLineState::negated}, {8, ActionLineState::matched}}, {8}},
      {"only find lines",
       {{2, FindLineState::matched}, {5, FindLineState::neutral}, {7, FindLineState::unmatched}},
       {},
       {7}},
      {"find lines before, on, among and after the states",
       {{0, FindLineState::unmatched},
        {3, FindLineState::matched},
        {4, FindLineState::neutral},
        {6, FindLineState::neutral},
        {8, FindLineState::unmatched},
        {20, FindLineState::matched}},
       {{3, ActionLineState::negated},
        {6, ActionLineState::ambiguous},
        {8, ActionLineState::matched},
        {12, ActionLineState::noMatch}},
       {0, 6, 12, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // More lines than one chunk holds, so that the states span several.
    resolution::LineChunkedMap<ActionLineState> chunked(c.states);
    std::map<int64_t, ActionLineState> states = c.states;
    for (int64_t line = 100; line < 400; line += 2) {
      chunked.insert_or_assign(line, ActionLineState::matched);
      states[line] = ActionLineState::matched;
    }
    const ActionLineMarks marks{
        .findStates = c.find, .states = chunked, .clauseAsPayloadLines = c.clause};
    const std::map<int64_t, ActionLineState> merged =
        FindLineStateProjector::mergeIntoActionLineStates(c.find, states);
    EXPECT_EQ(marks.merged(), merged);
    EXPECT_EQ(ActionLineStateProjector::resolutions(marks),
              ActionLineStateProjector::resolutions(merged, c.clause));

    ActionLineStateProjector fromMarks{page};
    fromMarks.update(marks);
    ActionLineStateProjector fromMap{page};
    fromMap.update(merged, c.clause);
    EXPECT_EQ(fromMarks.lastDispatched(), fromMap.lastDispatched());
    fromMarks.update(marks);
    EXPECT_EQ(fromMarks.dispatchCount(), 1) << "the same marks again send nothing";
  }
}

// The page's records as the page keeps them: moved with its lines by each edit, replaced by a
// list, or on the lines of a run by the run's.
struct PageActionLines {
  std::vector<ActionLineResolution> records;

  void move(const LineMove& edit) {
    for (ActionLineResolution& record : records) {
      const auto line = static_cast<int64_t>(record.lineNumber) - 1;
      // The page maps a record of a replaced line to some line of the edit's: its first here.
      if (line >= edit.from && line < edit.oldEnd) {
        record.lineNumber = static_cast<double>(edit.from + 1);
      } else if (line >= edit.oldEnd) {
        record.lineNumber += static_cast<double>(edit.delta);
      }
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.lineNumber < b.lineNumber; });
  }
  void take(const testing::PageCallRecorder::ActionLineRun& run) {
    std::erase_if(records, [&](const ActionLineResolution& record) {
      return record.lineNumber >= run.fromLine && record.lineNumber <= run.toLine;
    });
    records.insert(records.end(), run.resolutions.begin(), run.resolutions.end());
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.lineNumber < b.lineNumber; });
  }
};

// Edits that move lines, each followed by the states the note has after it: what the page holds
// once it took what was sent reads as the whole list, and a long note is sent only a run.
TEST_F(ActionLineStateProjectorTest, aRunSentAfterLinesMovedLeavesThePageAsTheWholeListWould) {
  using States = std::map<int64_t, ActionLineState>;
  const auto spread = [](int64_t first, int64_t count, ActionLineState state) {
    States states;
    for (int64_t i = 0; i < count; ++i) states.emplace(first + 10 * i, state);
    return states;
  };
  const States start = spread(0, 20, ActionLineState::matched);
  struct Step {
    const char* name;
    LineMove move;
    States after;
    bool sends = true;
  };
  const auto with = [](States states,
                       std::initializer_list<std::pair<int64_t, ActionLineState>> changes,
                       std::initializer_list<int64_t> gone = {}) {
    for (const int64_t line : gone) states.erase(line);
    for (const auto& [line, state] : changes) states.insert_or_assign(line, state);
    return states;
  };
  const auto shifted = [](const States& states, int64_t from, int64_t delta) {
    States moved;
    for (const auto& [line, state] : states)
      moved.emplace(line >= from ? line + delta : line, state);
    return moved;
  };
  std::vector<Step> steps;
  // Return at the end of line 55: the lines from 56 on move down one.
  // The page moved every record as the note did: nothing is sent.
  steps.push_back({"Return above directives",
                   {.from = 55, .oldEnd = 56, .delta = 1},
                   shifted(start, 56, 1),
                   false});
  // Return at the end of directive line 61 (was 60): it stays, the rest move.
  steps.push_back({"Return on a directive line",
                   {.from = 61, .oldEnd = 62, .delta = 1},
                   shifted(steps.back().after, 62, 1)});
  // Three lines pasted after line 101, one of them a directive.
  steps.push_back({"a paste holding a directive",
                   {.from = 101, .oldEnd = 102, .delta = 3},
                   with(shifted(steps.back().after, 102, 3), {{102, ActionLineState::noMatch}})});
  // The directive line 102 and the two after it deleted.
  steps.push_back({"directive lines deleted",
                   {.from = 101, .oldEnd = 105, .delta = -3},
                   shifted(with(steps.back().after, {}, {102}), 105, -3)});
  // The resolve changed a state far below the edit.
  steps.push_back({"a state changed far below", LineMove{},
                   with(steps.back().after, {{190, ActionLineState::ambiguous}})});
  // Typing in place turns a line into a directive: no line moves.
  steps.push_back(
      {"typed in place", LineMove{}, with(steps.back().after, {{3, ActionLineState::negated}})});
  steps.push_back({"nothing changed", LineMove{}, steps.back().after, false});
  // Return at the end of the last directive line, the note's last: no line lay below.
  const int64_t last = steps.back().after.rbegin()->first;
  steps.push_back({"Return on the last line",
                   {.from = last, .oldEnd = std::numeric_limits<int64_t>::max(), .delta = 1},
                   steps.back().after});

  const std::map<int64_t, FindLineState> none;
  const std::set<int64_t> noClauses;
  PageActionLines held;
  const auto deliver = [&](const States& states, std::optional<LineMove> move) {
    const resolution::LineChunkedMap<ActionLineState> chunked(states);
    projector.update(ActionLineMarks{
        .findStates = none, .states = chunked, .clauseAsPayloadLines = noClauses, .moved = move});
  };
  deliver(start, std::nullopt);
  ASSERT_EQ(page->actionLines.size(), 1u);
  held.records = page->actionLines.back();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t lists = page->actionLines.size();
    const std::size_t runs = page->actionLineRuns.size();
    held.move(step.move);
    deliver(step.after, step.move);
    EXPECT_EQ(page->actionLines.size(), lists) << "only a run was sent";
    for (std::size_t i = runs; i < page->actionLineRuns.size(); ++i)
      held.take(page->actionLineRuns[i]);
    EXPECT_EQ(held.records, ActionLineStateProjector::resolutions(step.after, noClauses));
    if (!step.sends) {
      EXPECT_EQ(page->actionLineRuns.size(), runs) << "the page already holds the records";
    } else {
      ASSERT_GT(page->actionLineRuns.size(), runs);
      EXPECT_LT(page->actionLineRuns.back().resolutions.size(), 4u) << "a run, not the list";
    }
  }
  // Where the move is not known, the whole list goes.
  deliver(start, std::nullopt);
  EXPECT_EQ(page->actionLines.back(), ActionLineStateProjector::resolutions(start, noClauses));
}

}  // namespace
}  // namespace kestrow::editor
