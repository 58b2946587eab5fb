/*
 * Checks calendar days, the clock that supplies today's day, and the number convention used when
 * reading formulas. A FormulaDate is a year, month and day without a zone; a calendar is passed in
 * wherever days are counted or an instant is converted. FormulaClock joins a time provider and a
 * calendar provider and keeps the day it worked out for a short while, so its tests drive both
 * providers by hand and count the reads. Range errors come back as results with a message, which
 * the tests compare word for word.
 */
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/math/FormulaClock.h"
#include "core/math/FormulaDate.h"
#include "core/math/MathInputConvention.h"
#include "platform/base/JsonReader.h"
#include "platform/base/TimeZone.h"

namespace kestrow::math {
namespace {

// Shorthand for dates known to be real. Dates that may be refused go through FormulaDate::make,
// whose result can be inspected.
FormulaDate day(int64_t year, int64_t month, int64_t dayOfMonth) {
  return FormulaDate::make(year, month, dayOfMonth).value();
}

kf::Calendar zoned(const char* zone) {
  return kf::Calendar::gregorian(kf::TimeZone::named(zone).value());
}

TEST(FormulaDate, acceptsOnlyRealDaysInRange) {
  struct Case {
    int64_t year, month, day;
    bool valid;
  };
  const Case cases[] = {
      {.year = 2024, .month = 2, .day = 29, .valid = true},
      {.year = 2023, .month = 2, .day = 29, .valid = false},
      {.year = 2024, .month = 4, .day = 31, .valid = false},
      {.year = 2024, .month = 1, .day = 0, .valid = false},
      {.year = 2024, .month = 13, .day = 1, .valid = false},
      {.year = 0, .month = 1, .day = 1, .valid = false},
      {.year = 10000, .month = 1, .day = 1, .valid = false},
      {.year = 1, .month = 1, .day = 1, .valid = true},
      {.year = 9999, .month = 12, .day = 31, .valid = true},
      {.year = -1, .month = 1, .day = 1, .valid = false},
      {.year = int64_t{1} << 40, .month = 1, .day = 1, .valid = false},
      // Before the Gregorian reform the calendar is Julian: 1500 is a leap year there, and
      // the ten days skipped in October 1582 never existed.
      {.year = 1500, .month = 2, .day = 29, .valid = true},
      {.year = 1582, .month = 10, .day = 10, .valid = false},
      {.year = 1582, .month = 10, .day = 15, .valid = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    const auto date = FormulaDate::make(c.year, c.month, c.day);
    EXPECT_EQ(date.has_value(), c.valid);
    // An accepted date must keep its parts as given. A calendar that rolled 30 February over into
    // March would be caught here.
    if (date) {
      EXPECT_EQ(date->year(), c.year);
      EXPECT_EQ(date->month(), c.month);
      EXPECT_EQ(date->day(), c.day);
    }
  }
}

TEST(FormulaDate, readsAndWritesTheTextForm) {
  EXPECT_EQ(day(5, 3, 7).iso8601(), "0005-03-07");
  EXPECT_EQ(day(2024, 12, 31).iso8601(), "2024-12-31");

  struct Case {
    const char* text;
    bool shape;
    std::optional<std::string> parsed;
  };
  // Shape and validity are separate questions: "2024-02-30" has the right form but is not a day,
  // so it has the shape and still does not parse. The row with the non-ASCII digit is 11 bytes in
  // UTF-8 but 10 units in UTF-16, the length of a proper date, so in UTF-16 the digit check and
  // not the length has to refuse it.
  const Case cases[] = {
      {.text = "2024-01-05", .shape = true, .parsed = "2024-01-05"},
      {.text = "0005-03-07", .shape = true, .parsed = "0005-03-07"},
      {.text = "2024-02-30", .shape = true, .parsed = std::nullopt},
      {.text = "0000-01-01", .shape = true, .parsed = std::nullopt},
      {.text = "2024-1-05", .shape = false, .parsed = std::nullopt},
      {.text = "2024/01/05", .shape = false, .parsed = std::nullopt},
      {.text = " 2024-01-05", .shape = false, .parsed = std::nullopt},
      {.text = "2024-01-05 ", .shape = false, .parsed = std::nullopt},
      {.text = "2024-01-0\xD9\xA3", .shape = false, .parsed = std::nullopt},
      {.text = "+024-01-05", .shape = false, .parsed = std::nullopt},
      {.text = "", .shape = false, .parsed = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormulaDate::hasISO8601Shape(std::string_view(c.text)), c.shape);
    const auto date = FormulaDate::fromIso8601(std::string_view(c.text));
    EXPECT_EQ(date ? std::optional(date->iso8601()) : std::nullopt, c.parsed);
    // Runs the same row through the UTF-16 overloads, which must agree with the UTF-8 ones.
    const kf::Text utf16 = kf::toUtf16(c.text);
    EXPECT_EQ(FormulaDate::hasISO8601Shape(kf::TextView(utf16)), c.shape);
    EXPECT_EQ(FormulaDate::fromIso8601(kf::TextView(utf16)), date);
  }
}

TEST(FormulaDate, ordersByYearThenMonthThenDay) {
  // In the first two pairs the later date has the smaller day, and in the first also the smaller
  // month, so comparing the fields in the wrong order would fail.
  EXPECT_LT(day(2023, 12, 31), day(2024, 1, 1));
  EXPECT_LT(day(2024, 1, 31), day(2024, 2, 1));
  EXPECT_LT(day(2024, 2, 1), day(2024, 2, 2));
  EXPECT_EQ(day(2024, 2, 1), day(2024, 2, 1));
}

TEST(FormulaDate, movesByWholeDays) {
  const kf::Calendar calendar = zoned("Europe/Berlin");
  EXPECT_EQ(day(2024, 3, 1).adding(-1, calendar).value(), day(2024, 2, 29));
  EXPECT_EQ(day(2024, 3, 1).daysSince(day(2024, 2, 1), calendar).value(), 29);
  EXPECT_EQ(day(2024, 2, 1).daysSince(day(2024, 3, 1), calendar).value(), -29);
  // Across the spring and autumn changes of the zone, a day stays a day.
  EXPECT_EQ(day(2024, 3, 30).adding(2, calendar).value(), day(2024, 4, 1));
  // 27 October 2024 has 25 hours in Berlin. The step from the 26th to the 28th below therefore
  // spans 49 hours and must still count as 2 days, which dividing seconds by 86,400 and rounding
  // up would get wrong.
  EXPECT_EQ(day(2024, 10, 26).adding(1, calendar).value(), day(2024, 10, 27));
  EXPECT_EQ(day(2024, 10, 28).daysSince(day(2024, 10, 26), calendar).value(), 2);
  // Across the calendar reform, days follow the calendar actually in use.
  EXPECT_EQ(day(1582, 10, 4).adding(1, calendar).value(), day(1582, 10, 15));
}

TEST(FormulaDate, refusesToLeaveTheYearRange) {
  const kf::Calendar calendar = zoned("UTC");
  struct Case {
    FormulaDate start;
    int64_t days;
  };
  // Besides one step past either end, the counts include values beyond 32 bits and the extremes of
  // int64_t, which must end in the error and not wrap around to a valid day. 3,000,000 days are
  // about 8,200 years, so from 2024 they lead past the year 9999.
  const Case cases[] = {
      {.start = day(9999, 12, 31), .days = 1},
      {.start = day(1, 1, 1), .days = -1},
      {.start = day(2024, 1, 1), .days = int64_t{1} << 31},
      {.start = day(2024, 1, 1), .days = INT64_MAX},
      {.start = day(2024, 1, 1), .days = INT64_MIN},
      {.start = day(2024, 1, 1), .days = 3'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.iso8601() << " + " << c.days);
    const auto moved = c.start.adding(c.days, calendar);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message, "Date arithmetic overflow");
  }
  // The whole range is reachable: two days longer than a proleptic Gregorian count, because
  // the Julian year 1 starts two days earlier.
  EXPECT_EQ(day(1, 1, 1).adding(3'652'060, calendar)->iso8601(), "9999-12-31");
  // The same count leads back to the first day, so both ends of the range are reached exactly.
  EXPECT_EQ(day(9999, 12, 31).adding(-3'652'060, calendar)->iso8601(), "0001-01-01");
}

TEST(FormulaDate, addingThenDaysSinceGivesTheCountBack) {
  const kf::Calendar calendar = zoned("America/New_York");
  // A fixed seed, so that runs with the same standard library repeat the same dates.
  std::mt19937_64 random(25);
  // Days stop at 28 so that February needs no special case.
  std::uniform_int_distribution<int64_t> years(1, 9999), months(1, 12), days(1, 28);
  // 400,000 days are about 1,095 years, so starts near either end of the range can leave it. That
  // is why the loop accepts the overflow error as a valid outcome.
  std::uniform_int_distribution<int64_t> counts(-400'000, 400'000);
  for (int i = 0; i < 300; ++i) {
    const FormulaDate start = day(years(random), months(random), days(random));
    const int64_t count = counts(random);
    SCOPED_TRACE(testing::Message() << start.iso8601() << " + " << count);
    const auto moved = start.adding(count, calendar);
    if (!moved) {
      EXPECT_EQ(moved.error().message, "Date arithmetic overflow");
      continue;
    }
    EXPECT_EQ(moved->daysSince(start, calendar).value(), count);
  }
}

TEST(FormulaDate, readsTheDayOfAnInstantInTheCalendarsZone) {
  // 2024-03-10 23:30 UTC is already 11 March in Tokyo.
  const kf::Date instant = kf::Date::fromUnix(1710113400);
  EXPECT_EQ(FormulaDate::fromDate(instant, zoned("UTC")), day(2024, 3, 10));
  EXPECT_EQ(FormulaDate::fromDate(instant, zoned("Asia/Tokyo")), day(2024, 3, 11));
  // A day becomes an instant at noon in the calendar's zone: 12:00 in Tokyo is 03:00 UTC, the
  // value expected below.
  const kf::Date noon = day(2024, 3, 10).date(zoned("Asia/Tokyo")).value();
  EXPECT_EQ(noon.unixTime(), 1710039600);
}

TEST(FormulaClock, readsTheInjectedProviders) {
  int calls = 0;
  const FormulaClock clock(
      [&] {
        ++calls;
        return kf::Date::fromUnix(1710113400);
      },
      [] { return zoned("Asia/Tokyo"); });
  EXPECT_EQ(clock.today().value(), day(2024, 3, 11));
  EXPECT_EQ(clock.now().unixTime(), 1710113400);
  // One read of the time for today() and one for now(); today() must not ask twice, as the two
  // answers could fall on different days.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(clock.calendar().timeZone().id(), "Asia/Tokyo");
}

TEST(FormulaClock, defaultsToTheSystemClockAndCurrentZone) {
  const kf::ScopedCurrentTimeZone zone(kf::TimeZone::named("Pacific/Auckland").value());
  const FormulaClock clock;
  EXPECT_EQ(clock.calendar().timeZone().id(), "Pacific/Auckland");
  EXPECT_EQ(clock.calendar().kind(), kf::CalendarKind::gregorian);
  const auto today = clock.today();
  ASSERT_TRUE(today);
  // The real system clock is in use here, so a lower bound is all that can be checked.
  EXPECT_GE(today->year(), 2024);
}

// The day is kept between calendar reads: each answer is the day the calendar last read gives
// the instant, and the calendar is read again at a new day (midnight, a 23-hour day's end, a
// clock set back) and once the kept read is a second old, so a zone change shows then.
TEST(FormulaClock, keepsTheDayUntilItEndsOrTheCalendarIsReadAgain) {
  struct Case {
    const char* name;
    double unixTime;
    const char* zone;  // what the calendar provider gives now
    FormulaDate expected;
    // Whether this call to today() must ask the calendar provider again.
    bool readsCalendar;
  };
  // The order of the rows matters, since they share one clock and each builds on what it kept.
  // Midnight comes 0.5 s after the previous read, so it is the new day and not the age that forces
  // a read. 31 March lasts 82,800 s, from 1711839600 to 1711922400; a clock that assumed 86,400 s
  // would still answer 31 March at the midnight after it. At 1711908000 it is 20:00 in Berlin but
  // already 1 April in Tokyo, and that shows once the kept read is a second old.
  const Case cases[] = {
      {.name = "first call",
       .unixTime = 1711796400,
       .zone = "Europe/Berlin",
       .expected = day(2024, 3, 30),
       .readsCalendar = true},
      {.name = "half a second on",
       .unixTime = 1711796400.5,
       .zone = "Europe/Berlin",
       .expected = day(2024, 3, 30),
       .readsCalendar = false},
      {.name = "a second on, before midnight",
       .unixTime = 1711839599.5,
       .zone = "Europe/Berlin",
       .expected = day(2024, 3, 30),
       .readsCalendar = true},
      {.name = "just before midnight",
       .unixTime = 1711839599.9,
       .zone = "Europe/Berlin",
       .expected = day(2024, 3, 30),
       .readsCalendar = false},
      {.name = "midnight",
       .unixTime = 1711839600,
       .zone = "Europe/Berlin",
       .expected = day(2024, 3, 31),
       .readsCalendar = true},
      {.name = "just after midnight",
       .unixTime = 1711839600.3,
       .zone = "Europe/Berlin",
       .expected = day(2024, 3, 31),
       .readsCalendar = false},
      {.name = "the end of a 23-hour day",
       .unixTime = 1711922399.5,
       .zone = "Europe/Berlin",
       .expected = day(2024, 3, 31),
       .readsCalendar = true},
      {.name = "the midnight after it",
       .unixTime = 1711922400,
       .zone = "Europe/Berlin",
       .expected = day(2024, 4, 1),
       .readsCalendar = true},
      {.name = "the clock set back a day",
       .unixTime = 1711908000,
       .zone = "Europe/Berlin",
       .expected = day(2024, 3, 31),
       .readsCalendar = true},
      {.name = "a zone change under a second",
       .unixTime = 1711908000.5,
       .zone = "Asia/Tokyo",
       .expected = day(2024, 3, 31),
       .readsCalendar = false},
      {.name = "a zone change a second on",
       .unixTime = 1711908001,
       .zone = "Asia/Tokyo",
       .expected = day(2024, 4, 1),
       .readsCalendar = true},
      {.name = "the clock set back in the day",
       .unixTime = 1711908000.2,
       .zone = "Asia/Tokyo",
       .expected = day(2024, 4, 1),
       .readsCalendar = true},
  };
  double now = 0;
  const char* zone = nullptr;
  int reads = 0;
  // The providers capture by reference, so changing now and zone in the loop changes what the
  // clock sees at its next read.
  const FormulaClock clock([&] { return kf::Date::fromUnix(now); },
                           [&] {
                             ++reads;
                             return zoned(zone);
                           });
  // The zone the clock last read, which can lag behind the current one. It is null until the first
  // read, so the first row has to be one that reads the calendar.
  const char* readZone = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    now = c.unixTime;
    zone = c.zone;
    const int readsBefore = reads;
    const auto today = clock.today();
    ASSERT_TRUE(today);
    EXPECT_EQ(reads - readsBefore, c.readsCalendar ? 1 : 0);
    if (c.readsCalendar) readZone = c.zone;
    EXPECT_EQ(*today, c.expected);
    // Works the day out afresh in the zone last read, as a check on the table itself. It calls
    // zoned directly, so the read count is not touched.
    EXPECT_EQ(*today, FormulaDate::fromDate(kf::Date::fromUnix(now), zoned(readZone)));
  }
}

TEST(FormulaClock, todayOutsideTheYearRangeIsAnError) {
  // About 31,700 years before 1970, far below year 1. The failure has to come back as an error
  // from today().
  const FormulaClock clock([] { return kf::Date::fromUnix(-1e12); }, [] { return zoned("UTC"); });
  EXPECT_EQ(clock.today().error().message, "Invalid calendar date");
}

TEST(MathInputConvention, separatesArgumentsByConvention) {
  EXPECT_TRUE(isArgumentSeparator(MathInputConvention::canonical, u","));
  EXPECT_FALSE(isArgumentSeparator(MathInputConvention::commaDecimal, u","));
  // The semicolon separates arguments under every convention, and the separator must be the whole
  // text, so ";;" is refused.
  for (const MathInputConvention convention : allMathInputConventions) {
    EXPECT_TRUE(isArgumentSeparator(convention, u";"));
    EXPECT_FALSE(isArgumentSeparator(convention, u";;"));
    EXPECT_FALSE(isArgumentSeparator(convention, u"."));
  }
}

TEST(MathInputConvention, travelsAsItsRawValue) {
  EXPECT_EQ(toJson(MathInputConvention::canonical), kf::Json("canonical"));
  using Decode = kf::JsonDecode<MathInputConvention>;
  // The raw value is matched by exact case and must be a JSON string; a number is refused and not
  // taken as an index.
  EXPECT_EQ(Decode::decode(kf::Json("commaDecimal"), "").value(),
            MathInputConvention::commaDecimal);
  EXPECT_FALSE(Decode::decode(kf::Json("CommaDecimal"), ""));
  EXPECT_FALSE(Decode::decode(kf::Json("comma"), ""));
  EXPECT_FALSE(Decode::decode(kf::Json(1), ""));
  EXPECT_EQ(mathInputConventionFromRawValue("canonical"), MathInputConvention::canonical);
  EXPECT_EQ(mathInputConventionFromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace kestrow::math
