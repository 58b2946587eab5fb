/*
 * Checks the texts and colours of timers, with the time passed in as plain values, so no running
 * clock is needed. Duration timers go from phases and elapsed seconds straight to a display. Alarm
 * and since timers go through shownAt, which parses the text, resolves it against a given moment
 * and then forms the display. Text that gives no usable timer ends as an error message, which
 * timerInvalidRuns puts after the text.
 */
#include <gtest/gtest.h>

#include "app/rendered/mathtimers/TimerItemText.h"
#include "core/markup/TimerInstantParser.h"
#include "platform/base/TimeZone.h"

namespace kestrow::rendered {
namespace {

using markup::TimerMode;
using timers::TimerInstantResolution;

// One pass takes 1500 + 300 = 1800 seconds, the figure on which the elapsed times below are built.
const std::vector<markup::Phase> workAndRest{{.duration = 1500, .name = u"Work"},
                                             {.duration = 300, .name = u"Rest"}};

TEST(DurationTimerDisplay, countsDownThePhasesWithTheirDots) {
  struct Case {
    double elapsed;
    const char16_t* clock;
    const char16_t* name;
    std::vector<LineColor> dots;
    const char16_t* value;
  };
  const Case cases[] = {
      {0, u"25:00", u"Work", {LineColor::timer, LineColor::tertiary}, u"25:00 Work"},
      {-5, u"25:00", u"Work", {LineColor::timer, LineColor::tertiary}, u"25:00 Work"},
      {61, u"23:59", u"Work", {LineColor::timer, LineColor::tertiary}, u"23:59 Work"},
      {1500, u"5:00", u"Rest", {LineColor::completionSuccess, LineColor::timer}, u"5:00 Rest"},
      {1800,
       u"0:00",
       u"Rest",
       {LineColor::completionSuccess, LineColor::completionSuccess},
       u"Finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    // A negative elapsed time counts as zero. After 61 seconds 1500 - 61 = 1439 are left, or
    // 23:59. At exactly 1500 the second phase has begun with its full 5:00, and at 1800 the timer
    // is finished but still names its last phase. Each dot tells whether its phase is done,
    // running or still to come.
    const DurationTimerDisplay display = durationTimerDisplay(workAndRest, false, {}, c.elapsed);
    EXPECT_EQ(display.clock, c.clock);
    EXPECT_EQ(display.phaseName, kf::Text(c.name));
    EXPECT_EQ(display.dots, c.dots);
    EXPECT_EQ(display.accessibilityValue, c.value);
    EXPECT_EQ(display.clockColor,
              display.isFinished ? LineColor::completionSuccess : LineColor::timer);
  }
}

TEST(DurationTimerDisplay, aCountedRepeatLabelsItsCyclesAndStops) {
  struct Case {
    double elapsed;
    std::optional<kf::Text> cycle;
    bool finished;
  };
  // Each cycle of 1800 seconds is followed by a one-second pause.
  const Case cases[] = {
      {0, u"1 of 3", false},
      {1801, u"2 of 3", false},
      {2 * 1801 + 10, u"3 of 3", false},
      {3 * 1800 + 1.5, u"3 of 3", false},
      {3 * 1800 + 2, u"3 of 3", true},
      {10 * 1800, u"3 of 3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    // With the pauses the cycles begin at 0, 1801 and 3602 seconds. The third ends at 3602 + 1800
    // = 5402, which is 3 * 1800 + 2: two pauses count and none follows the last cycle. Half a
    // second earlier the timer still runs, and long after the end the label stays at "3 of 3".
    const DurationTimerDisplay display = durationTimerDisplay(workAndRest, true, 3, c.elapsed);
    EXPECT_EQ(display.cycleLabel, c.cycle);
    EXPECT_EQ(display.isFinished, c.finished);
  }
  // One unnamed phase without a repeat leaves only the clock, 10 - 3 = 7 seconds: no dots, name or
  // cycle label.
  const DurationTimerDisplay single = durationTimerDisplay({{.duration = 10}}, false, {}, 3);
  EXPECT_EQ(single.clock, u"0:07");
  EXPECT_TRUE(single.dots.empty());
  EXPECT_FALSE(single.phaseName);
  EXPECT_FALSE(single.cycleLabel);
}

TEST(TimerInvalidRuns, putTheMessageInParenthesesInTheErrorColour) {
  // Without a message of its own the text gets the default one about the duration.
  EXPECT_EQ(
      timerInvalidRuns(u"soon", std::nullopt),
      (std::vector<LineRun>{{.text = u"soon", .color = LineColor::secondary},
                            {.text = u" (Invalid duration)", .color = LineColor::mathError}}));
  EXPECT_EQ(lineText(timerInvalidRuns(u"x", kf::Text(u"no date"))), u"x (no date)");
  EXPECT_EQ(durationTimerAccessibilityLabel(true, u"10s"), u"Looping timer: 10s");
  EXPECT_EQ(durationTimerAccessibilityLabel(false, u"10s"), u"Timer: 10s");
}

const kf::Calendar& utcCalendar() {
  // Built on first use and kept until the program ends, so the returned reference stays valid. UTC
  // makes the results independent of the machine's time zone.
  static const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  return calendar;
}

kf::Date at(int year, int month, int day, int hour = 0, int minute = 0) {
  return utcCalendar().date(year, month, day, hour, minute).value();
}

InstantTimerDisplay shownAt(const char* text, TimerMode mode, kf::Date now) {
  const auto spec = markup::TimerInstantParser::parse(kf::toUtf16(text));
  // Each formatter returns a fixed word, so a test sees which one was chosen and does not depend
  // on a locale.
  const TimerInstantResolution::Formatters formatters{
      .dateOnly = [](kf::Date) { return kf::Text(u"DATE"); },
      .timeOfDay = [](kf::Date) { return kf::Text(u"TIME"); },
      .dateAndTime = [](kf::Date) { return kf::Text(u"DATETIME"); }};
  // A text that does not parse is still resolved and displayed, without a name; the display then
  // carries an error message.
  return instantTimerDisplay(TimerInstantResolution::resolve(spec, mode, now, utcCalendar()), mode,
                             formatters, spec ? spec->name : std::nullopt, kf::toUtf16(text));
}

TEST(InstantTimerDisplay, alarmsCountDownTheirLastHourAndStrikeWhenFired) {
  const kf::Date target = at(2026, 12, 25, 18, 0);
  // Two hours ahead is outside the last hour, so the date is shown and no countdown.
  const auto distant = shownAt("2026-12-25 18:00", TimerMode::alarm, target.addingSeconds(-7200));
  EXPECT_EQ(distant.primary, u"DATETIME");
  EXPECT_EQ(distant.accent, LineColor::secondary);
  EXPECT_FALSE(distant.primaryInClockFace);

  // 3540 seconds are 59 minutes. The countdown now takes the first place and the date moves to the
  // second.
  const auto imminent = shownAt("2026-12-25 18:00", TimerMode::alarm, target.addingSeconds(-3540));
  EXPECT_EQ(imminent.primary, u"59:00");
  EXPECT_TRUE(imminent.primaryInClockFace);
  EXPECT_EQ(imminent.secondary, kf::Text(u"DATETIME"));
  EXPECT_EQ(imminent.accent, LineColor::timer);

  // Shortly after the target the alarm rests at 0:00 in the success colour. At 61 seconds that is
  // over, and an alarm with a date is struck through for good.
  const auto flash = shownAt("2026-12-25 18:00", TimerMode::alarm, target.addingSeconds(10));
  EXPECT_EQ(flash.primary, u"0:00");
  EXPECT_EQ(flash.accent, LineColor::completionSuccess);

  const auto fired = shownAt("2026-12-25 18:00", TimerMode::alarm, target.addingSeconds(61));
  EXPECT_TRUE(fired.isStruckThrough);
  EXPECT_EQ(fired.accent, LineColor::secondary);
  EXPECT_EQ(fired.accessibilityLabel, u"Alarm: 2026-12-25 18:00, fired");

  // A time of day more than a minute past is a distant alarm again, never struck.
  const auto again = shownAt("09:00", TimerMode::alarm, at(2026, 12, 25, 9, 5));
  EXPECT_FALSE(again.isStruckThrough);
  EXPECT_EQ(again.accent, LineColor::secondary);
  EXPECT_EQ(again.accessibilityLabel, u"Alarm: 09:00");
}

TEST(InstantTimerDisplay, sinceTimersCountDaysFromLocalMidnight) {
  // The first day counts as Day 1 and the number changes at midnight, so these two moments, one
  // minute apart, fall on different days.
  EXPECT_EQ(shownAt("2026-03-01", TimerMode::since, at(2026, 3, 1, 23, 59)).primary, u"Day 1");
  EXPECT_EQ(shownAt("2026-03-01", TimerMode::since, at(2026, 3, 2, 0, 0)).primary, u"Day 2");
  // With a time of day given, two and a half hours are shown as a running clock, not as a day
  // count.
  const auto young = shownAt("2026-03-01 10:00", TimerMode::since, at(2026, 3, 1, 12, 30));
  EXPECT_TRUE(young.primaryInClockFace);
  EXPECT_EQ(young.accent, LineColor::timer);
  EXPECT_EQ(young.accessibilityLabel, u"Since: 2026-03-01 10:00");

  // A since timer cannot count from a moment still to come, so four days ahead gives an error.
  const auto future = shownAt("2026-03-05", TimerMode::since, at(2026, 3, 1));
  EXPECT_EQ(future.errorMessage, kf::Text(u"since needs a past instant"));
  EXPECT_EQ(lineText(timerInvalidRuns(u"2026-03-05", future.errorMessage)),
            u"2026-03-05 (since needs a past instant)");
  EXPECT_TRUE(shownAt("whenever", TimerMode::alarm, at(2026, 3, 1)).errorMessage);
}

}  // namespace
}  // namespace kestrow::rendered
