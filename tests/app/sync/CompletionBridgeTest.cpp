/*
 * Checks the bridge from callback APIs to coroutines. bridge() starts a task on the main loop,
 * lets a worker thread call the resumer, and turns the loop until the task ends, so a result
 * passes from the worker through the resumer back to the awaiting coroutine. The tests cover which
 * of value and error wins, the thread the caller resumes on, and resumers called twice or not at
 * all.
 */
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/sync/CompletionBridge.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace kestrow::sync {
namespace {

enum class FetchError { offline };

using Result = kf::Expected<std::string, CompletionError<FetchError>>;

// Awaits a bridged call whose callback runs on a worker thread with the given arguments.
Result bridge(std::optional<std::string> value, std::optional<FetchError> error,
              bool* resumedOnMain = nullptr) {
  std::optional<Result> result;
  std::thread worker;
  const kf::TaskHandle handle = kf::spawnMain([&]() -> kf::Task<> {
    result = co_await awaitCompletion<std::string, FetchError>(
        [&](Resumer2<std::string, FetchError> resume) {
          // The thread holds copies of the resumer and both arguments, since it runs on its own
          // after this starter has returned.
          worker = std::thread([resume, value, error] { resume(value, error); });
        });
    // Read straight after the await, this tells which thread the coroutine was resumed on.
    if (resumedOnMain != nullptr) *resumedOnMain = kf::isMainThread();
  });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return handle.isFinished(); }, 30.0));
  // Destroying a thread that is still joinable ends the process, so it is joined before it leaves
  // scope. The check covers a starter that never ran.
  if (worker.joinable()) worker.join();
  return result.value();
}

TEST(CompletionBridge, decidesBetweenValueAndError) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    std::optional<FetchError> error;
    Result expected;
  };
  // An error wins even when a value comes with it, and a callback with neither is reported as
  // MissingValue instead of leaving the result undecided.
  const std::vector<Case> cases = {
      {"value", "page", std::nullopt, Result("page")},
      {"error", std::nullopt, FetchError::offline,
       tl::unexpected(CompletionError<FetchError>(FetchError::offline))},
      {"value and error", "page", FetchError::offline,
       tl::unexpected(CompletionError<FetchError>(FetchError::offline))},
      {"neither", std::nullopt, std::nullopt,
       tl::unexpected(CompletionError<FetchError>(MissingValue{}))},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(bridge(test.value, test.error), test.expected);
  }
}

TEST(CompletionBridge, resumesTheCallerOnTheMainThread) {
  bool onMain = false;
  EXPECT_EQ(bridge("x", std::nullopt, &onMain), Result("x"));
  EXPECT_TRUE(onMain);
}

TEST(CompletionBridge, onlyTheFirstCallbackCountsAndADroppedOneEndsTheWait) {
  // The outer optional tells whether the coroutine stored a result, the inner one is what the
  // await gave. Here it holds 1: the second call, with 2, changes nothing.
  std::optional<std::optional<int>> first;
  kf::TaskHandle handle = kf::spawnMain([&]() -> kf::Task<> {
    first = co_await awaitCallback<int>([](Resumer1<int> resume) {
      resume(1);
      resume(2);
    });
  });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return handle.isFinished(); }, 30.0));
  EXPECT_EQ(first, std::optional<std::optional<int>>(1));

  // The starter returns without calling its resumer or keeping a copy. The await must still end,
  // with MissingValue, or the loop below would turn until its time runs out.
  std::optional<Result> dropped;
  handle = kf::spawnMain([&]() -> kf::Task<> {
    dropped =
        co_await awaitCompletion<std::string, FetchError>([](Resumer2<std::string, FetchError>) {});
  });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return handle.isFinished(); }, 30.0));
  EXPECT_EQ(dropped.value(), Result(tl::unexpected(CompletionError<FetchError>(MissingValue{}))));
}

}  // namespace
}  // namespace kestrow::sync
