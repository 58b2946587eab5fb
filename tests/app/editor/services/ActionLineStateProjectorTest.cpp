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

}  // namespace
}  // namespace kestrow::editor
