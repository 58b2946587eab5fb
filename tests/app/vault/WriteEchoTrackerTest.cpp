#include <gtest/gtest.h>

#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Clock.h"
#include "platform/base/Sha256.h"

namespace {

using kestrow::vault::WriteEchoTracker;

constexpr const char* note = "/vault/Inbox.kestrow";

TEST(WriteEchoTracker, answersEchoesWithinTwoSecondsAndForgetsExpiredRecords) {
  kf::FakeClock clock;
  WriteEchoTracker tracker(clock);
  EXPECT_FALSE(tracker.isEcho(note, u"never written"));
  EXPECT_FALSE(tracker.hasRecentPathEvent(note));

  tracker.recordWrite(note, u"Crème");
  struct Step {
    double advance;
    kf::TextView asked;
    bool isEcho;
  };
  const Step steps[] = {
      {.advance = 0.5, .asked = u"Crème", .isEcho = true},
      // Another text leaves the record in place.
      {.advance = 0.0, .asked = u"Crema", .isEcho = false},
      {.advance = 1.0, .asked = u"Crème", .isEcho = true},
      // Exactly at the window's edge still counts.
      {.advance = 0.5, .asked = u"Crème", .isEcho = true},
      {.advance = 0.5, .asked = u"Crème", .isEcho = false},
      // The expired record is gone, even for the same content asked again at once.
      {.advance = 0.0, .asked = u"Crème", .isEcho = false},
  };
  for (const auto& step : steps) {
    clock.advance(step.advance);
    SCOPED_TRACE(clock.now().secondsSinceReference);
    EXPECT_EQ(tracker.isEcho(note, step.asked), step.isEcho);
  }
  // The record is gone, not merely old: a clock set back finds nothing.
  clock.set(kf::Date{});
  EXPECT_FALSE(tracker.isEcho(note, u"Crème"));
}

TEST(WriteEchoTracker, textAndBytesFormsAgreeAndALaterWriteReplacesTheRecord) {
  kf::FakeClock clock;
  WriteEchoTracker tracker(clock);
  tracker.recordWrite(note, u"Crème");
  EXPECT_TRUE(tracker.isEcho(note, std::string_view("Cr\xC3\xA8me")));
  EXPECT_FALSE(tracker.isEcho("/vault/Other.kestrow", u"Crème"));

  tracker.recordWrite(note, std::string_view("second"));
  EXPECT_FALSE(tracker.isEcho(note, u"Crème"));
  EXPECT_TRUE(tracker.isEcho(note, u"second"));

  // The empty content hashes as zero bytes.
  tracker.recordWrite(note, u"");
  EXPECT_TRUE(tracker.isEcho(note, std::string_view()));
  EXPECT_EQ(kf::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(WriteEchoTracker, aMoveCountsForBothPathsForTwoSeconds) {
  kf::FakeClock clock;
  WriteEchoTracker tracker(clock);
  tracker.recordPathEvent("/vault/A.kestrow", "/vault/Work/A.kestrow");
  tracker.recordPathEvent("/vault/Trashed.kestrow");
  for (const double at : {0.0, 1.0, 2.0}) {
    clock.set(kf::Date{.secondsSinceReference = at});
    SCOPED_TRACE(at);
    EXPECT_TRUE(tracker.hasRecentPathEvent("/vault/A.kestrow"));
    EXPECT_TRUE(tracker.hasRecentPathEvent("/vault/Work/A.kestrow"));
    EXPECT_TRUE(tracker.hasRecentPathEvent("/vault/Trashed.kestrow"));
  }
  clock.set(kf::Date{.secondsSinceReference = 2.01});
  EXPECT_FALSE(tracker.hasRecentPathEvent("/vault/A.kestrow"));
  EXPECT_FALSE(tracker.hasRecentPathEvent("/vault/Work/A.kestrow"));
  // A path event is not a write, and a write is not a path event.
  tracker.recordWrite(note, u"x");
  EXPECT_FALSE(tracker.hasRecentPathEvent(note));
  tracker.recordPathEvent("/vault/B.kestrow", "/vault/C.kestrow");
  EXPECT_FALSE(tracker.isEcho("/vault/C.kestrow", u""));
  // Paths are compared as exact text.
  EXPECT_FALSE(tracker.hasRecentPathEvent("/vault//B.kestrow"));
}

TEST(WriteEchoTracker, aRecordFromTheFutureCounts) {
  kf::FakeClock clock(kf::Date{.secondsSinceReference = 100});
  WriteEchoTracker tracker(clock);
  tracker.recordWrite(note, u"x");
  clock.set(kf::Date{.secondsSinceReference = 10});
  EXPECT_TRUE(tracker.isEcho(note, u"x"));
}

}  // namespace
