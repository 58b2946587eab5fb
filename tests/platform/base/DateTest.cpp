/*
 * Covers the time primitives: dates as seconds from a reference instant, real and fake clocks,
 * time zones, and the ISO 8601 reader and writer. Dates are doubles compared with exact equality,
 * so several checks depend on how a value is rounded. The zone tests change process-wide or scoped
 * settings and put them back afterwards. The ISO tests hold the reader to one strict form and
 * check that the writer's output can be read again.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Iso8601.h"
#include "platform/base/TimeZone.h"

namespace {

TEST(Date, convertsBetweenReferenceAndUnixTime) {
  // The reference instant is the start of 2001 in UTC, 978307200 seconds after the Unix epoch. A
  // default-constructed date is that instant, so the Unix epoch sorts before it.
  EXPECT_EQ(kf::Date::fromUnix(978307200).secondsSinceReference, 0);
  EXPECT_EQ(kf::Date{.secondsSinceReference = 1.5}.unixTime(), 978307201.5);
  EXPECT_LT(kf::Date::fromUnix(0), kf::Date{});
  EXPECT_EQ(kf::Date{}.addingSeconds(90).secondsSince(kf::Date{.secondsSinceReference = 30}), 60);
  const double now = kf::Date::now().unixTime();
  // Reads the machine's real clock, so the check fails on a host whose time is set far in the
  // past.
  EXPECT_GT(now, 1.7e9);  // after November 2023
}

TEST(Date, readsFileTimesExactlyAndRepeatably) {
  const timespec mtime{.tv_sec = 1700000000, .tv_nsec = 123456789};
  const kf::Date first = kf::Date::fromTimespec(mtime);
  // A cached modification date is compared with == against a fresh stat.
  EXPECT_EQ(first, kf::Date::fromTimespec(mtime));
  // The grouping matters because the comparison is exact: whole seconds are subtracted first,
  // giving 721692800, and the fraction is added last. Adding the fraction to 1700000000 first
  // would round it more coarsely, as doubles of that size are about 0.24 µs apart, and the sum
  // could differ in the last bit.
  EXPECT_EQ(first.secondsSinceReference, (1700000000.0 - 978307200.0) + 0.123456789);
  // A double near 7e8 seconds resolves about 0.1 µs: nanoseconds beyond that are lost alike.
  EXPECT_LT(first, kf::Date::fromTimespec({.tv_sec = 1700000000, .tv_nsec = 123457789}));
  EXPECT_EQ(kf::Date::fromTimespec({.tv_sec = 978307200, .tv_nsec = 0}), kf::Date{});
}

TEST(Clock, fakeClockMovesOnlyWhenTold) {
  kf::FakeClock clock(kf::Date{.secondsSinceReference = 100});
  // Reads go through the base interface while changes go through the fake, so a holder of a plain
  // clock reference sees each change. Time may also be set backwards, even before the reference
  // instant.
  const kf::Clock& asClock = clock;
  EXPECT_EQ(asClock.now().secondsSinceReference, 100);
  clock.advance(2.5);
  EXPECT_EQ(asClock.now().secondsSinceReference, 102.5);
  clock.set(kf::Date{.secondsSinceReference = -7});
  EXPECT_EQ(asClock.now().secondsSinceReference, -7);
  EXPECT_GT(kf::systemClock().now().unixTime(), 1.7e9);
}

TEST(Clock, monotonicClocksNeverGoBack) {
  // Uptime is read first on purpose. Time goes on between the two reads, so the later continuous
  // value is at least as large even on a machine that has never been suspended.
  const int64_t uptime = kf::uptimeNanoseconds();
  const int64_t continuous = kf::continuousNanoseconds();
  // Boot time includes every suspend on top of the monotonic uptime.
  EXPECT_GE(continuous, uptime);
  // Greater or equal, because two quick reads may return the same value.
  EXPECT_GE(kf::uptimeNanoseconds(), uptime);
  EXPECT_GE(kf::continuousNanoseconds(), continuous);
}

TEST(TimeZone, namesZonesAndReportsOffsets) {
  const auto berlin = kf::TimeZone::named("Europe/Berlin");
  ASSERT_TRUE(berlin.has_value());
  EXPECT_EQ(berlin->id(), "Europe/Berlin");
  // The offset depends on the instant, not just the zone: one hour in January and two in July,
  // when Berlin is on summer time.
  EXPECT_EQ(berlin->offsetSeconds(*kf::parseIso8601("2026-01-15T12:00:00Z")), 3600);
  EXPECT_EQ(berlin->offsetSeconds(*kf::parseIso8601("2026-07-15T12:00:00Z")), 7200);
  EXPECT_EQ(kf::TimeZone::utc().offsetSeconds(kf::Date{}), 0);
  // An unknown name gives no zone rather than a silent fallback to UTC.
  EXPECT_EQ(kf::TimeZone::named("Mars/Olympus_Mons"), std::nullopt);
  EXPECT_FALSE(kf::TimeZone::current().id().empty());
}

TEST(TimeZone, currentZoneCanBeFixedForAScope) {
  const auto tokyo = *kf::TimeZone::named("Asia/Tokyo");
  const auto berlin = *kf::TimeZone::named("Europe/Berlin");
  {
    const kf::ScopedCurrentTimeZone outer(tokyo);
    EXPECT_EQ(kf::TimeZone::current(), tokyo);
    {
      const kf::ScopedCurrentTimeZone inner(berlin);
      EXPECT_EQ(kf::TimeZone::current(), berlin);
    }
    // Leaving the inner scope brings back the outer override, not the system zone, so nested
    // overrides must end in reverse order of their creation.
    EXPECT_EQ(kf::TimeZone::current(), tokyo);
  }
  EXPECT_NE(kf::TimeZone::current().id(), "");
}

TEST(TimeZone, currentZoneFollowsAChangeOfTZ) {
  const char* before = std::getenv("TZ");
  // Copied into a string because the pointer from getenv may stop being valid once setenv runs.
  // The optional keeps an unset variable apart from one set to empty text, which the restore below
  // relies on.
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  // Tokyo comes up twice with Berlin in between, so going back to a zone seen before has to be
  // noticed as well.
  for (const char* id : {"Asia/Tokyo", "Europe/Berlin", "Asia/Tokyo", "America/New_York"}) {
    SCOPED_TRACE(id);
    ::setenv("TZ", id, 1);
    // These are expectations, not assertions, so a failure still reaches the code below that
    // restores the variable for the rest of the process.
    EXPECT_EQ(kf::TimeZone::current().id(), id);
    EXPECT_EQ(kf::TimeZone::current().id(), id) << "asked again with nothing changed";
  }
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
}

TEST(Iso8601, readsInternetDateTimesWithZoneDesignator) {
  struct Case {
    std::string text;
    std::optional<double> unixTime;
  };
  // An offset is subtracted to reach UTC: 09:00 at +02:00 is 7200 seconds earlier than 09:00Z, and
  // at -05:30 it is 19800 seconds later. The refused rows each break one rule: fractions, a
  // missing zone, lower-case letters, an offset without a colon, stray spaces, or a field out of
  // range. Second 60 is refused too, so leap seconds cannot be read.
  const Case cases[] = {
      {.text = "2026-05-15T09:00:00Z", .unixTime = 1778835600},
      {.text = "2026-05-15T09:00:00+02:00", .unixTime = 1778828400},
      {.text = "2026-05-15T09:00:00-05:30", .unixTime = 1778855400},
      {.text = "2024-02-29T00:00:00Z", .unixTime = 1709164800},
      {.text = "1969-12-31T23:59:59Z", .unixTime = -1},
      {.text = "2026-05-15T09:00:00.5Z", .unixTime = std::nullopt},
      {.text = "2026-05-15T09:00:00.000+02:00", .unixTime = std::nullopt},
      {.text = "2026-05-15T09:00:00", .unixTime = std::nullopt},
      {.text = "2026-05-15 09:00:00Z", .unixTime = std::nullopt},
      {.text = "2026-05-15t09:00:00Z", .unixTime = std::nullopt},
      {.text = "2026-05-15T09:00:00z", .unixTime = std::nullopt},
      {.text = "2026-05-15T09:00:00+0200", .unixTime = std::nullopt},
      {.text = "2026-5-15T09:00:00Z", .unixTime = std::nullopt},
      {.text = " 2026-05-15T09:00:00Z", .unixTime = std::nullopt},
      {.text = "2026-05-15T09:00:00Z ", .unixTime = std::nullopt},
      {.text = "2025-02-29T00:00:00Z", .unixTime = std::nullopt},
      {.text = "2026-04-31T00:00:00Z", .unixTime = std::nullopt},
      {.text = "2026-13-01T00:00:00Z", .unixTime = std::nullopt},
      {.text = "2026-05-15T24:00:00Z", .unixTime = std::nullopt},
      {.text = "2026-05-15T09:60:00Z", .unixTime = std::nullopt},
      {.text = "2026-05-15T09:00:60Z", .unixTime = std::nullopt},
      {.text = "2026-05-15", .unixTime = std::nullopt},
      {.text = "", .unixTime = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto date = kf::parseIso8601(c.text);
    // Once both sides agree on whether there is a value, the check inside the branch below can
    // dereference both.
    ASSERT_EQ(date.has_value(), c.unixTime.has_value());
    if (date) {
      EXPECT_EQ(date->unixTime(), *c.unixTime);
    }
  }
}

TEST(Iso8601, writesWholeSecondsInUtc) {
  struct Case {
    double unixTime;
    std::string text;
  };
  // Fractions go down to the second before, not towards zero: -0.5 becomes 23:59:59 on the last
  // day of 1969, where plain truncation would give midnight of 1970.
  const Case cases[] = {
      {.unixTime = 1778835600, .text = "2026-05-15T09:00:00Z"},
      {.unixTime = 1778835600.999, .text = "2026-05-15T09:00:00Z"},
      {.unixTime = 978307200, .text = "2001-01-01T00:00:00Z"},
      {.unixTime = -0.5, .text = "1969-12-31T23:59:59Z"},
      {.unixTime = -62135596800, .text = "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kf::formatIso8601(kf::Date::fromUnix(c.unixTime)), c.text);
  }
  const kf::Date date = *kf::parseIso8601("2026-05-15T09:00:00+02:00");
  // The original offset is not kept. Text written at +02:00 comes back as 07:00Z, which is the
  // same instant, so reading it again gives an equal date.
  EXPECT_EQ(kf::formatIso8601(date), "2026-05-15T07:00:00Z");
  EXPECT_EQ(kf::parseIso8601(kf::formatIso8601(date)), date);
  // An instant far beyond any writable year gives empty text, so callers have to handle an empty
  // result.
  EXPECT_EQ(kf::formatIso8601(kf::Date{.secondsSinceReference = 1e300}), "");
}

TEST(Iso8601, fullDatesAreMidnightUtc) {
  EXPECT_EQ(kf::parseIsoFullDate("2026-05-20"), kf::Date::fromUnix(1779235200));
  EXPECT_EQ(kf::parseIsoFullDate("2024-02-29"), kf::Date::fromUnix(1709164800));
  for (const char* text : {"2025-02-29", "2026-5-20", "2026-05-20T00:00:00Z", "20260520", ""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(kf::parseIsoFullDate(text), std::nullopt);
  }
  // 86399.9 seconds after midnight is still the same day; rounding up would already name the 21st.
  // One second before the epoch belongs to the last day of 1969 in the same way.
  EXPECT_EQ(kf::formatIsoFullDate(kf::Date::fromUnix(1779235200 + 86399.9)), "2026-05-20");
  EXPECT_EQ(kf::formatIsoFullDate(kf::Date::fromUnix(-1)), "1969-12-31");
}

}  // namespace
