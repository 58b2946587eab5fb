#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/PendingInputFlush.h"
#include "platform/base/MainLoop.h"

namespace kestrow::shell {
namespace {

TEST(PendingInputFlush, endsOnceEveryFlusherHasAnsweredOnce) {
  PendingInputFlush flush;
  std::vector<std::function<void()>> answers;
  const int64_t first = flush.add([&](std::function<void()> done) { answers.push_back(done); });
  flush.add([&](std::function<void()> done) { answers.push_back(done); });
  // One that answers at once.
  flush.add([](std::function<void()> done) { done(); });
  int finished = 0;
  flush.flushAll([&] { ++finished; });
  ASSERT_EQ(answers.size(), 2u);
  // Removing a flusher while it is asked leaves its answer due.
  flush.remove(first);
  answers[0]();
  answers[0]();  // a second answer from one flusher counts once
  EXPECT_EQ(finished, 0);
  answers[1]();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(flush.size(), 2u);
}

TEST(PendingInputFlush, withNothingToAskItEndsOnTheNextTurn) {
  PendingInputFlush flush;
  bool finished = false;
  flush.flushAll([&] { finished = true; });
  EXPECT_FALSE(finished);
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return finished; }, 5.0));
}

}  // namespace
}  // namespace kestrow::shell
