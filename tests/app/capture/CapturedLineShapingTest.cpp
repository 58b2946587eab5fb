/*
 * Checks how a captured line is rewritten: a date phrase after a timer prefix becomes a written
 * date, moves to the front, and the remaining words follow as the label. The fixture pins zone and
 * clock so that words like tomorrow have one answer. The later tests call the label, zone and
 * formatting steps on their own.
 */
#include <gtest/gtest.h>

#include "app/capture/QuickCaptureService.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/TimeZone.h"

namespace kestrow::capture {
namespace {

// Now is 2026-03-13 09:41 in a pinned zone.
class CapturedLineShapingTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: the zone is pinned first, the calendar then
  // reads the current zone, and the clock takes its date from that calendar.
  kf::ScopedCurrentTimeZone zone{*kf::TimeZone::named("Europe/Berlin")};
  kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::current());
  kf::FakeClock clock{*calendar.date(2026, 3, 13, 9, 41)};

  [[nodiscard]] std::string shape(kf::TextView line) const {
    return kf::toUtf8(
        QuickCaptureService::shapeCapturedLine(line, u":", clock.now(), calendar, clock));
  }
};

TEST_F(CapturedLineShapingTest, writesInstantsInWordsAndLeavesEverythingElse) {
  struct Case {
    kf::TextView line;
    std::string expected;
  };
  // In ":alarm call   mom tomorrow 3pm" the date moves in front of the label, the three spaces
  // shrink to one, and 13 March plus a day gives 2026-03-14 15:00. A bare tomorrow gives a date
  // alone, while now brings its time.
  const Case cases[] = {
      {u":since now", ":since 2026-03-13 09:41"},
      {u":since 2025/12/1", ":since 2025-12-01"},
      {u":since 2025-12-1", ":since 2025-12-01"},
      {u":alarm tomorrow 3pm call mom", ":alarm 2026-03-14 15:00 call mom"},
      {u":alarm tomorrow", ":alarm 2026-03-14"},
      {u":alarm tomorrow 12pm", ":alarm 2026-03-14 12:00"},
      {u":alarm tomorrow 12PM", ":alarm 2026-03-14 12:00"},
      {u":alarm tomorrow 12:00", ":alarm 2026-03-14 12:00"},
      {u":alarm call   mom tomorrow 3pm", ":alarm 2026-03-14 15:00 call mom"},
      // Unchanged: already written, wrong case, no space, a space before the prefix, other
      // modes, no date found, no timer prefix.
      {u":since 2025-12-01", ":since 2025-12-01"},
      {u":alarm 14:30", ":alarm 14:30"},
      {u":Alarm tomorrow", ":Alarm tomorrow"},
      {u":alarmtomorrow", ":alarmtomorrow"},
      {u" :alarm tomorrow", " :alarm tomorrow"},
      {u":repeat tomorrow", ":repeat tomorrow"},
      {u": 10m", ": 10m"},
      {u":alarm whenever", ":alarm whenever"},
      {u"buy milk tomorrow", "buy milk tomorrow"},
      {u"", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.line));
    EXPECT_EQ(shape(test.line), test.expected);
  }
}

TEST(CapturedLineLabel, collapsesWhiteSpaceAroundTheMatchAndRejectsBadRanges) {
  // The range is a start and a length: 10 and 8 cut out "tomorrow", and the double spaces on both
  // sides shrink to one.
  EXPECT_EQ(QuickCaptureService::labelOutsideMatch(u"call  mom tomorrow  now", kf::Range{10, 8}),
            u"call mom now");
  EXPECT_EQ(QuickCaptureService::labelOutsideMatch(u"tomorrow", std::nullopt), u"");
  EXPECT_EQ(QuickCaptureService::labelOutsideMatch(u"tomorrow", kf::Range{}), u"");
  // 4 plus 10 runs past the 8 characters, so the label is empty rather than a partial cut.
  EXPECT_EQ(QuickCaptureService::labelOutsideMatch(u"tomorrow", kf::Range{4, 10}), u"");
}

TEST(CapturedLineInstant, keepsTheWallClockReadingInAnotherZone) {
  const kf::ScopedCurrentTimeZone zone{*kf::TimeZone::named("Europe/Berlin")};
  const kf::Calendar berlin = kf::Calendar::gregorian(kf::TimeZone::current());
  const kf::Calendar tokyo = kf::Calendar::gregorian(*kf::TimeZone::named("Asia/Tokyo"));
  const kf::Date berlinNine = *berlin.date(2026, 3, 13, 9, 41);
  // 09:41 in Berlin is 17:41 in Tokyo at the same instant. Rebasing picks a different instant, the
  // one at which Tokyo clocks read 09:41.
  const kf::Date rebased = QuickCaptureService::rebaseToCalendar(berlinNine, tokyo);
  EXPECT_EQ(QuickCaptureService::formatTimerInstant(rebased, true, tokyo), u"2026-03-13 09:41");
  EXPECT_EQ(QuickCaptureService::rebaseToCalendar(berlinNine, berlin), berlinNine);
  EXPECT_EQ(QuickCaptureService::formatTimerInstant(berlinNine, false, berlin), u"2026-03-13");
}

}  // namespace
}  // namespace kestrow::capture
