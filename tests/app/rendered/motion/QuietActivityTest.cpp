/*
 * Drives a QuietActivity with a period of 0.12 s on a fake main-loop clock and checks when it
 * starts and ends. Both callbacks write a word to one log, so comparing the whole log also catches
 * a callback that came twice or out of order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/motion/QuietActivity.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered {
namespace {

using kf::FakeMainLoopClock;

struct ActivityFixture {
  ActivityFixture() {
    activity.onStart = [this] { log.push_back("start"); };
    activity.onEnd = [this] { log.push_back("end"); };
  }
  // Members are built in this order and destroyed in reverse, so the fake clock is there before
  // the activity and outlives it.
  FakeMainLoopClock loop;
  QuietActivity activity{0.12};
  std::vector<std::string> log;
};

TEST(QuietActivity, endsOnlyAfterTheContentHasBeenQuietForThePeriod) {
  ActivityFixture f;
  f.activity.begin();
  f.activity.begin();
  f.activity.stillMoving();  // not ending yet: nothing to push back
  f.loop.advance(1);
  EXPECT_EQ(f.log, (std::vector<std::string>{"start"}));

  // Fingers lifted; kinetic motion goes on every 0.05 s for 0.3 s.
  f.activity.endAfterQuiet();
  for (int i = 0; i < 6; ++i) {
    f.loop.advance(0.05);
    f.activity.stillMoving();
  }
  EXPECT_TRUE(f.activity.isActive());
  // Counted from the last movement: 0.11 s is short of 0.12 s, and the 0.02 s after it makes 0.13
  // s.
  f.loop.advance(0.11);
  EXPECT_TRUE(f.activity.isActive());
  f.loop.advance(0.02);
  EXPECT_FALSE(f.activity.isActive());
  EXPECT_EQ(f.log, (std::vector<std::string>{"start", "end"}));
}

TEST(QuietActivity, aNewBeginCallsOffTheEndAndPulsesRunTogether) {
  ActivityFixture f;
  f.activity.endAfterQuiet();  // not active: nothing
  f.loop.advance(1);
  EXPECT_TRUE(f.log.empty());

  f.activity.begin();
  f.activity.endAfterQuiet();
  f.loop.advance(0.1);
  f.activity.begin();  // the fingers came back
  f.loop.advance(1);
  EXPECT_TRUE(f.activity.isActive());
  EXPECT_EQ(f.log, (std::vector<std::string>{"start"}));
  f.activity.endAfterQuiet();
  f.loop.advance(0.2);

  // Size changes 0.05 s apart make one resize.
  for (int i = 0; i < 5; ++i) {
    f.activity.pulse();
    f.loop.advance(0.05);
  }
  // The gaps of 0.05 s kept the pulses together; 0.2 s of quiet lets the end come.
  f.loop.advance(0.2);
  EXPECT_EQ(f.log, (std::vector<std::string>{"start", "end", "start", "end"}));
}

}  // namespace
}  // namespace kestrow::rendered
