/*
 * Checks that timer text such as "7:30 Wake up" is read into a spec, and that a spec, a mode, a
 * current time and a calendar together give the right instant. parse works on the text alone;
 * targetDate brings in the time and the zone, taking the time either as a date or as a clock. The
 * parsing tests compare whole specs, while the fixture's tests feed parsed specs into targetDate.
 * Berlin and UTC calendars are both used, because the same spec must give different instants in
 * different zones.
 */
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/TimerInstantParser.h"

namespace {

namespace markup = kestrow::markup;
using markup::TimerInstantSpec;
using markup::TimerMode;
using markup::TimerInstantParser::parse;
using markup::TimerInstantParser::targetDate;

TEST(TimerInstantParser, readsExactlyTheAcceptedForms) {
  using Time = TimerInstantSpec::Time;
  using Date = TimerInstantSpec::Date;
  using DateTime = TimerInstantSpec::DateTime;
  struct Case {
    kf::TextView text;
    std::optional<TimerInstantSpec> expected;
  };
  // Builds the expected spec for rows with a name. Rows without one leave the name field at its
  // default, so comparing whole specs also proves that no name was made up.
  const auto named = [](TimerInstantSpec::Shape shape, kf::TextView name) {
    return TimerInstantSpec{.shape = shape, .name = kf::Text(name)};
  };
  // The whole text must match, with exactly one space between parts. After a date, a remainder
  // that starts like a clock time has to be a valid one: "25:00", "9:5" and "18:00x" fail the
  // whole text instead of becoming names, while "9am" and "Dinner 18:00" are names. The hour may
  // have one digit but the minute needs two, and dates must exist, so 29 February passes in 2028
  // and fails in 2026. A line break inside a name, including U+2028, is refused too.
  const std::vector<Case> cases{
      {u"7:30", TimerInstantSpec{.shape = Time{7, 30}}},
      {u"07:30", TimerInstantSpec{.shape = Time{7, 30}}},
      {u"0:00", TimerInstantSpec{.shape = Time{0, 0}}},
      {u"23:59", TimerInstantSpec{.shape = Time{23, 59}}},
      {u"7:30 Wake up", named(Time{7, 30}, u"Wake up")},
      {u"24:00", std::nullopt},
      {u"7:60", std::nullopt},
      {u"7:5", std::nullopt},
      {u"0730", std::nullopt},
      {u"7:30pm", std::nullopt},
      {u"123:00", std::nullopt},
      {u"７:30", std::nullopt},
      {u"2026-12-25", TimerInstantSpec{.shape = Date{2026, 12, 25}}},
      {u"2026-12-25 Christmas", named(Date{2026, 12, 25}, u"Christmas")},
      {u"2026-12-25 18:00", TimerInstantSpec{.shape = DateTime{2026, 12, 25, 18, 0}}},
      {u"2026-12-25 18:00 Dinner", named(DateTime{2026, 12, 25, 18, 0}, u"Dinner")},
      {u"2026-12-25 18:00 Dinner at 8", named(DateTime{2026, 12, 25, 18, 0}, u"Dinner at 8")},
      {u"2026-12-25 25:00", std::nullopt},
      {u"2026-12-25 9:5", std::nullopt},
      {u"2026-12-25 18:00x", std::nullopt},
      {u"2026-12-25 9am", named(Date{2026, 12, 25}, u"9am")},
      {u"2026-12-25 Dinner 18:00", named(Date{2026, 12, 25}, u"Dinner 18:00")},
      {u"2026-02-29", std::nullopt},
      {u"2028-02-29", TimerInstantSpec{.shape = Date{2028, 2, 29}}},
      {u"2026-13-01", std::nullopt},
      {u"2026-02-30", std::nullopt},
      {u"2026-2-5", std::nullopt},
      {u"2026/12/25", std::nullopt},
      {u"", std::nullopt},
      {u" 7:30", std::nullopt},
      {u"7:30 ", std::nullopt},
      {u"7:30  Wake", std::nullopt},
      {u"2026-12-25  18:00", std::nullopt},
      {u"2026-12-25 18:00  Dinner", std::nullopt},
      {u"7:30 Wake\nup", std::nullopt},
      {u"7:30 Wake\u2028up", std::nullopt},
      {u"7:30\tWake", std::nullopt},
      {u"Lunch 12:00", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(parse(c.text), c.expected);
  }
}

TEST(TimerInstantSpec, equalSpecsHashEqually) {
  const auto a = parse(u"2026-12-25 18:00 Dinner");
  const auto b = parse(u"2026-12-25 18:00 Dinner");
  // Stops the test before either optional is dereferenced below.
  ASSERT_TRUE(a && b);
  // Four specs go in and two of them are equal. If equal specs hashed differently, the set could
  // keep both and its size would be 4.
  std::unordered_set<TimerInstantSpec> set{*a, *b, *parse(u"18:00 Dinner"), *parse(u"2026-12-25")};
  EXPECT_EQ(set.size(), 3U);
}

class TimerTarget : public ::testing::Test {
 protected:
  const kf::Calendar berlin = kf::Calendar::gregorian(*kf::TimeZone::named("Europe/Berlin"));
  const kf::Calendar utc = kf::Calendar::gregorian(kf::TimeZone::utc());

  // Berlin wall-clock time. It suits times that occur once; where the clocks change, a wall-clock
  // time can be missing or occur twice, so the expected values there are given through inUtc.
  kf::Date local(int year, int month, int day, int hour, int minute, int second = 0) const {
    return *berlin.date(year, month, day, hour, minute, second);
  }
  // Names an instant without ambiguity, as UTC has no clock changes.
  kf::Date inUtc(int year, int month, int day, int hour, int minute) const {
    return *utc.date(year, month, day, hour, minute);
  }
};

TEST_F(TimerTarget, clockTimesFollowTheModeAroundTheFiringMinute) {
  struct Case {
    const char* name;
    kf::TextView spec;
    TimerMode mode;
    kf::Date now;
    std::optional<kf::Date> expected;
  };
  // The target's own minute still counts as now: at 10:00:45 both alarm and since give today's
  // 10:00, and at 10:01 the alarm moves to tomorrow. The move is by calendar day, not by 24 hours.
  // From 28 March 10:01 the next 10:00 in Berlin is 08:00 UTC, whereas 24 hours after the previous
  // 10:00 would be 09:00 UTC, or 11:00 on the wall. The skipped 2:30 becomes 3:30 summer time,
  // which is 01:30 UTC.
  const std::vector<Case> cases{
      {"alarm before", u"10:00", TimerMode::alarm, local(2026, 6, 10, 9, 59, 30),
       local(2026, 6, 10, 10, 0)},
      {"alarm in its minute", u"10:00", TimerMode::alarm, local(2026, 6, 10, 10, 0, 45),
       local(2026, 6, 10, 10, 0)},
      {"alarm a minute late", u"10:00", TimerMode::alarm, local(2026, 6, 10, 10, 1),
       local(2026, 6, 11, 10, 0)},
      {"alarm just before midnight", u"0:00", TimerMode::alarm, local(2026, 12, 31, 23, 59, 59),
       local(2027, 1, 1, 0, 0)},
      {"since in its minute", u"10:00", TimerMode::since, local(2026, 6, 10, 10, 0, 45),
       local(2026, 6, 10, 10, 0)},
      {"since before", u"10:00", TimerMode::since, local(2026, 6, 10, 9, 59),
       local(2026, 6, 9, 10, 0)},
      {"since after", u"10:00", TimerMode::since, local(2026, 6, 10, 15, 0),
       local(2026, 6, 10, 10, 0)},
      // Spring forward in Berlin (2026-03-29, 02:00 becomes 03:00): the day has 23 hours.
      {"alarm across the spring change", u"10:00", TimerMode::alarm, local(2026, 3, 28, 10, 1),
       inUtc(2026, 3, 29, 8, 0)},
      {"since across the spring change", u"10:00", TimerMode::since, local(2026, 3, 29, 9, 0),
       inUtc(2026, 3, 28, 9, 0)},
      {"a skipped time takes the same minutes after the gap", u"2:30", TimerMode::alarm,
       local(2026, 3, 28, 12, 0), inUtc(2026, 3, 29, 1, 30)},
      // Fall back (2026-10-25, 03:00 becomes 02:00): 02:30 happens twice.
      {"an alarm takes the first of a repeated time", u"2:30", TimerMode::alarm,
       local(2026, 10, 24, 12, 0), inUtc(2026, 10, 25, 0, 30)},
      {"a since timer takes the last of a repeated time", u"2:30", TimerMode::since,
       local(2026, 10, 25, 5, 0), inUtc(2026, 10, 25, 1, 30)},
      {"the firing minute of the second 02:30", u"2:30", TimerMode::alarm,
       inUtc(2026, 10, 25, 1, 30).addingSeconds(20), inUtc(2026, 10, 25, 1, 30)},
      {"once has no instant", u"10:00", TimerMode::once, local(2026, 6, 10, 9, 0), std::nullopt},
      {"repeating has no instant", u"10:00", TimerMode::repeating, local(2026, 6, 10, 9, 0),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto spec = parse(c.spec);
    // A row whose text failed to parse must end the test here, since the next line dereferences
    // the spec.
    ASSERT_TRUE(spec);
    EXPECT_EQ(targetDate(*spec, c.mode, c.now, berlin), c.expected);
  }
}

TEST_F(TimerTarget, datesAreTheStartOfTheirDayInTheCalendarsZone) {
  const auto christmas = *parse(u"2026-12-25");
  const auto dinner = *parse(u"2026-12-25 18:00 Dinner");
  // The clock stands after both dates on purpose. A spec with a date keeps its instant even when
  // that is past, unlike a bare clock time, which an alarm moves to the next day.
  const kf::FakeClock clock(local(2027, 3, 1, 12, 0));
  // Midnight on 25 December in Berlin, one hour ahead of UTC in winter, is 23:00 UTC on the 24th.
  EXPECT_EQ(targetDate(christmas, TimerMode::alarm, clock, berlin), inUtc(2026, 12, 24, 23, 0));
  EXPECT_EQ(targetDate(christmas, TimerMode::since, clock, utc), inUtc(2026, 12, 25, 0, 0));
  EXPECT_EQ(targetDate(dinner, TimerMode::alarm, clock, berlin), inUtc(2026, 12, 25, 17, 0));
  // These two modes have no instant even when the spec names a full date and time.
  for (TimerMode mode : {TimerMode::once, TimerMode::repeating}) {
    EXPECT_EQ(targetDate(christmas, mode, clock, berlin), std::nullopt);
    EXPECT_EQ(targetDate(dinner, mode, clock, berlin), std::nullopt);
  }
}

TEST_F(TimerTarget, theClockAndZoneAreTheOnesPassedIn) {
  const auto spec = *parse(u"10:00");
  kf::FakeClock clock(inUtc(2026, 6, 10, 9, 30));
  // 09:30 UTC is 11:30 in Berlin: the Berlin alarm is tomorrow's, the UTC one this morning's.
  EXPECT_EQ(targetDate(spec, TimerMode::alarm, clock, berlin), local(2026, 6, 11, 10, 0));
  // The same clock and spec give another day here, because 10:00 UTC is still half an hour away.
  EXPECT_EQ(targetDate(spec, TimerMode::alarm, clock, utc), inUtc(2026, 6, 10, 10, 0));
  // Goes from 09:30 to 10:00:45, inside the firing minute, so the target stays at today's 10:00.
  clock.advance(30 * 60 + 45);
  EXPECT_EQ(targetDate(spec, TimerMode::alarm, clock, utc), inUtc(2026, 6, 10, 10, 0));
  // Reaches 10:01:00 exactly, the first moment at which the alarm belongs to tomorrow.
  clock.advance(15);
  EXPECT_EQ(targetDate(spec, TimerMode::alarm, clock, utc), inUtc(2026, 6, 11, 10, 0));
}

}  // namespace
