/*
 * Checks the ways work moves between threads: a pool with two priorities, a queue that runs its
 * jobs one by one, a shared cancel flag, and posts that come back to the main thread through the
 * GLib main loop. The tests avoid sleeping: gates and latches hold a thread until the queues are
 * in the wanted state, destructors or futures wait for the work to end, and the main context is
 * turned by hand.
 */
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/Exec.h"
#include "platform/base/Log.h"

namespace {

// Turns the default main context until `done` holds or a generous number of turns passed.
template <class Predicate>
void iterateUntil(Predicate done) {
  // With FALSE an iteration returns at once when nothing is ready. The limit makes a lost post end
  // in a failed check instead of a hang.
  for (int turn = 0; turn < 100000 && !done(); ++turn) g_main_context_iteration(nullptr, FALSE);
}

TEST(Executor, runsUserInitiatedWorkBeforeUtilityWork) {
  std::vector<std::string> order;
  std::mutex mutex;
  const auto record = [&](std::string name) {
    return [&, name] {
      std::lock_guard lock(mutex);
      order.push_back(name);
    };
  };
  // Declared outside the block, like the list and the mutex, so that it outlives the jobs that the
  // executor's destructor waits for.
  std::promise<void> release;
  {
    kf::Executor executor(1);
    // The only worker must be inside the blocking job before more is submitted; otherwise it could
    // take a later job first. Once it is held, all four wait together and priority alone decides,
    // with submission order kept within each priority.
    std::latch started(1);
    executor.submit(kf::TaskPriority::utility, [&, gate = release.get_future().share()] {
      started.count_down();
      gate.wait();
    });
    started.wait();
    executor.submit(kf::TaskPriority::utility, record("utility 1"));
    executor.submit(kf::TaskPriority::userInitiated, record("user 1"));
    executor.submit(kf::TaskPriority::utility, record("utility 2"));
    executor.submit(kf::TaskPriority::userInitiated, record("user 2"));
    release.set_value();
  }  // the destructor drains the queues
  EXPECT_EQ(order, (std::vector<std::string>{"user 1", "user 2", "utility 1", "utility 2"}));
}

TEST(Executor, survivesAThrowingJobAndLogsIt) {
  // With privacy on, the exception's text must appear as <private> in the message, since it may
  // carry user data.
  kf::overrideLogPrivacy(false);
  kf::LogCapture capture;
  {
    // Leaving the block waits for the job, so the log entry exists before the shared executor is
    // used.
    kf::Executor executor(2);
    executor.submit(kf::TaskPriority::utility, [] { throw std::runtime_error("boom"); });
  }
  std::atomic<int> ran{0};
  std::latch done(50);
  for (int i = 0; i < 50; ++i) {
    kf::Executor::shared().submit(kf::TaskPriority::userInitiated, [&] {
      // Counted before the latch, so the count is complete when the wait ends.
      ++ran;
      done.count_down();
    });
  }
  done.wait();
  EXPECT_EQ(ran.load(), 50);
  ASSERT_EQ(capture.entries().size(), 1u);
  EXPECT_EQ(capture.entries()[0].level, kf::LogLevel::fault);
  EXPECT_EQ(capture.entries()[0].message, "job on the executor threw: <private>");
  kf::overrideLogPrivacy(std::nullopt);
}

TEST(SerialQueue, runsOneJobAtATimeInOrder) {
  // A plain vector without a lock is enough here, because the jobs never overlap and it is read
  // after the queue's destructor has waited for them.
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> overlap{0};
  {
    kf::SerialQueue queue("com.norv.Kestrow.VaultSnapshot");
    EXPECT_FALSE(queue.isCurrent());
    for (int i = 0; i < 200; ++i) {
      queue.submit([&, i] {
        // fetch_add returns the value before the addition, so anything but 0 means another job is
        // still inside.
        if (running.fetch_add(1) != 0) ++overlap;
        EXPECT_TRUE(queue.isCurrent());
        order.push_back(i);
        running.fetch_sub(1);
      });
    }
  }
  EXPECT_EQ(overlap.load(), 0);
  ASSERT_EQ(order.size(), 200u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// A job that drops the last reference to its own queue destroys the queue on the queue's
// thread: the jobs queued behind it still run, and nothing touches the freed queue (ASan).
TEST(SerialQueue, keepsWorkingWhenOneOfItsJobsDestroysIt) {
  enum class LastReference { droppedInTheJobBody, heldInTheJobCaptures };
  for (const LastReference how :
       {LastReference::droppedInTheJobBody, LastReference::heldInTheJobCaptures}) {
    SCOPED_TRACE(how == LastReference::droppedInTheJobBody ? "body" : "captures");
    auto queue = std::make_shared<kf::SerialQueue>("com.norv.Kestrow.SelfDropping");
    std::promise<void> gate;
    std::promise<void> laterJobRan;
    // Holds the queue's thread until all the jobs are lined up, so the job queued last is certain
    // to be waiting when the queue is destroyed.
    queue->submit([opened = gate.get_future().share()] { opened.wait(); });
    if (how == LastReference::droppedInTheJobBody) {
      queue->submit([&queue] { queue.reset(); });
    } else {
      queue->submit([kept = queue] {});
    }
    queue->submit([&] { laterJobRan.set_value(); });
    // Leaves the copy captured by the job as the last reference, so the queue goes when that job's
    // captures are destroyed and not while its body runs.
    if (how == LastReference::heldInTheJobCaptures) queue.reset();
    gate.set_value();
    laterJobRan.get_future().wait();
    EXPECT_EQ(queue, nullptr);

    // A new queue must still run jobs and know itself as the current one after the other was
    // destroyed from within.
    kf::SerialQueue other("com.norv.Kestrow.Other");
    std::promise<bool> otherRan;
    other.submit([&] { otherRan.set_value(other.isCurrent()); });
    EXPECT_TRUE(otherRan.get_future().get());
  }
}

TEST(CancellationToken, isSharedByCopies) {
  const kf::CancellationToken token;
  const kf::CancellationToken copy = token;
  EXPECT_FALSE(copy.isCancelled());
  // The token is const and can still be cancelled: the flag lies in state shared by the copies. A
  // separately made token has its own.
  token.cancel();
  EXPECT_TRUE(copy.isCancelled());
  EXPECT_FALSE(kf::CancellationToken().isCancelled());
}

TEST(PostToMain, runsLaterOnTheMainThreadInOrder) {
  kf::markMainThread();
  std::vector<std::string> order;
  std::vector<bool> onMain;
  const auto post = [&](std::string name) {
    kf::postToMain([&, name] {
      order.push_back(name);
      onMain.push_back(kf::isMainThread());
    });
  };
  post("main 1");
  EXPECT_TRUE(order.empty()) << "a post from the main thread must wait for a later turn";
  // Joining before the next post fixes the order in which the four posts are made, so the expected
  // list does not depend on timing.
  std::thread([&] {
    post("worker 1");
    post("worker 2");
  }).join();
  post("main 2");
  iterateUntil([&] { return order.size() == 4; });
  EXPECT_EQ(order, (std::vector<std::string>{"main 1", "worker 1", "worker 2", "main 2"}));
  EXPECT_EQ(onMain, std::vector<bool>(4, true));
}

TEST(PostToMain, neverRunsOnThePostingWorker) {
  kf::markMainThread();
  std::atomic<bool> ran{false};
  // The worker has ended before the loop is turned, so the job can only run from the main context.
  std::thread([&] { kf::postToMain([&] { ran = true; }); }).join();
  EXPECT_FALSE(ran.load());
  iterateUntil([&] { return ran.load(); });
  EXPECT_TRUE(ran.load());
}

TEST(MainThread, isTheMarkedThread) {
  kf::markMainThread();
  EXPECT_TRUE(kf::isMainThread());
  bool workerIsMain = true;
  std::thread([&] { workerIsMain = kf::isMainThread(); }).join();
  EXPECT_FALSE(workerIsMain);
  kf::assertMain();  // does not abort on the main thread

  // The last thread to mark itself counts as the main one, so the test has to mark its own thread
  // again.
  std::thread([] { kf::markMainThread(); }).join();
  EXPECT_FALSE(kf::isMainThread());
  kf::markMainThread();
  EXPECT_TRUE(kf::isMainThread());
}

#ifndef NDEBUG
TEST(MainThreadDeathTest, assertMainAbortsOffTheMainThreadInDebugBuilds) {
  // This style starts the test program anew for the child instead of only forking, which matters
  // once other threads may be running. The abort comes on a second thread and still ends the whole
  // child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kf::markMainThread();
  EXPECT_DEATH(std::thread([] { kf::assertMain(); }).join(), "called off the main thread");
}
#endif

}  // namespace
