/*
 * Checks the readers that turn metadata text into due dates, date ranges, alarms, durations and
 * priorities. The due-date tests share a fixture with a fixed clock and a Berlin calendar, so
 * words such as tomorrow give the same instant on each run; the other readers take the text alone.
 * Text that can't be read gives nullopt, while fromRawValue still keeps it as written.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/markup/MetadataAlarm.h"
#include "core/markup/MetadataDueDate.h"
#include "core/markup/MetadataDuration.h"
#include "core/markup/MetadataPriority.h"
#include "platform/base/Iso8601.h"

namespace {

using namespace kestrow::markup;

kf::Date at(const char* iso) { return *kf::parseIso8601(iso); }
kf::TimeZone zone(const char* id) { return *kf::TimeZone::named(id); }

// Wednesday 13 May 2026, 10:00 in Berlin.
class MetadataDates : public testing::Test {
 protected:
  kf::FakeClock clock{at("2026-05-13T10:00:00+02:00")};
  // The context holds a pointer to clock, so the two live and end together in the fixture.
  MetadataDateContext berlin{.clock = &clock,
                             .calendar = kf::Calendar::gregorian(zone("Europe/Berlin"))};
};

TEST_F(MetadataDates, dueDateReadsIsoNumericAndNaturalForms) {
  struct Case {
    const char16_t* text;
    std::optional<kf::Date> date;
  };
  // A day without a time becomes noon in the context's zone, while a text with a time and offset
  // keeps its exact instant: 09:00 at +05:30 is 03:30 UTC. February 2026 has 28 days, so its 31st
  // rolls three days on to 3 March, still winter time at +01:00. Month 13 and day 32 are refused
  // instead. Friday is counted from the fixed Wednesday, which gives the 15th.
  const Case cases[] = {
      {u"2026-05-15", at("2026-05-15T12:00:00+02:00")},
      {u"2026/5/15", at("2026-05-15T12:00:00+02:00")},
      {u" 2026-05-15\t", at("2026-05-15T12:00:00+02:00")},
      {u"2026--05/15", at("2026-05-15T12:00:00+02:00")},
      {u"+2026-05-15", at("2026-05-15T12:00:00+02:00")},
      {u"2026-02-31", at("2026-03-03T12:00:00+01:00")},  // rolled over by the calendar
      {u"2026-05-15T09:00:00Z", at("2026-05-15T09:00:00Z")},
      {u"2026-05-15T09:00:00+05:30", at("2026-05-15T03:30:00Z")},
      // Outside the numeric bounds, then read by the detector, which has no year bounds.
      {u"1899-12-31", at("1899-12-31T12:00:00+01:00")},
      {u"3000-01-01", at("3000-01-01T12:00:00+01:00")},
      {u"2026-13-01", std::nullopt},
      {u"2026-05-32", std::nullopt},
      {u"2026-05", std::nullopt},
      {u"tomorrow", at("2026-05-14T12:00:00+02:00")},
      {u"due friday at 3pm please", at("2026-05-15T15:00:00+02:00")},
      {u"soon-ish", std::nullopt},
      {u"", std::nullopt},
      {u"  ", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    EXPECT_EQ(MetadataDueDate::parse(test.text, berlin), test.date);
  }
}

TEST_F(MetadataDates, detectorRangeOnlyForNaturalDatesInTheTrimmedText) {
  const auto natural = MetadataDueDate::parseWithDetectorRange(u"  call mum tomorrow", berlin);
  ASSERT_TRUE(natural.has_value());
  // Counted after trimming: call and mum with their spaces take 4 + 1 + 3 + 1 = 9 units, and
  // tomorrow has 8. In the untrimmed text the start would be 11.
  EXPECT_EQ(natural->detectorRange, (kf::Range{9, 8}));
  const auto numeric = MetadataDueDate::parseWithDetectorRange(u"2026-05-15", berlin);
  ASSERT_TRUE(numeric.has_value());
  EXPECT_EQ(numeric->detectorRange, std::nullopt);
}

TEST_F(MetadataDates, saysWhetherTheValueGaveATimeOfDay) {
  // The noon filled in for a bare day doesn't count as a time of day.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"2026-05-15T09:00:00Z", true},
      {u"tomorrow at 3pm", true},
      {u"2026-05-15", false},
      {u"Tomorrow", false},
      {u"tomorrow", false},
  };
  for (const auto& [text, hasTime] : cases) {
    SCOPED_TRACE(kf::toUtf8(text));
    const auto detected = MetadataDueDate::parseWithDetectorRange(text, berlin);
    ASSERT_TRUE(detected.has_value());
    EXPECT_EQ(detected->hasTime, hasTime);
  }
}

TEST_F(MetadataDates, numericDayWritesBackAsWrittenInEveryZone) {
  for (const char* id :
       {"Europe/Berlin", "America/Los_Angeles", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    SCOPED_TRACE(id);
    const MetadataDateContext context{.clock = &clock,
                                      .calendar = kf::Calendar::gregorian(zone(id))};
    // The same context reads and formats the day, which keeps it the 15th even in zones far east
    // and far west. rawValue keeps the outer spaces that parsing ignores.
    const auto due = MetadataDueDate::fromRawValue(u" 2026-05-15 ", context);
    EXPECT_EQ(due.rawValue, u" 2026-05-15 ");
    EXPECT_EQ(due.formattedDate(context), u"2026-05-15");
  }
  const auto undated = MetadataDueDate::fromRawValue(u"due soon-ish", berlin);
  EXPECT_EQ(undated.rawValue, u"due soon-ish");
  EXPECT_EQ(undated.formattedDate(berlin), std::nullopt);
}

TEST_F(MetadataDates, dateRangesAreLocalDaysOrMondayWeeks) {
  struct Case {
    const char16_t* text;
    const char* reference;
    std::optional<DateRange> range;
  };
  // A range runs from local midnight to the midnight after its last day. The joined or hyphenated
  // week words count from the reference: 13 May is a Wednesday, its week starts on Monday the
  // 11th, and NextWeek is the 18th to the 25th. Written with a space, next week is a natural date
  // counted from the clock, so it gives 13 + 7, the 20th, even with a January reference.
  const Case cases[] = {
      {u"2026-05-15", "2026-05-13T10:00:00+02:00",
       DateRange{at("2026-05-15T00:00:00+02:00"), at("2026-05-16T00:00:00+02:00")}},
      // A daylight-saving day is 23 hours long.
      {u"2026-03-29", "2026-05-13T10:00:00+02:00",
       DateRange{at("2026-03-29T00:00:00+01:00"), at("2026-03-30T00:00:00+02:00")}},
      {u"NextWeek", "2026-05-13T10:00:00+02:00",
       DateRange{at("2026-05-18T00:00:00+02:00"), at("2026-05-25T00:00:00+02:00")}},
      {u"last-week", "2026-05-13T10:00:00+02:00",
       DateRange{at("2026-05-04T00:00:00+02:00"), at("2026-05-11T00:00:00+02:00")}},
      // On a Sunday, this week began six days earlier.
      {u"this-week", "2026-05-17T23:00:00+02:00",
       DateRange{at("2026-05-11T00:00:00+02:00"), at("2026-05-18T00:00:00+02:00")}},
      // Read by the detector first: the single day it means.
      {u"next week", "2026-01-01T00:00:00Z",
       DateRange{at("2026-05-20T00:00:00+02:00"), at("2026-05-21T00:00:00+02:00")}},
      {u"whenever", "2026-05-13T10:00:00+02:00", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    EXPECT_EQ(MetadataDueDate::dateRange(test.text, at(test.reference), berlin), test.range);
  }
}

TEST_F(MetadataDates, valueInRangeNeedsARangeAndADate) {
  const kf::Date reference = at("2026-05-13T10:00:00+02:00");
  EXPECT_EQ(MetadataDueDate::valueInRange(u"this-week", u"2026-05-17", reference, berlin), true);
  EXPECT_EQ(MetadataDueDate::valueInRange(u"this-week", u"2026-05-18", reference, berlin), false);
  // A value without a date is simply not in the range, but an unreadable range gives no answer at
  // all, as the last check shows. Callers must keep false and nullopt apart.
  EXPECT_EQ(MetadataDueDate::valueInRange(u"this-week", u"someday", reference, berlin), false);
  // The end is exclusive: 21:59:59 UTC is 23:59:59 in Berlin, the last second of the 15th, and one
  // second later is midnight on the 16th.
  EXPECT_EQ(
      MetadataDueDate::valueInRange(u"2026-05-15", u"2026-05-15T21:59:59Z", reference, berlin),
      true);
  EXPECT_EQ(
      MetadataDueDate::valueInRange(u"2026-05-15", u"2026-05-15T22:00:00Z", reference, berlin),
      false);
  EXPECT_EQ(MetadataDueDate::valueInRange(u"whenever", u"2026-05-15", reference, berlin),
            std::nullopt);
}

TEST(MetadataAlarm, readsOffsetsAndAbsoluteTimes) {
  using Kind = MetadataAlarm::Kind;
  struct Case {
    const char16_t* text;
    std::optional<Kind> kind;
  };
  // One sign, with an optional space after it, covers the whole offset: +1d 2h is 86400 + 7200 =
  // 93600 seconds. A bare number is minutes, so -30 is -1800. A day without a time is midnight UTC
  // here, not local noon as for due dates, because parseKind takes no calendar.
  const Case cases[] = {
      {u"-1h", MetadataAlarm::RelativeOffset{-3600}},
      {u"- 15m", MetadataAlarm::RelativeOffset{-900}},
      {u"+1d 2h", MetadataAlarm::RelativeOffset{93600}},
      {u"+2d", MetadataAlarm::RelativeOffset{172800}},
      {u"-30", MetadataAlarm::RelativeOffset{-1800}},
      {u"2026-05-20T09:00:00Z", MetadataAlarm::Absolute{at("2026-05-20T09:00:00Z")}},
      {u" 2026-05-20 ", MetadataAlarm::Absolute{at("2026-05-20T00:00:00Z")}},
      {u"-", std::nullopt},
      {u"-soon", std::nullopt},
      {u"--1h", std::nullopt},
      {u"tomorrow", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    EXPECT_EQ(MetadataAlarm::parseKind(test.text), test.kind);
  }
  EXPECT_EQ(MetadataAlarm::fromRawValue(u" -1h").rawValue, u" -1h");
}

TEST(MetadataDuration, addsDayTermsToTimerDurations) {
  struct Case {
    const char16_t* text;
    std::optional<double> seconds;
  };
  // Terms add up in either order and may repeat. A bare number is minutes. Junk after a complete
  // day term is ignored, but 2dx is no term because a letter follows the unit. A total of zero
  // counts as no duration, while 0d 30m still gives 1800. The expected doubles are whole numbers,
  // so exact comparison holds.
  const Case cases[] = {
      {u"2d", 172800},
      {u"1.5 days", 1.5 * 86400},
      {u"2d 3h", 2 * 86400 + 3 * 3600},
      {u"1d2h", 86400 + 7200},
      {u"3h 2d", 2 * 86400 + 3 * 3600},
      {u"30", 1800},
      {u"0d 30m", 1800},
      {u"2d junk", 172800},
      {u"2 DAYS", 172800},
      {u"1 day 1 day", 172800},
      {u"0d", std::nullopt},
      {u"2dx", std::nullopt},
      {u"-2d", std::nullopt},
      {u"", std::nullopt},
      {u"junk", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    EXPECT_EQ(MetadataDuration::parseSeconds(test.text), test.seconds);
  }
}

TEST(MetadataPriority, readsLenientWords) {
  struct Case {
    const char16_t* text;
    std::optional<MetadataPriority> priority;
  };
  // Outer spaces and case are ignored, and word, digit and p form map to the same level. Unknown
  // text gives nullopt, not a default level.
  const Case cases[] = {
      {u" High ", MetadataPriority::p1}, {u"P1", MetadataPriority::p1},
      {u"1", MetadataPriority::p1},      {u"MED", MetadataPriority::p2},
      {u"medium", MetadataPriority::p2}, {u"3", MetadataPriority::p3},
      {u"low", MetadataPriority::p3},    {u"p4", std::nullopt},
      {u"urgent", std::nullopt},         {u"", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    EXPECT_EQ(parseMetadataPriority(test.text), test.priority);
  }
  EXPECT_EQ(rawValue(*parseMetadataPriority(u"low")), u"p3");
  // High priority compares lowest, so ascending order puts p1 first.
  EXPECT_LT(MetadataPriority::p1, MetadataPriority::p3);
}

}  // namespace
