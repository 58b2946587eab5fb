/*
 * Runs the date detector over short English phrases and compares what it finds with hand-worked
 * local times. A fake clock fixes the present moment and a Gregorian calendar in the Berlin zone
 * fixes what a day is, so relative phrases have one right answer. Each match carries a UTF-16
 * range, a date and a flag for whether a time was named, and the tests check these separately.
 * Other tests cover text that must give no match, several matches in one sentence, and a change of
 * clock or zone.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/DateDetector.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Iso8601.h"

namespace date_detector_test {

// The lookup gives an optional, dereferenced without a check, so the tests need a time zone
// database that knows this name.
kf::TimeZone berlin() { return *kf::TimeZone::named("Europe/Berlin"); }

// Wednesday 13 May 2026, 10:17 in Berlin.
class DateDetectorTest : public testing::Test {
 protected:
  // Must stay declared above the detector, which is built from it: members are initialised in
  // declaration order. The detector reads this same object at each search, so a test can move the
  // clock after construction.
  kf::FakeClock clock{*kf::parseIso8601("2026-05-13T10:17:00+02:00")};
  kf::DateDetector detector{clock, kf::Calendar::gregorian(berlin())};

  // Locale, calendar and zone are all fixed, so the result has ASCII digits and Berlin wall time
  // whatever the settings of the machine running the tests.
  static std::string local(kf::Date date) {
    return kf::toUtf8(kf::formatDate(date, "yyyy-MM-dd HH:mm", "en_US_POSIX", berlin(),
                                     kf::CalendarKind::gregorian));
  }
};

TEST_F(DateDetectorTest, saysWhetherThePhraseNamedATime) {
  // A phrase without a time still resolves to noon, so the date alone cannot tell "tomorrow" from
  // "tomorrow at noon"; the flag does. Counting in hours names a time, counting in days does not.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"tomorrow", false},       {u"May 15", false},       {u"in 3 days", false},
      {u"tomorrow at 3pm", true}, {u"15:30", true},         {u"noon on Friday", true},
      {u"in 2 hours", true},      {u"May 15, 15:30", true},
  };
  for (const auto& [text, hasTime] : cases) {
    SCOPED_TRACE(kf::toUtf8(text));
    const auto found = detector.matches(text);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].hasTime, hasTime);
  }
}

TEST_F(DateDetectorTest, readsWholePhrasesAsLocalTimes) {
  struct Case {
    const char16_t* text;
    const char* local;
  };
  // Counted from Wednesday 13 May. "this wednesday" is today, while "next friday" skips the 15th
  // for the 22nd, in the same Sunday-to-Saturday week as "next sunday", the 17th. A date without a
  // year moves on only once its day has passed: "may 13" stays in 2026 and "May 12" becomes 2027.
  // A time alone does not move on, so "3:30 am" is still today although it is already 10:17.
  const Case cases[] = {
      // Days mean noon.
      {u"today", "2026-05-13 12:00"},
      {u"Tomorrow", "2026-05-14 12:00"},
      {u"yesterday", "2026-05-12 12:00"},
      {u"friday", "2026-05-15 12:00"},
      {u"Fri.", "2026-05-15 12:00"},
      {u"this wednesday", "2026-05-13 12:00"},
      {u"next friday", "2026-05-22 12:00"},
      {u"next sunday", "2026-05-17 12:00"},
      {u"last friday", "2026-05-08 12:00"},
      {u"last wednesday", "2026-05-06 12:00"},
      {u"next week", "2026-05-20 12:00"},
      {u"last month", "2026-04-13 12:00"},
      {u"next year", "2027-05-13 12:00"},
      {u"in 3 days", "2026-05-16 12:00"},
      {u"in a week", "2026-05-20 12:00"},
      {u"in two months", "2026-07-13 12:00"},
      {u"2 weeks ago", "2026-04-29 12:00"},
      // Hours and minutes count from now.
      {u"in 2 hours", "2026-05-13 12:17"},
      {u"in 90 minutes", "2026-05-13 11:47"},
      // Dates without a year are the next such day.
      {u"May 15", "2026-05-15 12:00"},
      {u"may 13", "2026-05-13 12:00"},
      {u"May 12", "2027-05-12 12:00"},
      {u"Jan 5", "2027-01-05 12:00"},
      {u"Sept. 3", "2026-09-03 12:00"},
      {u"May 15th, 2027", "2027-05-15 12:00"},
      {u"15 May", "2026-05-15 12:00"},
      {u"15th of May 2028", "2028-05-15 12:00"},
      {u"2026-05-20", "2026-05-20 12:00"},
      {u"2026/5/20", "2026-05-20 12:00"},
      {u"5/20/2026", "2026-05-20 12:00"},
      {u"5/20/27", "2027-05-20 12:00"},
      {u"5/20", "2026-05-20 12:00"},
      {u"February 29, 2028", "2028-02-29 12:00"},
      // Times alone are today.
      {u"3pm", "2026-05-13 15:00"},
      {u"3 p.m.", "2026-05-13 15:00"},
      {u"3:30 am", "2026-05-13 03:30"},
      {u"12am", "2026-05-13 00:00"},
      {u"12 PM", "2026-05-13 12:00"},
      {u"15:30", "2026-05-13 15:30"},
      {u"noon", "2026-05-13 12:00"},
      {u"midnight", "2026-05-13 00:00"},
      {u"at 9am", "2026-05-13 09:00"},
      // Together, either way round.
      {u"tomorrow at 3pm", "2026-05-14 15:00"},
      {u"tomorrow 15:30", "2026-05-14 15:30"},
      {u"May 15, 9:45 pm", "2026-05-15 21:45"},
      {u"next friday at noon", "2026-05-22 12:00"},
      {u"3pm tomorrow", "2026-05-14 15:00"},
      {u"noon on Friday", "2026-05-15 12:00"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    const auto found = detector.matches(test.text);
    // An assertion, not an expectation, because the lines below read the first match; a failure
    // here ends the test and skips the remaining rows.
    ASSERT_EQ(found.size(), 1U);
    // The match has to span the whole phrase, including a leading "at" and the point in "Fri."; a
    // partial match with the right date still fails.
    EXPECT_EQ(found[0].range,
              (kf::Range{0, static_cast<int64_t>(std::u16string_view(test.text).size())}));
    EXPECT_EQ(local(found[0].date), test.local);
  }
}

// Near misses fall into groups: words glued to other letters or digits ("todays", "3pmx"), days
// and hours that do not exist ("February 30", "25:00"), and fragments too vague to be dates ("3",
// "next", "1:5"). 2026 is no leap year, so "2026-02-29" is refused even though its shape is right.
TEST_F(DateDetectorTest, ignoresLookalikes) {
  for (const char16_t* text :
       {u"", u"at", u"todays", u"3pmx", u"x3pm", u"tomorrow2", u"February 30", u"2026-02-29",
        u"13/45", u"mayday", u"25:00", u"13pm", u"in 3 apples", u"3", u"page 15", u"next", u"1:5",
        u"soon-ish", u"heute"}) {
    SCOPED_TRACE(kf::toUtf8(text));
    EXPECT_TRUE(detector.matches(text).empty());
  }
}

TEST_F(DateDetectorTest, findsEveryPhraseInTextOrderWithUtf16Ranges) {
  const kf::TextView text = u"🎉 call Bob tomorrow at 3pm, then again on Friday.";
  const auto found = detector.matches(text);
  ASSERT_EQ(found.size(), 2U);
  // The offset is 2 units for the emoji, 1 for the space, 5 for "call " and 4 for "Bob ", 12 in
  // all. Counting code points would give 11.
  EXPECT_EQ(found[0].range, (kf::Range{12, 15}));  // "tomorrow at 3pm"; the emoji is 2 units
  EXPECT_EQ(local(found[0].date), "2026-05-14 15:00");
  // Confirms the hand-counted offset before it is used on the next line. The "on" before the
  // weekday is not part of the match.
  EXPECT_EQ(text.substr(43, 6), u"Friday");
  EXPECT_EQ(found[1].range, (kf::Range{43, 6}));
  EXPECT_EQ(local(found[1].date), "2026-05-15 12:00");
}

TEST_F(DateDetectorTest, pointEndsAShortFormButNotAFullName) {
  // The point after "June" ends the sentence and stops the match at 6 units. The one after "Tue"
  // belongs to the abbreviation, so the phrase runs on to "noon" for 12 units and leaves out the
  // final point.
  const auto found = detector.matches(u"Due 5 June. Or Tue. at noon.");
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0].range, (kf::Range{4, 6}));    // "5 June"
  EXPECT_EQ(found[1].range, (kf::Range{15, 12}));  // "Tue. at noon"
}

TEST_F(DateDetectorTest, followsTheClockAndTheZone) {
  // Half an hour before midnight in Berlin, so "tomorrow" has to cross into a new year. In New
  // York the same instant is 17:30.
  clock.set(*kf::parseIso8601("2026-12-31T23:30:00+01:00"));
  ASSERT_EQ(detector.matches(u"tomorrow").size(), 1U);
  EXPECT_EQ(local(detector.matches(u"tomorrow")[0].date), "2027-01-01 12:00");

  // The same instant is still 31 December in New York: "today" is read there.
  const kf::DateDetector newYork(clock,
                                 kf::Calendar::gregorian(*kf::TimeZone::named("America/New_York")));
  ASSERT_EQ(newYork.matches(u"today").size(), 1U);
  EXPECT_EQ(newYork.matches(u"today")[0].date, *kf::parseIso8601("2026-12-31T12:00:00-05:00"));
}

}  // namespace date_detector_test
