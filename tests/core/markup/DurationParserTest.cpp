/*
 * Pins how timer text becomes seconds and how seconds become a clock. parse yields one Phase per
 * comma-separated segment or nullopt for the whole text, and totalSeconds and segmentDurations
 * reduce the same notation to numbers. formatClock goes the other way, and the last test ties
 * Phase equality to its hash.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/DurationParser.h"

namespace {

namespace DurationParser = kestrow::markup::DurationParser;
using kestrow::markup::NamedMinutes;
using kestrow::markup::Phase;

Phase phase(double seconds, std::optional<kf::Text> name = std::nullopt) {
  return Phase{.duration = seconds, .name = std::move(name)};
}

TEST(DurationParser, readsPhases) {
  struct Case {
    const char16_t* text;
    std::optional<std::vector<Phase>> phases;
  };
  // A bare number counts minutes, and text after a duration becomes its name: "1h 30" is 3600
  // seconds named "30", while "1h 30m" adds up to 5400. A zero part is allowed if the sum is
  // positive, as in "0m 5s". One bad segment, even an empty one after a trailing comma, rejects
  // the whole text. 1e308 is rejected because times 60 it overflows a double.
  const Case cases[] = {
      {u"25", std::vector{phase(1500)}},
      {u"1.5", std::vector{phase(90)}},
      {u"+5", std::vector{phase(300)}},
      {u"1e1", std::vector{phase(600)}},
      {u"25m", std::vector{phase(1500)}},
      {u"90s", std::vector{phase(90)}},
      {u"2 hrs", std::vector{phase(7200)}},
      {u"1.5h", std::vector{phase(5400)}},
      {u"25 MIN", std::vector{phase(1500)}},
      {u"1h30m", std::vector{phase(5400)}},
      {u"1h 30m", std::vector{phase(5400)}},
      {u"1 hour 30 minutes", std::vector{phase(5400)}},
      {u"0m 5s", std::vector{phase(5)}},
      {u"25m focus", std::vector{phase(1500, u"focus")}},
      {u"25m focus, 5m break", std::vector{phase(1500, u"focus"), phase(300, u"break")}},
      {u"25m read 2 hours", std::vector{phase(1500, u"read 2 hours")}},
      {u"1h 30", std::vector{phase(3600, u"30")}},
      {u"5 tea", std::vector{phase(300, u"tea")}},
      {u"5m, 10m", std::vector{phase(300), phase(600)}},
      {u"\t25m\u00A0deep work ", std::vector{phase(1500, u"deep work")}},
      {u"0", std::nullopt},
      {u"-5", std::nullopt},
      {u"0m", std::nullopt},
      {u"1h30", std::nullopt},
      {u"25mwork", std::nullopt},
      {u"5m,", std::nullopt},
      {u",5m", std::nullopt},
      {u"", std::nullopt},
      {u"nan", std::nullopt},
      {u"inf", std::nullopt},
      {u"1e308", std::nullopt},
      {u"\u0663m", std::nullopt},  // Arabic-Indic digit: the pattern takes it, strtod does not
      {u"focus 25m", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    EXPECT_EQ(DurationParser::parse(test.text), test.phases);
  }
}

TEST(DurationParser, namedMinutesOnlyWhenAllowed) {
  // With rejected, a name needs a duration with a unit: "5 tea" fails, "25m tea" passes.
  EXPECT_EQ(DurationParser::parse(u"5 tea", NamedMinutes::rejected), std::nullopt);
  EXPECT_EQ(DurationParser::parse(u"25m tea", NamedMinutes::rejected),
            std::vector{phase(1500, u"tea")});
  EXPECT_EQ(DurationParser::parse(u"0 tea"), std::nullopt);
}

TEST(DurationParser, totalsAndSegmentSums) {
  EXPECT_EQ(DurationParser::totalSeconds(u"25m focus, 5m break"), 1800);
  EXPECT_EQ(DurationParser::totalSeconds(u"5 tea"), std::nullopt);
  // Totals refuse "5 tea" but still take a bare, unnamed number as minutes: 3600 + 1800 = 5400.
  EXPECT_EQ(DurationParser::totalSeconds(u"1h, 30"), 5400);
  EXPECT_EQ(DurationParser::segmentDurations(u"1h 30m focus, 5m"),
            (std::vector<double>{5400, 300}));
  EXPECT_EQ(DurationParser::segmentDurations(u"5m, "), std::nullopt);
}

TEST(DurationParser, formatsClock) {
  struct Case {
    double seconds;
    const char* clock;
  };
  // Fractions round up, so 59.2 shows 1:00 and 3599.5 carries into the hour. Negative and NaN
  // input shows 0:00, and hours are not wrapped at 24.
  const Case cases[] = {
      {0, "0:00"},         {59.2, "1:00"},        {61, "1:01"},
      {3599.5, "1:00:00"}, {3661, "1:01:01"},     {36000, "10:00:00"},
      {-3, "0:00"},        {360000, "100:00:00"}, {std::nan(""), "0:00"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.seconds);
    EXPECT_EQ(kf::toUtf8(DurationParser::formatClock(test.seconds)), test.clock);
  }
  // Out of the promised range: any text, but no crash or undefined conversion.
  EXPECT_FALSE(DurationParser::formatClock(1e300).empty());
}

TEST(DurationParser, equalPhasesHashAlike) {
  const std::hash<Phase> hash;
  EXPECT_EQ(phase(0.0), phase(-0.0));
  // 0.0 and -0.0 compare equal but differ in their bits, so a hash of the raw bits would break the
  // rule that equal keys hash alike.
  EXPECT_EQ(hash(phase(0.0)), hash(phase(-0.0)));
  EXPECT_NE(phase(60, u"a"), phase(60));
}

}  // namespace
