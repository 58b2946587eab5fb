/*
 * Exercises handlers that watch a property and report its changes through a group they share. A
 * change marks the group as pending, and the handlers run on a later turn of the main loop, so
 * each test sets values first, turns the loop until nothing is pending, and then looks at what was
 * recorded. The cases cover several changes merged into one call, changes that cancel out, the
 * order of the handlers, and handlers or groups destroyed with a change still waiting.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/ChangeHandler.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Observable.h"

namespace kestrow::window {
namespace {

// Turns the main loop until the group has run what it was asked to run.
void runLaterTurn(ChangeHandlerGroup& group) {
  // A timeout fails the test but returns from this helper alone, so the calling test still goes on
  // to its own expectations.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !group.hasPending(); }, 5.0));
}

TEST(ChangeHandler, runsOnceOnALaterTurnWithTheHandledAndTheCurrentValue) {
  ChangeHandlerGroup group;
  kf::Property<int> value{1};
  std::vector<std::pair<int, int>> calls;
  ChangeHandler<int> handler(
      group, value.changed(), [&] { return value.get(); },
      [&](int oldValue, int newValue) { calls.emplace_back(oldValue, newValue); });
  value.set(2);
  // Both sets come before the loop turns, so 1 to 2 to 3 is reported as one call with (1, 3); the
  // 2 is never seen.
  value.set(3);
  EXPECT_TRUE(calls.empty()) << "nothing runs in the middle of the update";
  runLaterTurn(group);
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}}));

  // The next change is reported against the value handled last.
  value.set(4);
  runLaterTurn(group);
  EXPECT_EQ(calls.back(), (std::pair<int, int>{3, 4}));
}

TEST(ChangeHandler, aChangeUndoneBeforeTheTurnAndTheInitialValueRunNothing) {
  ChangeHandlerGroup group;
  kf::Property<int> value{7};
  int calls = 0;
  ChangeHandler<int> handler(
      group, value.changed(), [&] { return value.get(); }, [&](int, int) { ++calls; });
  runLaterTurn(group);
  EXPECT_EQ(calls, 0) << "the initial value is no change";
  value.set(8);
  // At the turn the value equals the one handled last, 7, so there is nothing to report.
  value.set(7);
  runLaterTurn(group);
  EXPECT_EQ(calls, 0);
}

TEST(ChangeHandler, handlersRunInTheOrderTheyWereAddedWhateverOrderTheChangesCameIn) {
  ChangeHandlerGroup group;
  kf::Property<int> first;
  kf::Property<int> second;
  kf::Property<int> third;
  std::vector<std::string> order;
  ChangeHandler<int> a(
      group, first.changed(), [&] { return first.get(); },
      [&](int, int) { order.push_back("first"); });
  // A handler that changes a value watched further down: that one runs in the same pass.
  ChangeHandler<int> b(
      group, second.changed(), [&] { return second.get(); },
      [&](int, int) {
        order.push_back("second");
        third.set(third.get() + 1);
      });
  ChangeHandler<int> c(
      group, third.changed(), [&] { return third.get(); },
      [&](int, int) { order.push_back("third"); });
  // The changes come in as second, then first, the reverse of the order in which the handlers were
  // added.
  second.set(1);
  first.set(1);
  runLaterTurn(group);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(ChangeHandler, aDestroyedHandlerOrGroupRunsNothing) {
  kf::Property<int> value;
  int calls = 0;
  {
    ChangeHandlerGroup group;
    ChangeHandler<int> handler(
        group, value.changed(), [&] { return value.get(); }, [&](int, int) { ++calls; });
    // The change is still pending when the block ends, and the handler is destroyed before its
    // group, in reverse order of declaration.
    value.set(1);
  }
  // The turn the group asked for comes after the group is gone.
  (void)kf::turnMainLoopUntil([] { return false; }, 0.05);
  EXPECT_EQ(calls, 0);

  ChangeHandlerGroup group;
  auto handler = std::make_unique<ChangeHandler<int>>(
      group, value.changed(), [&] { return value.get(); }, [&](int, int) { ++calls; });
  value.set(2);
  // This time the group outlives its handler. The pending state must still clear, or the wait
  // below would time out, and a later set must not mark the group again.
  handler.reset();
  runLaterTurn(group);
  value.set(3);
  EXPECT_FALSE(group.hasPending());
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kestrow::window
