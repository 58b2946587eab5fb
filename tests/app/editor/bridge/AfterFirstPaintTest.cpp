/*
 * Checks AfterFirstPaint on a fake main-loop clock: a gate gets a delay, a deadline and a job, a
 * paint is posted through the shared notification center, and time is moved by hand. The job has
 * to run once, at the earlier of paint plus delay and the deadline, and not from inside the post.
 * The clock is built before the gate, so it is in place for the gate's whole life.
 */
#include "app/editor/bridge/AfterFirstPaint.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/editor/bridge/DocumentPainted.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::editor {
namespace {

void postPainted() {
  kf::NotificationCenter::shared().post(std::string(documentPaintedNotification));
}

TEST(AfterFirstPaint, runsOnceAfterThePaintOrAtTheDeadlineWhicheverComesFirst) {
  struct Case {
    const char* name;
    std::optional<double> paintAt;  // when the first note paints; none: never
    double runsAt;
  };
  // Waits of 0.4 s after the paint, 10 s at the latest.
  for (const Case& testCase : {
           // runsAt is the smaller of paintAt + 0.4 and 10.0: a paint at 9.8 would give 10.2, so
           // the deadline wins.
           Case{.name = "painted first", .paintAt = 1.0, .runsAt = 1.4},
           Case{.name = "painted at once", .paintAt = 0.0, .runsAt = 0.4},
           Case{.name = "painted too near the deadline", .paintAt = 9.8, .runsAt = 10.0},
           Case{.name = "never painted", .paintAt = std::nullopt, .runsAt = 10.0},
       }) {
    SCOPED_TRACE(testCase.name);
    kf::FakeMainLoopClock clock;
    int runs = 0;
    std::optional<double> ranAt;
    AfterFirstPaint gate(0.4, 10.0, [&] {
      ++runs;
      ranAt = clock.elapsed();
    });
    EXPECT_TRUE(gate.isPending());
    if (testCase.paintAt) {
      clock.advance(*testCase.paintAt);
      postPainted();
      EXPECT_EQ(runs, 0) << "never inside the notification's delivery";
    }
    // Stops 0.01 s short of the due time: after a paint at 1.0 it advances 0.39, to 1.39.
    clock.advance(testCase.runsAt - clock.elapsed() - 0.01);
    EXPECT_EQ(runs, 0);
    clock.advance(0.01);
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(ranAt);
    EXPECT_NEAR(*ranAt, testCase.runsAt, 1e-6);
    EXPECT_FALSE(gate.isPending());
    // Later paints and the deadline passing start nothing more.
    postPainted();
    clock.advance(20.0);
    EXPECT_EQ(runs, 1);
  }
}

TEST(AfterFirstPaint, aPaintWithNoDelayRunsOnALaterTurn) {
  kf::FakeMainLoopClock clock;
  int runs = 0;
  AfterFirstPaint gate(0.0, 10.0, [&] { ++runs; });
  postPainted();
  EXPECT_EQ(runs, 0);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(runs, 1);
}

TEST(AfterFirstPaint, dropsTheJobWhenDestroyedFirstAndLetsTheJobDestroyIt) {
  kf::FakeMainLoopClock clock;
  int runs = 0;
  {
    AfterFirstPaint dropped(0.4, 10.0, [&] { ++runs; });
    postPainted();
  }
  clock.advance(20.0);
  EXPECT_EQ(runs, 0);

  std::optional<AfterFirstPaint> owned;
  // No paint is posted, so the deadline starts this job, which destroys its own gate while the
  // gate is still calling it.
  owned.emplace(0.0, 10.0, [&] {
    ++runs;
    owned.reset();
  });
  clock.advance(10.0);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(owned);
}

}  // namespace
}  // namespace kestrow::editor
