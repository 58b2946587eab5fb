#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/timers/TimerWallClockTicker.h"
#include "platform/base/MainLoop.h"

namespace kestrow::timers {
namespace {

// Loop time and wall time move together, as they do in the running program.
class TickerTest : public ::testing::Test {
 protected:
  void advance(double seconds) {
    // The wall clock follows the loop's time at each step the loop stops at.
    const double target = loop_.elapsed() + seconds;
    while (loop_.elapsed() < target) {
      const double step = std::min(0.25, target - loop_.elapsed());
      wall_.advance(step);
      loop_.advance(step);
    }
  }
  std::vector<double> ticks_;
  TimerWallClockTicker::TickHandler record() {
    return [this](kf::Date date) { ticks_.push_back(date.secondsSinceReference); };
  }

  kf::FakeMainLoopClock loop_;
  kf::FakeClock wall_{kf::Date{.secondsSinceReference = 1000}};
};

TEST_F(TickerTest, ticksAtEachStepFromItsAnchorAndNeverInsideTheConstructor) {
  TimerWallClockTicker ticker(1, record(), wall_);
  EXPECT_TRUE(ticks_.empty());
  advance(3.5);
  EXPECT_EQ(ticks_, (std::vector<double>{1001, 1002, 1003}));
}

TEST_F(TickerTest, aNewIntervalStartsAFreshScheduleAtTheChangeWithATickAtOnce) {
  TimerWallClockTicker ticker(60, record(), wall_);
  advance(10.5);
  EXPECT_TRUE(ticks_.empty());
  // From 60 to 1 at 10.5 s: a tick on the next turn, not inside the call, then every second
  // from 10.5 s.
  ticker.setInterval(1);
  EXPECT_TRUE(ticks_.empty());
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(ticks_, (std::vector<double>{1010.5}));
  advance(1);
  EXPECT_EQ(ticks_, (std::vector<double>{1010.5, 1011.5}));
  // From 1 to 5 at 11.5 s: the next steps are at 16.5 and 21.5, not on the old anchor's 15 s.
  ticker.setInterval(5);
  kf::FakeMainLoopClock::settle();
  advance(10);
  EXPECT_EQ(ticks_, (std::vector<double>{1010.5, 1011.5, 1011.5, 1016.5, 1021.5}));
  // The same interval keeps the running schedule: no extra tick, the next step at 26.5.
  ticker.setInterval(5);
  kf::FakeMainLoopClock::settle();
  advance(3);
  EXPECT_EQ(ticks_.size(), 5u);
  advance(2);
  EXPECT_EQ(ticks_.back(), 1026.5);
}

TEST_F(TickerTest, aTickerDestroyedBeforeItsImmediateTickNeverTicks) {
  auto ticker = std::make_unique<TimerWallClockTicker>(60, record(), wall_);
  ticker->setInterval(1);
  ticker.reset();
  advance(2);
  EXPECT_TRUE(ticks_.empty());
}

TEST_F(TickerTest, aStalledLoopSkipsTheTicksItMissed) {
  TimerWallClockTicker ticker(1, record(), wall_);
  wall_.advance(3.5);
  loop_.advance(3.5);  // one long turn: the loop stops only at the first missed step
  const size_t afterStall = ticks_.size();
  ticks_.clear();
  advance(1);
  EXPECT_LE(afterStall, 4u);
  EXPECT_EQ(ticks_.size(), 1u);
}

TEST_F(TickerTest, aHandlerMayDestroyItsTicker) {
  std::unique_ptr<TimerWallClockTicker> ticker;
  ticker = std::make_unique<TimerWallClockTicker>(
      1, [&](kf::Date) { ticker.reset(); }, wall_);
  advance(2);
  EXPECT_EQ(ticker, nullptr);
}

TEST_F(TickerTest, anUnusableIntervalCountsAsOneSecond) {
  TimerWallClockTicker ticker(0, record(), wall_);
  EXPECT_EQ(ticker.interval(), 1);
  ticker.setInterval(-3);
  EXPECT_EQ(ticker.interval(), 1);
}

}  // namespace
}  // namespace kestrow::timers
