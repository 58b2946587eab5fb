/*
 * Covers the line shown for a single math item and the cache that keeps its results. The first
 * tests hand finished results to mathItemLine and compare its runs and spoken label, so they do
 * not depend on the evaluator. The cache tests do evaluate, and tell hits from misses by
 * evaluationCount. A result is kept by text, input convention and the clock's day, and entries
 * leave in the order they were inserted.
 */
#include <gtest/gtest.h>

#include "app/rendered/mathtimers/MathItemText.h"
#include "platform/base/TimeZone.h"

namespace kestrow::rendered {
namespace {

using Result = math::MathEvaluator::Result;

const MathNumberStyle itemNumbers{.smartTypography = false};

TEST(MathItemLine, showsTheExpressionItsResultOrItsError) {
  struct Case {
    const char16_t* expression;
    Result result;
    std::vector<LineRun> runs;
    const char16_t* label;
  };
  // Stands between expression and value in each case but the error, which puts its message in
  // parentheses instead.
  const LineRun equals{.text = u" = ", .color = LineColor::math, .opacity = 0.4};
  const auto value = [](const char16_t* text) {
    return LineRun{.text = text, .color = LineColor::math, .semibold = true};
  };
  const auto secondary = [](const char16_t* text) {
    return LineRun{.text = text, .color = LineColor::secondary};
  };
  // A currency sign goes before the number without a space, other units go after it with one. For
  // a conversion the left side comes from the result, so "5 km to m" reads "5 km = 5000 m" without
  // the words that asked for the conversion.
  const Case cases[] = {
      {u"1+2", {Result::Number{3}}, {secondary(u"1+2"), equals, value(u"3")}, u"Math: 1+2 = 3"},
      {u"10/4",
       {Result::Number{2.5}},
       {secondary(u"10/4"), equals, value(u"2.5")},
       u"Math: 10/4 = 2.5"},
      {u"$5 + $2",
       {Result::Quantity{7, "$"}},
       {secondary(u"$5 + $2"), equals, value(u"$7")},
       u"Math: $5 + $2 = $7"},
      {u"2kg * 3",
       {Result::Quantity{6, "kg"}},
       {secondary(u"2kg * 3"), equals, value(u"6 kg")},
       u"Math: 2kg * 3 = 6 kg"},
      {u"5 km to m",
       {Result::Converted{5, "km", 5000, "m"}},
       {secondary(u"5 km"), equals, value(u"5000 m")},
       u"Math: 5 km = 5000 m"},
      {u"date",
       {Result::Date{*math::FormulaDate::make(2026, 3, 7)}},
       {secondary(u"date"), equals, value(u"2026-03-07")},
       u"Math: date = 2026-03-07"},
      {u"a<b & c",
       {Result::Error{"Undefined variable: a"}},
       {secondary(u"a<b & c"),
        {.text = u" (Undefined variable: a)", .color = LineColor::mathError}},
       u"Math: a<b & c, error: Undefined variable: a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.expression));
    const MathItemLine line = mathItemLine(c.expression, c.result, itemNumbers);
    EXPECT_EQ(line.runs, c.runs);
    EXPECT_EQ(line.accessibilityLabel, c.label);
  }
}

TEST(MathItemLine, numbersFollowSmartTypography) {
  // A third is cut to six decimals, without the fraction sign that smart typography gives 0.5
  // below.
  EXPECT_EQ(mathNumberText(1.0 / 3, itemNumbers), u"0.333333");
  EXPECT_EQ(mathNumberText(0.5, {.smartTypography = true}), u"½");
  EXPECT_EQ(mathUnitText(1234.5, "€", itemNumbers), u"€1234.5");
}

TEST(MathItemResultCache, keepsResultsPerTextConventionAndDay) {
  MathItemResultCache cache;
  const math::FormulaClock clock;
  EXPECT_EQ(cache.result(u"1+2", math::MathInputConvention::canonical, clock),
            Result{Result::Number{3}});
  (void)cache.result(u"1+2", math::MathInputConvention::canonical, clock);
  EXPECT_EQ(cache.evaluationCount(), 1);
  // The same text under the decimal comma is another result: "1,5 * 2" means 3 there.
  (void)cache.result(u"1,5 * 2", math::MathInputConvention::canonical, clock);
  EXPECT_EQ(cache.result(u"1,5 * 2", math::MathInputConvention::commaDecimal, clock),
            Result{Result::Number{3}});
  // One evaluation for "1+2" and one for "1,5 * 2" under each convention make three.
  EXPECT_EQ(cache.evaluationCount(), 3);

  // Past midnight the clock's day changes, and so does the key.
  kf::Date now = kf::Calendar::gregorian(kf::TimeZone::utc()).date(2026, 5, 1, 23, 59).value();
  // The clock reads now through a captured reference, so changing that variable moves the time
  // without building another clock.
  const math::FormulaClock moving([&now] { return now; },
                                  [] { return kf::Calendar::gregorian(kf::TimeZone::utc()); });
  (void)cache.result(u"today()", math::MathInputConvention::canonical, moving);
  (void)cache.result(u"today()", math::MathInputConvention::canonical, moving);
  EXPECT_EQ(cache.evaluationCount(), 4);
  // 23:59 plus 120 seconds is 00:01 on 2 May, so today() must be evaluated anew.
  now = now.addingSeconds(120);
  EXPECT_EQ(cache.result(u"today()", math::MathInputConvention::canonical, moving),
            Result{Result::Date{*math::FormulaDate::make(2026, 5, 2)}});
  EXPECT_EQ(cache.evaluationCount(), 5);
}

TEST(MathItemResultCache, evictsTheOldestInsertionBeyondItsCapacity) {
  MathItemResultCache cache;
  const math::FormulaClock clock;
  const auto evaluate = [&](int index) {
    (void)cache.result(kf::toUtf16(std::to_string(index) + "+1"),
                       math::MathInputConvention::canonical, clock);
  };
  // Each index gives a different text, so these 2048 entries just fill the cache.
  for (int index = 0; index < 2048; ++index) evaluate(index);
  // A hit does not refresh the first entry: it is still the oldest.
  evaluate(0);
  EXPECT_EQ(cache.evaluationCount(), 2048);
  // One entry too many pushes out index 0, although it was read a moment ago.
  evaluate(2048);
  EXPECT_EQ(cache.size(), MathItemResultCache::capacity);
  // Index 1 is still kept, so the count stays at 2049. Index 0 is then evaluated again and brings
  // it to 2050. Asking for 0 first would push out 1 and spoil this check.
  evaluate(1);
  EXPECT_EQ(cache.evaluationCount(), 2049);
  evaluate(0);
  EXPECT_EQ(cache.evaluationCount(), 2050);
}

}  // namespace
}  // namespace kestrow::rendered
