/*
 * Checks what asserting the main thread does off it: either a fault is logged per call site and
 * execution goes on, or the process aborts. Both cases mark the current thread as main, then
 * override the action, which the guard resets at scope end.
 */
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace {

struct OffMainActionReset {
  ~OffMainActionReset() { kf::resetOffMainAction(); }
};

void firstSite() { kf::assertMain(); }
void secondSite() { kf::assertMain(); }

TEST(MainThread, offTheMainThreadAReleaseBuildLogsOncePerCallSiteAndGoesOn) {
  kf::markMainThread();
  const OffMainActionReset reset;
  kf::overrideOffMainAction(kf::OffMainAction::logOncePerCallSite);
  kf::LogCapture capture;
  // Four calls from two sites must give two entries; joining first means the worker has finished
  // logging before the capture is read.
  std::thread([] {
    firstSite();
    firstSite();
    secondSite();
    firstSite();
  }).join();
  firstSite();  // on the main thread: nothing to report
  const auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) EXPECT_EQ(entry.level, kf::LogLevel::fault);
  EXPECT_NE(entries[0].message.find("firstSite"), std::string::npos) << entries[0].message;
  EXPECT_NE(entries[1].message.find("secondSite"), std::string::npos) << entries[1].message;
}

TEST(MainThreadDeathTest, theAbortingActionAbortsWhateverTheBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kf::markMainThread();
  const OffMainActionReset reset;
  kf::overrideOffMainAction(kf::OffMainAction::abortProcess);
  EXPECT_DEATH(std::thread([] { secondSite(); }).join(), "called off the main thread");
}

}  // namespace
