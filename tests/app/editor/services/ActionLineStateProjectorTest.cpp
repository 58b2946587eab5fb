#include <algorithm>
#include <map>
#include <memory>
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

}  // namespace
}  // namespace kestrow::editor
