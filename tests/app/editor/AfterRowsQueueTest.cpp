/*
 * Checks a queue that defers steps to a posted job, covering their order, early runs, calls from
 * within a step and the end of the queue itself. Posting is replaced by a holder that keeps each
 * job until the test releases it, so no event loop is needed and the number of posted jobs can be
 * counted.
 */
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/AfterRowsQueue.h"

namespace kestrow::editor {
namespace {

// Holds the posted runs until the test lets them go.
struct PostedRuns {
  std::vector<std::function<void()>> jobs;

  // The returned function captures this, so the holder must stay in place and outlive its use by
  // the queue.
  AfterRowsQueue::Post post() {
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
  void runAll() {
    // Taken out first because a job may post another while running, which would otherwise grow the
    // vector being looped over. Such a job waits for the next call.
    std::vector<std::function<void()>> taken = std::move(jobs);
    jobs.clear();
    for (auto& job : taken) job();
  }
};

TEST(AfterRowsQueue, stepsRunOncePostedInTheOrderTheyWereQueued) {
  PostedRuns posted;
  AfterRowsQueue queue(posted.post());
  std::vector<std::string> ran;
  queue.push([&] { ran.push_back("first"); });
  queue.push([&] { ran.push_back("second"); });
  EXPECT_TRUE(ran.empty()) << "nothing runs on the turn that queued it";
  EXPECT_EQ(posted.jobs.size(), 1U) << "one run for the steps waiting";
  posted.runAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(queue.isEmpty());
}

TEST(AfterRowsQueue, runAllDoesTheWaitingStepsAtOnceAndThePostedRunFindsNone) {
  PostedRuns posted;
  AfterRowsQueue queue(posted.post());
  std::vector<int> ran;
  queue.push([&] { ran.push_back(1); });
  queue.runAll();
  EXPECT_EQ(ran, (std::vector<int>{1}));
  // A step queued while the first run is still on its way goes with that run.
  queue.push([&] { ran.push_back(2); });
  // Still the job posted for step 1: running early did not withdraw it, so step 2 needs no new
  // one.
  EXPECT_EQ(posted.jobs.size(), 1U);
  posted.runAll();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // And the next one posts again.
  queue.push([&] { ran.push_back(3); });
  EXPECT_EQ(posted.jobs.size(), 1U);
  posted.runAll();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(AfterRowsQueue, aStepQueuedOrRunAllCalledFromAStepKeepsTheOrder) {
  PostedRuns posted;
  AfterRowsQueue queue(posted.post());
  std::vector<std::string> ran;
  queue.push([&] {
    ran.push_back("a begins");
    // "b" is already waiting, so this step lands behind it.
    queue.push([&] { ran.push_back("queued by a"); });
    // Returns at once: "b" must not run inside "a".
    queue.runAll();
    ran.push_back("a ends");
  });
  queue.push([&] { ran.push_back("b"); });
  queue.runAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"a begins", "a ends", "b", "queued by a"}));
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(posted.jobs.size(), 1U) << "no second run was posted while one ran";
}

TEST(AfterRowsQueue, aQueueGoneDropsItsStepsAndItsPostedRunDoesNothing) {
  PostedRuns posted;
  int ran = 0;
  {
    AfterRowsQueue queue(posted.post());
    queue.push([&] { ++ran; });
  }
  // The job outlives the queue and has to notice that it is gone.
  posted.runAll();
  EXPECT_EQ(ran, 0);
}

TEST(AfterRowsQueue, aStepThatEndsTheQueueStopsTheRun) {
  PostedRuns posted;
  auto queue = std::make_unique<AfterRowsQueue>(posted.post());
  int later = 0;
  // Destroys the queue while its own runAll() is still on the stack, so after each step that loop
  // must find out whether the queue exists before touching it again.
  queue->push([&] { queue.reset(); });
  queue->push([&] { ++later; });
  queue->runAll();
  EXPECT_EQ(queue, nullptr);
  EXPECT_EQ(later, 0);
}

}  // namespace
}  // namespace kestrow::editor
