/*
 * Checks the in-memory centre itself, since the scheduler tests rest on its bookkeeping. The `run`
 * helpers turn its coroutines into plain calls: they start a task on the main loop, settle the
 * loop and hand back the result. They work while completions are not held, and each test creates
 * its fake loop before the first call.
 */
#include <gtest/gtest.h>

#include "platform/base/MainLoop.h"
#include "tests/app/timers/notifications/FakeTimerNotificationCenter.h"

namespace kestrow::timers {
namespace {

using Status = TimerNotificationAuthorization;

template <class T>
T run(kf::Task<T> task) {
  // Empty until the task ends. The spawned lambda refers to this local and to `task`, so both must
  // outlive the work, which settling before the return ensures.
  std::optional<T> result;
  (void)kf::spawnMain([&]() -> kf::Task<void> { result = co_await std::move(task); });
  kf::FakeMainLoopClock::settle();
  // The task must have finished by now, because an empty `result` may not be read.
  return std::move(*result);
}

void run(kf::Task<void> task) {
  (void)kf::spawnMain([&]() -> kf::Task<void> { co_await std::move(task); });
  kf::FakeMainLoopClock::settle();
}

TimerNotificationRequest requestNamed(std::string identifier) {
  return TimerNotificationRequest{
      .identifier = std::move(identifier), .content = {}, .trigger = {}};
}

TEST(FakeTimerNotificationCenter, keepsOneRequestPerIdentifierAndListsThemInOrder) {
  kf::FakeMainLoopClock loop;
  FakeTimerNotificationCenter center(Status::authorized, true);
  // Shares its identifier with the plain "b" added first, so three adds leave two requests, and
  // the body tells which "b" stayed.
  auto second = requestNamed("b");
  second.content.body = "second";
  EXPECT_TRUE(run(center.add(requestNamed("b"))));
  EXPECT_TRUE(run(center.add(second)));
  EXPECT_TRUE(run(center.add(requestNamed("a"))));
  EXPECT_EQ(center.addCount, 3);
  const auto pending = run(center.pendingNotificationRequests());
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].identifier, "a");
  EXPECT_EQ(pending[1].content.body, "second");
  EXPECT_EQ(center.pendingRequestsCount, 1);

  // The empty batch comes first, while the record is still empty, to show that it leaves no entry.
  run(center.removePendingNotificationRequests({}));
  EXPECT_TRUE(center.removedIdentifierBatches.empty());
  run(center.removePendingNotificationRequests({"a", "b"}));
  EXPECT_EQ(center.removedIdentifierBatches, (std::vector<std::vector<std::string>>{{"a", "b"}}));
  EXPECT_TRUE(center.pendingByIdentifier.empty());
}

TEST(FakeTimerNotificationCenter, authorizationDecidesOnlyAnUndeterminedStatus) {
  kf::FakeMainLoopClock loop;
  struct Case {
    Status start;
    bool result;
    Status after;
  };
  // The last row answers false although the status stays authorized: answer and status are
  // separate.
  for (const Case& c : std::vector<Case>{{Status::notDetermined, false, Status::denied},
                                         {Status::notDetermined, true, Status::authorized},
                                         {Status::authorized, false, Status::authorized}}) {
    FakeTimerNotificationCenter center(c.start, c.result);
    const auto granted = run(center.requestAuthorization(6));
    ASSERT_TRUE(granted.has_value());
    EXPECT_EQ(*granted, c.result);
    EXPECT_EQ(run(center.authorizationStatus()), c.after);
    EXPECT_EQ(center.requestedAuthorizationOptions, std::vector<unsigned>{6});
  }
  FakeTimerNotificationCenter failing(Status::notDetermined, true);
  failing.authorizationError = TimerNotificationError{"no"};
  // The options are recorded despite the error, and the status is still undetermined.
  EXPECT_FALSE(run(failing.requestAuthorization(6)).has_value());
  EXPECT_EQ(failing.requestedAuthorizationOptions, std::vector<unsigned>{6});
  EXPECT_EQ(failing.authorizationStatusValue, Status::notDetermined);
}

}  // namespace
}  // namespace kestrow::timers
