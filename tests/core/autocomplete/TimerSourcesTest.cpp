/*
 * Checks the suggestions for a timer's mode and for the word now, which inserts the current time
 * as text. The mode source is called directly over a table of queries. The now source takes its
 * time from a callback and its zone from a calendar, so a shared fixture gives it a fake clock and
 * counts the reads. A test that needs another instant sets the clock before asking for
 * suggestions.
 */
#include <limits>

#include <gtest/gtest.h>

#include "core/autocomplete/TimerSources.h"
#include "platform/base/Clock.h"
#include "platform/base/TimeZone.h"
#include "tests/core/autocomplete/SuggestionTesting.h"

namespace kestrow::autocomplete {
namespace {

using testing::labelsAndScores;

TEST(TimerModeSource, offersTheImplementedModesInVocabularyOrder) {
  struct Case {
    const char16_t* query;
    int64_t limit;
    std::string expected;
  };
  // Scores are flat: a proper prefix, the empty one included, gives 500 however much is left to
  // type, and the full word gives 1000. Ties keep the order repeat, alarm, since, so a limit of 2
  // drops since. Case and accents are ignored.
  const Case cases[] = {
      {.query = u"", .limit = 12, .expected = "repeat 500, alarm 500, since 500"},
      {.query = u"", .limit = 2, .expected = "repeat 500, alarm 500"},
      {.query = u"", .limit = 0, .expected = ""},
      {.query = u"re", .limit = 12, .expected = "repeat 500"},
      {.query = u"since", .limit = 12, .expected = "since 1000"},
      {.query = u"REP", .limit = 12, .expected = "repeat 500"},
      {.query = u"\u00C1LARM", .limit = 12, .expected = "alarm 1000"},
      // Not letters only: a repeat count, a blank, punctuation.
      {.query = u"repeat3", .limit = 12, .expected = ""},
      {.query = u"re ", .limit = 12, .expected = ""},
      {.query = u"al-", .limit = 12, .expected = ""},
      {.query = u"x", .limit = 12, .expected = ""},
      // Only prefixes count: "peat" is inside "repeat".
      {.query = u"peat", .limit = 12, .expected = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    const auto result = TimerModeSource{}.suggestions(c.query, c.limit);
    EXPECT_EQ(labelsAndScores(result), c.expected);
    for (const Suggestion& suggestion : result) {
      EXPECT_EQ(suggestion.insertText, suggestion.displayLabel);
      EXPECT_EQ(suggestion.secondaryText, std::nullopt);
      EXPECT_EQ(suggestion.kind, SuggestionKind{SuggestionKind::TimerMode{}});
    }
  }
}

class TimerInstantNowSourceTest : public ::testing::Test {
 protected:
  // Must stay declared before the clock, whose starting instant is computed with it.
  const kf::Calendar berlin = kf::Calendar::gregorian(*kf::TimeZone::named("Europe/Berlin"));
  // This is 07:05:59 in UTC, as Berlin is two hours ahead in May. The 59 seconds show that the
  // minute is cut, not rounded: 09:05, not 09:06.
  kf::FakeClock clock{*berlin.date(2026, 5, 20, 9, 5, 59)};
  int calls = 0;

  TimerInstantNowSource source(const kf::Calendar& calendar) {
    // The callback points back to the fixture, so the source must not outlive the test.
    return TimerInstantNowSource(
        [this] {
          ++calls;
          return clock.now();
        },
        calendar);
  }
};

TEST_F(TimerInstantNowSourceTest, writesTheInstantToTheMinuteForLeadingPartsOfNow) {
  for (const char16_t* query : {u"", u"n", u"no", u"now"}) {
    SCOPED_TRACE(kf::toUtf8(query));
    calls = 0;
    const auto result = source(berlin).suggestions(query, 12);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], (Suggestion{.insertText = u"2026-05-20 09:05",
                                     .displayLabel = u"now",
                                     .secondaryText = std::nullopt,
                                     .kind = SuggestionKind{SuggestionKind::TimerInstant{}},
                                     .score = 1000}));
    EXPECT_EQ(calls, 1);
  }
  // Unlike the mode names, now must match as typed: case and accents are not folded and blanks are
  // not trimmed.
  for (const char16_t* query : {u"NOW", u"now ", u" no", u"nox", u"nowx", u"\u00F1"}) {
    SCOPED_TRACE(kf::toUtf8(query));
    EXPECT_TRUE(source(berlin).suggestions(query, 12).empty());
  }
  EXPECT_TRUE(source(berlin).suggestions(u"no", 0).empty());
}

TEST_F(TimerInstantNowSourceTest, readsTheInstantInTheCalendarsZone) {
  struct Case {
    kf::Calendar calendar;
    kf::Date instant;
    const char16_t* expected;
  };
  const kf::Calendar utc = kf::Calendar::gregorian(kf::TimeZone::utc());
  // The first instant is read here, before the loop moves the clock. The early years check the
  // padding to four digits: 7 becomes 0007.
  const Case cases[] = {
      {.calendar = utc, .instant = clock.now(), .expected = u"2026-05-20 07:05"},
      // Shortly before midnight in UTC is the next day in Berlin.
      {.calendar = berlin,
       .instant = *utc.date(2026, 12, 31, 23, 30),
       .expected = u"2027-01-01 00:30"},
      {.calendar = utc, .instant = *utc.date(999, 1, 2, 3, 4), .expected = u"0999-01-02 03:04"},
      {.calendar = utc, .instant = *utc.date(7, 8, 9, 10, 11), .expected = u"0007-08-09 10:11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.expected));
    clock.set(c.instant);
    const auto result = source(c.calendar).suggestions(u"n", 12);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].insertText, c.expected);
  }
}

TEST_F(TimerInstantNowSourceTest, anInstantTheCalendarCannotReadGivesNothing) {
  // NaN stands for no point in time, so even the full word gets no suggestion.
  clock.set(kf::Date{.secondsSinceReference = std::numeric_limits<double>::quiet_NaN()});
  EXPECT_TRUE(source(berlin).suggestions(u"now", 12).empty());
}

}  // namespace
}  // namespace kestrow::autocomplete
