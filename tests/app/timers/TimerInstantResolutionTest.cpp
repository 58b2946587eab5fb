/*
 * Checks how an instant written in a note becomes an alarm phase or an elapsed count, and then a
 * label. Text goes through the parser and resolve with an explicit now and a UTC calendar, and the
 * result goes to makeLabel with formatters that return fixed words, so the results don't depend on
 * the machine's clock, zone or locale. The last test resolves items instead of text, to check that
 * the mode comes from their hints.
 */
#include <gtest/gtest.h>

#include "app/timers/TimerInstantResolution.h"
#include "core/markup/TimerInstantParser.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::timers {
namespace {

using markup::TimerMode;
using Label = TimerInstantResolution::Label;

const kf::Calendar& utcCalendar() {
  static const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  return calendar;
}

// Seconds are added after the calendar has made the minute, so a case can use a fraction of a
// second. The calendar's result is dereferenced unchecked, so the parts must name a real date.
kf::Date at(int year, int month, int day, int hour = 0, int minute = 0, double seconds = 0) {
  return utcCalendar().date(year, month, day, hour, minute)->addingSeconds(seconds);
}

TimerInstantResolution resolve(const char* text, TimerMode mode, kf::Date now) {
  return TimerInstantResolution::resolve(markup::TimerInstantParser::parse(kf::toUtf16(text)), mode,
                                         now, utcCalendar());
}

// Each formatter returns its own word, so a label shows which of the three was chosen without
// depending on a date format.
TimerInstantResolution::Formatters fixedFormatters() {
  return {.dateOnly = [](kf::Date) { return kf::Text(u"DATE"); },
          .timeOfDay = [](kf::Date) { return kf::Text(u"TIME"); },
          .dateAndTime = [](kf::Date) { return kf::Text(u"DATETIME"); }};
}

Label shown(const char16_t* primary, std::optional<kf::Text> secondary = std::nullopt) {
  return Label{Label::Shown{primary, std::move(secondary)}};
}

TEST(TimerInstantResolution, alarmsPassThroughTheirPhases) {
  const kf::Date target = at(2026, 12, 25, 18, 0);
  struct Case {
    const char* text;
    double secondsAfterTarget;
    AlarmPhase phase;
    Label label;
  };
  // The bounds come in pairs: 3600.5 s before the target is still distant and 3600 s is imminent;
  // 59.9 s after it still flashes and 60 s is fired. The countdown rounds up, so 125.2 s left
  // reads as 126 s, or 2:06. The date-only case is read at 12:02 on the 26th, and its label has
  // the date without a time.
  const Case cases[] = {
      {"2026-12-25 18:00", -3600.5, AlarmPhase::distant, shown(u"DATETIME")},
      {"2026-12-25 18:00", -3600, AlarmPhase::imminent, shown(u"1:00:00", u"DATETIME")},
      {"2026-12-25 18:00", -125.2, AlarmPhase::imminent, shown(u"2:06", u"DATETIME")},
      {"2026-12-25 18:00", 0, AlarmPhase::firedFlash, shown(u"0:00")},
      {"2026-12-25 18:00", 59.9, AlarmPhase::firedFlash, shown(u"0:00")},
      {"2026-12-25 18:00", 60, AlarmPhase::fired, shown(u"DATETIME")},
      {"2026-12-25 18:00", 120, AlarmPhase::fired, shown(u"DATETIME")},
      {"2026-12-25", 18 * 3600 + 120, AlarmPhase::fired, shown(u"DATE")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondsAfterTarget);
    const auto resolution =
        resolve(c.text, TimerMode::alarm, target.addingSeconds(c.secondsAfterTarget));
    // The assertion ends the test when the text resolved to another alternative, before the null
    // pointer is read.
    const auto* alarm = std::get_if<TimerInstantResolution::Alarm>(&resolution.value);
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->phase, c.phase);
    EXPECT_EQ(TimerInstantResolution::makeLabel(resolution, fixedFormatters()), c.label);
  }
}

TEST(TimerInstantResolution, aDailyAlarmPastItsMinuteIsDistantAgain) {
  // 18:01:05 is 65 s past the alarm, beyond the 60 s flash. A time without a date then means the
  // next day's 18:00, nearly 24 hours away, so the phase is distant and not fired.
  const auto resolution = resolve("18:00", TimerMode::alarm, at(2026, 5, 1, 18, 1, 5));
  const auto& alarm = std::get<TimerInstantResolution::Alarm>(resolution.value);
  EXPECT_EQ(alarm.phase, AlarmPhase::distant);
  EXPECT_TRUE(alarm.includesTime);
  EXPECT_FALSE(alarm.includesDate);
  EXPECT_EQ(TimerInstantResolution::makeLabel(resolution, fixedFormatters()), shown(u"TIME"));
}

TEST(TimerInstantResolution, sinceTimersCountDaysOrHoursAndMinutes) {
  struct Case {
    const char* text;
    kf::Date now;
    Label label;
    bool secondTicks;
  };
  // A bare date counts calendar days from Day 1, so the minute from 23:59 to 0:00 turns Day 1 into
  // Day 2. With a time, whole elapsed minutes count: 59 s is 0:00. From 24 hours on, the days
  // become the primary text and the rest the secondary: 1 June 9:15 to 4 June 11:20 is 3 days and
  // 2:05. Second ticks are expected just for the timed cases under a day.
  const Case cases[] = {
      {"2026-06-01", at(2026, 6, 1, 23, 59), shown(u"Day 1"), false},
      {"2026-06-01", at(2026, 6, 2, 0, 0), shown(u"Day 2"), false},
      {"2026-06-01 09:15", at(2026, 6, 1, 9, 15, 59), shown(u"0:00"), true},
      {"2026-06-01 09:15", at(2026, 6, 2, 9, 14, 59), shown(u"23:59"), true},
      {"2026-06-01 09:15", at(2026, 6, 2, 9, 15), shown(u"1 day", u"0:00"), false},
      {"2026-06-01 09:15", at(2026, 6, 4, 11, 20), shown(u"3 days", u"2:05"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto resolution = resolve(c.text, TimerMode::since, c.now);
    EXPECT_EQ(TimerInstantResolution::makeLabel(resolution, fixedFormatters()), c.label);
    EXPECT_EQ(TimerInstantResolution::needsSecondTicks(resolution), c.secondTicks);
  }
}

TEST(TimerInstantResolution, unreadableAndFutureInstantsAreErrors) {
  const kf::Date now = at(2026, 6, 1, 12, 0);
  const auto error = [](const char16_t* message) { return Label{Label::Error{message}}; };
  EXPECT_EQ(
      TimerInstantResolution::makeLabel(resolve("soon", TimerMode::alarm, now), fixedFormatters()),
      error(u"alarm needs a date (2026-12-25), a time (15:30), or both"));
  EXPECT_EQ(
      TimerInstantResolution::makeLabel(resolve("soon", TimerMode::since, now), fixedFormatters()),
      error(u"since needs a date (2026-06-01), a time (9:15), or both"));
  // Tomorrow's date is readable, so it gives FutureAnchor and its own message instead of the one
  // for a bad shape.
  const auto future = resolve("2026-06-02", TimerMode::since, now);
  EXPECT_EQ(future, TimerInstantResolution{TimerInstantResolution::FutureAnchor{}});
  EXPECT_EQ(TimerInstantResolution::makeLabel(future, fixedFormatters()),
            error(u"since needs a past instant"));
  EXPECT_FALSE(TimerInstantResolution::needsSecondTicks(future));
}

TEST(TimerInstantResolution, hoursAndMinutesNeverGoNegative) {
  // A negative count is held at zero, and leftover seconds are dropped, not rounded: 11279 s is
  // 3:07:59 and reads 3:07.
  EXPECT_EQ(formatHoursMinutes(-30), u"0:00");
  EXPECT_EQ(formatHoursMinutes(3 * 3600 + 7 * 60 + 59), u"3:07");
}

}  // namespace
}  // namespace kestrow::timers

namespace kestrow::timers {
namespace {

TEST(TimerInstantResolution, aTimerItemResolvesByItsOwnOrItsBlocksHint) {
  const kf::Date now = utcCalendar().date(2026, 6, 1, 12, 0).value();
  auto own = rendered::test::makeItem({.type = markup::ItemType::timer, .ownHint = u"since"});
  own->setParsedInstant(markup::TimerInstantParser::parse(u"2026-06-01"));
  EXPECT_TRUE(std::holds_alternative<TimerInstantResolution::Since>(
      TimerInstantResolution::resolve(*own, now, utcCalendar()).value));
  auto inBlock = rendered::test::makeItem({.type = markup::ItemType::timer, .blockHint = u"alarm"});
  inBlock->setParsedInstant(markup::TimerInstantParser::parse(u"13:00"));
  EXPECT_TRUE(std::holds_alternative<TimerInstantResolution::Alarm>(
      TimerInstantResolution::resolve(*inBlock, now, utcCalendar()).value));
  // The hint gives the mode but no instant was set on the item, so the result is InvalidShape,
  // which still carries the alarm mode for its message.
  const auto unparsed =
      rendered::test::makeItem({.type = markup::ItemType::timer, .ownHint = u"alarm"});
  EXPECT_EQ(TimerInstantResolution::resolve(*unparsed, now, utcCalendar()),
            (TimerInstantResolution{TimerInstantResolution::InvalidShape{TimerMode::alarm}}));
}

}  // namespace
}  // namespace kestrow::timers
