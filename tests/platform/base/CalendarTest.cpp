/*
 * These tests check calendar arithmetic on absolute instants against hand-written ISO 8601 strings
 * whose offset states whether summer or winter time applies. Most build a calendar from a kind and
 * a time zone, ask it for a day, a week or fields, and compare the answer with a parsed literal.
 * Europe/Berlin supplies days of 23 and 25 hours, while UTC keeps the week numbering cases free of
 * offset changes. The tests of locale-dependent calendars install scoped overrides first, and
 * those must outlive the calls that read them.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Calendar.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Iso8601.h"

namespace {

// Dereferences the parse result unchecked, so only literals known to parse may be passed. The
// offset in the literal picks the instant; it does not set the zone a calendar reads it in.
kf::Date at(const char* iso) { return *kf::parseIso8601(iso); }

kf::TimeZone berlin() { return *kf::TimeZone::named("Europe/Berlin"); }

// Midnight to midnight is one calendar day however many hours pass, so the step must be made on
// the wall clock and not by adding 86400 seconds.
TEST(Calendar, daysAcrossDaylightSavingChangesKeepTheWallClock) {
  struct Case {
    const char* name;
    const char* instant;
    const char* startOfDay;
    const char* startOfNextDay;
    // Elapsed time between the two midnights: in spring they are 23:00Z and 22:00Z the next day,
    // hence 23.
    double hoursInDay;
  };
  // The autumn instant is the second 02:30 of that night, already at +01:00, while its midnight is
  // still at +02:00. Reusing the instant's own offset for the start of day would be an hour off.
  const Case cases[] = {
      {.name = "spring forward",
       .instant = "2026-03-29T15:00:00+02:00",
       .startOfDay = "2026-03-29T00:00:00+01:00",
       .startOfNextDay = "2026-03-30T00:00:00+02:00",
       .hoursInDay = 23},
      {.name = "fall back",
       .instant = "2026-10-25T02:30:00+01:00",
       .startOfDay = "2026-10-25T00:00:00+02:00",
       .startOfNextDay = "2026-10-26T00:00:00+01:00",
       .hoursInDay = 25},
      {.name = "ordinary day",
       .instant = "2026-05-15T23:59:59+02:00",
       .startOfDay = "2026-05-15T00:00:00+02:00",
       .startOfNextDay = "2026-05-16T00:00:00+02:00",
       .hoursInDay = 24},
  };
  const kf::Calendar calendar = kf::Calendar::gregorian(berlin());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::Date start = calendar.startOfDay(at(c.instant));
    EXPECT_EQ(start, at(c.startOfDay));
    const auto next = calendar.adding(kf::CalendarUnit::day, 1, start);
    // Stops the test here, since the lines below dereference the result.
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, at(c.startOfNextDay));
    EXPECT_EQ(next->secondsSince(start), c.hoursInDay * 3600);
    // Still one day in spring, where only 23 hours separate the two; dividing elapsed seconds by
    // 86400 would truncate to 0.
    EXPECT_EQ(calendar.difference(kf::CalendarUnit::day, start, *next), 1);
  }
}

TEST(Calendar, noonStepsAndWallClockConstruction) {
  const kf::Calendar calendar = kf::Calendar::gregorian(berlin());
  const kf::Date saturdayNoon = *calendar.date(2026, 3, 28, 12);
  EXPECT_EQ(saturdayNoon, at("2026-03-28T12:00:00+01:00"));
  // Midnight plus twelve hours would give 13:00+02:00 on this day, because the clock skips an hour
  // in between.
  EXPECT_EQ(calendar.noon(at("2026-03-29T01:00:00+01:00")), at("2026-03-29T12:00:00+02:00"));
  EXPECT_EQ(calendar.adding(kf::CalendarUnit::day, 1, saturdayNoon),
            at("2026-03-29T12:00:00+02:00"));
  // No 29 February lies in this span, so 365 days back lands on the same date a year earlier.
  EXPECT_EQ(calendar.adding(kf::CalendarUnit::day, -365, saturdayNoon),
            at("2025-03-28T12:00:00+01:00"));
  // 02:30 does not exist that night; it reads with the winter offset and lands after the gap.
  EXPECT_EQ(calendar.date(2026, 3, 29, 2, 30), at("2026-03-29T03:30:00+02:00"));
  // Out-of-range fields roll over.
  EXPECT_EQ(calendar.date(2026, 2, 31, 12), at("2026-03-03T12:00:00+01:00"));
  // Adding months clamps to the last day of the shorter month, unlike building a date from fields,
  // where 31 February rolls over into 3 March.
  EXPECT_EQ(calendar.adding(kf::CalendarUnit::month, 1, *calendar.date(2026, 1, 31, 12)),
            at("2026-02-28T12:00:00+01:00"));
  EXPECT_EQ(calendar.adding(kf::CalendarUnit::year, 1, *calendar.date(2024, 2, 29, 12)),
            at("2025-02-28T12:00:00+01:00"));
  // The count's low 32 bits are zero, so narrowing it to 32 bits would add nothing and return the
  // starting noon instead of no value.
  EXPECT_EQ(calendar.adding(kf::CalendarUnit::day, int64_t{1} << 40, saturdayNoon), std::nullopt);
  EXPECT_EQ(calendar.components(kf::Date{.secondsSinceReference = NAN}), std::nullopt);
}

TEST(Calendar, readsComponentsInItsTimeZone) {
  // Berlin is two hours ahead in May: 23:30:05Z on the 15th reads there as 01:30:05 on the 16th,
  // so day and weekday differ between the calendars.
  const kf::Date instant = at("2026-05-15T23:30:05Z");
  const auto utc = kf::Calendar::gregorian(kf::TimeZone::utc()).components(instant);
  const auto local = kf::Calendar::gregorian(berlin()).components(instant);
  ASSERT_TRUE(utc && local);
  EXPECT_EQ(utc->day, 15);
  EXPECT_EQ(utc->weekday, 6);  // Friday
  EXPECT_EQ(local->year, 2026);
  EXPECT_EQ(local->month, 5);
  EXPECT_EQ(local->day, 16);
  EXPECT_EQ(local->hour, 1);
  EXPECT_EQ(local->minute, 30);
  EXPECT_EQ(local->second, 5);
  EXPECT_EQ(local->weekday, 7);  // Saturday
}

TEST(Calendar, isoWeeksAroundNewYear) {
  struct Case {
    const char* instant;
    int weekday;
    int weekOfYear;
    // The year that owns the week, which can differ from the instant's calendar year on either
    // side of New Year.
    int yearForWeekOfYear;
    const char* weekStart;
  };
  // A week belongs to the year holding at least four of its days. The week from 2025-12-29 has
  // four days in 2026, so it is week 1; the week from 2026-12-28 has only three in 2027, so it
  // stays week 53 of 2026.
  const Case cases[] = {
      {.instant = "2025-12-29T10:00:00Z",
       .weekday = 2,
       .weekOfYear = 1,
       .yearForWeekOfYear = 2026,
       .weekStart = "2025-12-29T00:00:00Z"},
      {.instant = "2026-01-01T10:00:00Z",
       .weekday = 5,
       .weekOfYear = 1,
       .yearForWeekOfYear = 2026,
       .weekStart = "2025-12-29T00:00:00Z"},
      {.instant = "2027-01-01T10:00:00Z",
       .weekday = 6,
       .weekOfYear = 53,
       .yearForWeekOfYear = 2026,
       .weekStart = "2026-12-28T00:00:00Z"},
      {.instant = "2027-01-03T23:59:59Z",
       .weekday = 1,
       .weekOfYear = 53,
       .yearForWeekOfYear = 2026,
       .weekStart = "2026-12-28T00:00:00Z"},
      {.instant = "2027-01-04T00:00:00Z",
       .weekday = 2,
       .weekOfYear = 1,
       .yearForWeekOfYear = 2027,
       .weekStart = "2027-01-04T00:00:00Z"},
      {.instant = "2021-01-03T12:00:00Z",
       .weekday = 1,
       .weekOfYear = 53,
       .yearForWeekOfYear = 2020,
       .weekStart = "2020-12-28T00:00:00Z"},
  };
  const kf::Calendar calendar = kf::Calendar::iso8601(kf::TimeZone::utc());
  // Weekday numbers stay Sunday = 1 to Saturday = 7 even here; only the start of the week moves to
  // Monday, so a Sunday has weekday 1 yet closes its week.
  EXPECT_EQ(calendar.firstWeekday(), 2);
  EXPECT_EQ(calendar.minimumDaysInFirstWeek(), 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instant);
    const auto fields = calendar.components(at(c.instant));
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->weekday, c.weekday);
    EXPECT_EQ(fields->weekOfYear, c.weekOfYear);
    EXPECT_EQ(fields->yearForWeekOfYear, c.yearForWeekOfYear);
    EXPECT_EQ(calendar.startOfWeek(at(c.instant)), at(c.weekStart));
  }
  // The plain Gregorian calendar counts Sunday-first weeks with one day enough.
  const kf::Calendar gregorian = kf::Calendar::gregorian(kf::TimeZone::utc());
  EXPECT_EQ(gregorian.components(at("2027-01-01T10:00:00Z"))->weekOfYear, 1);
  EXPECT_EQ(gregorian.startOfWeek(at("2027-01-01T10:00:00Z")), at("2026-12-27T00:00:00Z"));
}

TEST(Calendar, weekStartsAcrossDaylightSavingInBerlin) {
  const kf::Calendar calendar = kf::Calendar::iso8601(berlin());
  // Sunday evening is the end of the ISO week, after the clock change, so the Monday found lies at
  // the earlier offset.
  const kf::Date monday = calendar.startOfWeek(at("2026-03-29T20:00:00+02:00"));
  EXPECT_EQ(monday, at("2026-03-23T00:00:00+01:00"));
  const auto nextMonday = calendar.adding(kf::CalendarUnit::day, 7, monday);
  EXPECT_EQ(nextMonday, at("2026-03-30T00:00:00+02:00"));
  EXPECT_EQ(nextMonday->secondsSince(monday), (7 * 24 - 1) * 3600);
}

TEST(Calendar, currentCalendarFollowsTheLocale) {
  // Declared outside the blocks so that it covers both current calendars, whatever locale is set
  // inside.
  const kf::ScopedCurrentTimeZone zone(kf::TimeZone::utc());
  {
    const kf::ScopedCurrentLocale locale("th_TH");
    const kf::Calendar calendar = kf::Calendar::current();
    EXPECT_EQ(calendar.identifier(), "buddhist");
    // The Buddhist year runs 543 ahead: 2026 + 543 = 2569.
    EXPECT_EQ(calendar.components(at("2026-05-15T12:00:00Z"))->year, 2569);
    EXPECT_EQ(calendar.timeZone(), kf::TimeZone::utc());
  }
  {
    const kf::ScopedCurrentLocale locale("de_DE");
    const kf::Calendar calendar = kf::Calendar::current();
    EXPECT_EQ(calendar.identifier(), "gregorian");
    EXPECT_EQ(calendar.firstWeekday(), 2);
  }
  // Gregorian stays Gregorian whatever the locale.
  const kf::ScopedCurrentLocale locale("th_TH");
  EXPECT_EQ(kf::Calendar::gregorian().components(at("2026-05-15T12:00:00Z"))->year, 2026);
}

// Calendars made again of a kind, zone and locale share what they were made of: each must still
// read as its own kind, zone and locale, however the ones made between them came and went.
TEST(Calendar, calendarsMadeAgainReadAsTheirKindZoneAndLocale) {
  struct Case {
    kf::CalendarKind kind;
    const char* zone;
    const char* locale;
    const char* identifier;
    int year;
    int hour;
    int firstWeekday;
  };
  // Rows are positional and must follow the field order. Neighbouring rows often differ in one
  // input: the first two only in zone, the fourth and fifth only in locale. The ISO row also
  // identifies as "gregorian", so its first weekday is what tells it from the first row.
  const Case cases[] = {
      {kf::CalendarKind::gregorian, "Europe/Berlin", "en_US_POSIX", "gregorian", 2026, 14, 1},
      {kf::CalendarKind::gregorian, "Asia/Tokyo", "en_US_POSIX", "gregorian", 2026, 21, 1},
      {kf::CalendarKind::iso8601, "Europe/Berlin", "en_US_POSIX", "gregorian", 2026, 14, 2},
      {kf::CalendarKind::current, "UTC", "th_TH", "buddhist", 2569, 12, 1},
      {kf::CalendarKind::current, "UTC", "de_DE", "gregorian", 2026, 12, 2},
      {kf::CalendarKind::current, "America/New_York", "en_US", "gregorian", 2026, 8, 1},
  };
  // None of these nine zones occurs in the cases, so they never repeat a combination tested above.
  const char* others[] = {"Europe/Paris",     "Europe/Lisbon",    "Asia/Kolkata",
                          "Australia/Sydney", "America/Chicago",  "America/Denver",
                          "Africa/Cairo",     "Pacific/Auckland", "Asia/Singapore"};
  const kf::Date instant = at("2026-05-15T12:00:00Z");
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << c.zone << ", " << c.locale
                                      << ", kind " << static_cast<int>(c.kind));
      const kf::Calendar calendar(c.kind, *kf::TimeZone::named(c.zone), c.locale);
      EXPECT_EQ(calendar.kind(), c.kind);
      EXPECT_EQ(calendar.timeZone().id(), c.zone);
      EXPECT_EQ(calendar.identifier(), c.identifier);
      EXPECT_EQ(calendar.firstWeekday(), c.firstWeekday);
      const auto components = calendar.components(instant);
      ASSERT_TRUE(components);
      EXPECT_EQ(components->year, c.year);
      EXPECT_EQ(components->hour, c.hour);
    }
    // Before the last round, more calendars are made than the ones kept.
    if (round == 1) {
      for (const char* zone : others) {
        EXPECT_EQ(kf::Calendar::gregorian(*kf::TimeZone::named(zone)).timeZone().id(), zone);
      }
    }
  }
}

}  // namespace
