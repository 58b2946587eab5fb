/*
 * Pins down how instants become text and, for the stamp forms, how text becomes an instant again.
 * The tests feed fixed instants through day stamps, compact timestamps, patterns, styles,
 * skeletons and relative phrases, varying zone, locale and calendar around them. Two kinds of
 * output are kept apart: stamps meant to be read back, which must ignore the locale, and text for
 * people, which must follow it. Where a function takes its zone or locale from the current
 * settings, scoped overrides supply them for the length of one test or one row.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/DateFormat.h"
#include "platform/base/Iso8601.h"

namespace date_format_test {

// For literals known to be valid: the parse result is dereferenced unchecked, so the text needs
// whole seconds and a zone designator.
kf::Date at(const char* iso) { return *kf::parseIso8601(iso); }

// Dereferences the lookup unchecked, so pass only names that the zone database has.
kf::TimeZone zone(const char* id) { return *kf::TimeZone::named(id); }

TEST(DayStamp, writesTheDayInTheUsersZoneWithFixedDigits) {
  struct Case {
    const char* zoneId;
    const char* localeId;
    std::string stamp;
  };
  // 23:30 UTC is 16:30 on the 15th in Los Angeles but 01:30 on the 16th in Berlin and 08:30 on the
  // 16th in Tokyo. The Thai and Egyptian locales are there because their own conventions would
  // write the year 2569 or Arabic-Indic digits, and a stamp must show neither.
  const Case cases[] = {
      {.zoneId = "UTC", .localeId = "en_US", .stamp = "2026-05-15"},
      {.zoneId = "Europe/Berlin", .localeId = "de_DE", .stamp = "2026-05-16"},
      {.zoneId = "America/Los_Angeles", .localeId = "en_US", .stamp = "2026-05-15"},
      {.zoneId = "Asia/Tokyo", .localeId = "th_TH", .stamp = "2026-05-16"},
      {.zoneId = "Africa/Cairo", .localeId = "ar_EG", .stamp = "2026-05-16"},
  };
  const kf::Date instant = at("2026-05-15T23:30:00Z");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoneId);
    // The call under test gets only the instant, so zone and locale reach it through these
    // overrides. They end with each pass of the loop, before the next row sets its own.
    const kf::ScopedCurrentTimeZone current(zone(c.zoneId));
    const kf::ScopedCurrentLocale locale(c.localeId);
    EXPECT_EQ(kf::formatDayStamp(instant), c.stamp);
    // A day read back is the start of that day, which writes back as the same stamp.
    const auto day = kf::parseDayStamp(c.stamp);
    // Must stop here on failure, since the next line dereferences the result.
    ASSERT_TRUE(day.has_value());
    // The comparison is on stamps, not instants: reading back gives the start of the day, so the
    // original 23:30 UTC is lost.
    EXPECT_EQ(kf::formatDayStamp(*day), c.stamp);
  }
}

TEST(DayStamp, readsOnlyWholeStamps) {
  const kf::TimeZone berlin = zone("Europe/Berlin");
  EXPECT_EQ(kf::parseDayStamp("2026-05-15", berlin), at("2026-05-15T00:00:00+02:00"));
  // "2026-02-30" has the right shape but names no real day, and "2026-05-15x" begins with a valid
  // stamp; neither may be rolled over or cut short into a date.
  for (const char* text : {"", "2026-05-15x", "15.05.2026", "2026-02-30", "2026-05"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(kf::parseDayStamp(text, berlin), std::nullopt);
  }
}

TEST(DateFormat, patternOnlyFormsFollowLocaleAndCalendar) {
  const kf::Date instant = at("2026-05-15T12:00:00Z");
  const kf::TimeZone utc = kf::TimeZone::utc();
  // The Thai locale brings the Buddhist calendar, whose year is 543 ahead: 2026 + 543 = 2569.
  // Naming the Gregorian calendar explicitly, as in the next check, overrides that and keeps 2026.
  EXPECT_EQ(kf::formatDate(instant, "yyyy-MM-dd", "th_TH", utc), u"2569-05-15");
  EXPECT_EQ(kf::formatDate(instant, "yyyy-MM-dd", "th_TH", utc, kf::CalendarKind::gregorian),
            u"2026-05-15");
  // The escapes are the Arabic-Indic digits of 2026-05-15. A numeric pattern alone therefore does
  // not guarantee ASCII output; the locale has to be chosen as well.
  EXPECT_EQ(kf::formatDate(instant, "yyyy-MM-dd", "ar_EG", utc),
            u"\u0662\u0660\u0662\u0666-\u0660\u0665-\u0661\u0665");
  EXPECT_EQ(kf::formatDate(instant, "EEEE d MMMM", "de_DE", utc), u"Freitag 15 Mai");
  // A date that is not a number cannot be formatted, and the answer is empty text.
  EXPECT_EQ(kf::formatDate(kf::Date{.secondsSinceReference = NAN}, "yyyy", "en_US", utc), u"");
}

TEST(DateFormat, compactTimestampIsUtc) {
  // Tokyo is nine hours ahead, so a formatter that used the current zone would write 18:08:07
  // instead of 09:08:07.
  const kf::ScopedCurrentTimeZone current(zone("Asia/Tokyo"));
  const kf::Date instant = at("2026-05-15T09:08:07Z");
  EXPECT_EQ(kf::formatCompactTimestamp(instant), "20260515-090807");
  EXPECT_EQ(kf::parseCompactTimestamp("20260515-090807"), instant);
  // The seconds are required: a stamp cut to hours and minutes is refused, not filled up with
  // zeros.
  EXPECT_EQ(kf::parseCompactTimestamp("20260515-0908"), std::nullopt);
}

TEST(DateFormat, stylesFollowTheLocale) {
  struct Case {
    kf::DateStyle date;
    kf::DateStyle time;
    const char* localeId;
    kf::Text text;
  };
  // English medium and long dates look alike here only because "May" is its own abbreviation. The
  // escape before AM is a narrow no-break space, which an ordinary space would not equal. With
  // both styles set to none there is nothing to write, so the text is empty.
  const Case cases[] = {
      {kf::DateStyle::shortStyle, kf::DateStyle::none, "en_US", u"5/15/26"},
      {kf::DateStyle::mediumStyle, kf::DateStyle::none, "en_US", u"May 15, 2026"},
      {kf::DateStyle::longStyle, kf::DateStyle::none, "en_US", u"May 15, 2026"},
      {kf::DateStyle::shortStyle, kf::DateStyle::none, "de_DE", u"15.05.26"},
      {kf::DateStyle::mediumStyle, kf::DateStyle::shortStyle, "en_US",
       u"May 15, 2026, 9:05\u202FAM"},
      {kf::DateStyle::none, kf::DateStyle::shortStyle, "en_GB", u"09:05"},
      {kf::DateStyle::none, kf::DateStyle::none, "en_US", u""},
  };
  const kf::Date instant = at("2026-05-15T09:05:00Z");
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(kf::formatDateStyles(instant, c.date, c.time, c.localeId, kf::TimeZone::utc()),
              c.text);
  }
}

// Each call formats in its own styles, locale and zone, whatever the calls before it asked for:
// the same table twice, in an order that changes one of them from one case to the next.
TEST(DateFormat, stylesFollowTheZoneLocaleAndStylesOfEachCall) {
  struct Case {
    kf::DateStyle date;
    kf::DateStyle time;
    const char* localeId;
    const char* zoneId;
    kf::Text text;
  };
  using kf::DateStyle;
  // One instant, 09:05 UTC, read as 11:05 in Berlin, 18:05 in Tokyo and 23:05 on the previous day
  // in Honolulu, which is why the date there is the 14th. Neighbouring rows share most of their
  // settings, so a formatter wrongly kept from the row before would show up as a wrong hour, day
  // or language.
  const Case cases[] = {
      {DateStyle::none, DateStyle::shortStyle, "en_GB", "UTC", u"09:05"},
      {DateStyle::none, DateStyle::shortStyle, "en_GB", "Europe/Berlin", u"11:05"},
      {DateStyle::none, DateStyle::shortStyle, "en_GB", "Asia/Tokyo", u"18:05"},
      {DateStyle::none, DateStyle::shortStyle, "en_US", "Asia/Tokyo", u"6:05\u202FPM"},
      {DateStyle::shortStyle, DateStyle::none, "en_US", "Asia/Tokyo", u"5/15/26"},
      {DateStyle::shortStyle, DateStyle::none, "en_US", "Pacific/Honolulu", u"5/14/26"},
      {DateStyle::shortStyle, DateStyle::shortStyle, "en_US", "Pacific/Honolulu",
       u"5/14/26, 11:05\u202FPM"},
      {DateStyle::shortStyle, DateStyle::none, "de_DE", "Pacific/Honolulu", u"14.05.26"},
      {DateStyle::none, DateStyle::shortStyle, "en_GB", "UTC", u"09:05"},
      // The C/POSIX locale's clock is 24-hour; its dates stay as ICU writes them, quoted
      // literals included.
      {DateStyle::none, DateStyle::shortStyle, "en_US_POSIX", "Asia/Tokyo", u"18:05"},
      {DateStyle::shortStyle, DateStyle::shortStyle, "en_US_POSIX", "UTC", u"5/15/26, 09:05"},
      {DateStyle::longStyle, DateStyle::shortStyle, "en_US_POSIX", "UTC", u"May 15, 2026 at 09:05"},
      {DateStyle::shortStyle, DateStyle::none, "en_US_POSIX", "UTC", u"5/15/26"},
  };
  const kf::Date instant = at("2026-05-15T09:05:00Z");
  // The second round starts with the first row straight after the last one and asks again for
  // combinations already used, so results must not depend on whether a setting is new or repeated.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.zoneId);
      SCOPED_TRACE(kf::toUtf8(c.text));
      EXPECT_EQ(kf::formatDateStyles(instant, c.date, c.time, c.localeId, zone(c.zoneId)), c.text);
    }
  }
}

TEST(DateFormat, timeOfDayFollowsTheChosenClock) {
  const kf::ScopedCurrentLocale locale("de_DE");
  const kf::TimeZone berlin = zone("Europe/Berlin");
  const kf::Date instant = at("2026-05-15T19:05:00+02:00");
  // A forced twelve-hour clock writes an ordinary space and "PM" even under a German locale,
  // unlike the styled English times above with their narrow space. The locale default then falls
  // back to the 24-hour form that German uses.
  EXPECT_EQ(kf::formatTimeOfDay(instant, kf::HourCycle::twelveHour, berlin), u"7:05 PM");
  EXPECT_EQ(kf::formatTimeOfDay(instant, kf::HourCycle::twentyFourHour, berlin), u"19:05");
  EXPECT_EQ(kf::formatTimeOfDay(instant, kf::HourCycle::localeDefault, berlin), u"19:05");
}

TEST(DateFormat, skeletonsPickTheLocalesPattern) {
  struct Case {
    const char* skeleton;
    const char* localeId;
    kf::Text text;
  };
  // In an ICU skeleton "j" asks for the hour in the locale's preferred cycle, which is why "jm"
  // gives 9:05 AM for en_US and 09:05 for en_GB. The skeleton names the fields only; order and
  // punctuation come from the locale, as in "15. Mai 2026".
  const Case cases[] = {
      {"jm", "en_US", u"9:05\u202FAM"},
      {"jm", "en_GB", u"09:05"},
      {"yMMMd", "en_US", u"May 15, 2026"},
      {"yMMMd", "de_DE", u"15. Mai 2026"},
      {"yMMMdjm", "en_US", u"May 15, 2026, 9:05\u202FAM"},
      {"jm", "en_US_POSIX", u"09:05"},
  };
  const kf::Date instant = at("2026-05-15T09:05:00Z");
  for (const auto& c : cases) {
    // The first piece has to be a std::string, since two C strings cannot be joined with +.
    SCOPED_TRACE(std::string(c.skeleton) + " " + c.localeId);
    EXPECT_EQ(kf::formatSkeleton(instant, c.skeleton, c.localeId, kf::TimeZone::utc()), c.text);
  }
}

TEST(DateFormat, relativePhraseUsesTheLargestNonZeroUnit) {
  struct Case {
    const char* date;
    kf::RelativeUnitsStyle style;
    kf::Text text;
  };
  using enum kf::RelativeUnitsStyle;
  // Units are cut down, not rounded: 47 hours ahead is "in 1 day", 48 hours "in 2 days", and ten
  // days "in 1 week". From 15 May to 1 July is one full month and some days, so "in 1 month". A
  // zero difference falls back to seconds and is worded as future.
  const Case cases[] = {
      {"2026-05-15T12:00:00Z", full, u"in 0 seconds"},
      {"2026-05-15T12:00:42Z", full, u"in 42 seconds"},
      {"2026-05-15T09:00:00Z", full, u"3 hours ago"},
      {"2026-05-15T09:00:00Z", abbreviated, u"3 hr. ago"},
      {"2026-05-17T11:00:00Z", full, u"in 1 day"},
      {"2026-05-17T12:00:00Z", full, u"in 2 days"},
      {"2026-05-25T12:00:00Z", full, u"in 1 week"},
      {"2026-07-01T12:00:00Z", full, u"in 1 month"},
      {"2024-05-15T12:00:00Z", abbreviated, u"2 yr. ago"},
  };
  const kf::Date reference = at("2026-05-15T12:00:00Z");
  // Months and years differ in length, so the difference is taken in a calendar; fixing it to UTC
  // keeps the day borders the same on each machine.
  const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(kf::formatRelative(at(c.date), reference, c.style, "en_US", calendar), c.text);
  }
}

}  // namespace date_format_test
