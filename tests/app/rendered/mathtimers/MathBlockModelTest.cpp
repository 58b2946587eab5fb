/*
 * Follows a math block from its input lines to what is drawn: a cache evaluates the inputs, and
 * mathBlockDisplay turns that evaluation into rows, a rule and an aggregate row. Most tests go the
 * whole way through the evaluated helper. Others build an evaluation by hand to reach a given
 * state directly, such as fewer results than lines or a failed aggregate. The last test counts
 * evaluations to pin down what makes the cache work again.
 */
#include <gtest/gtest.h>

#include "app/rendered/mathtimers/MathBlockModel.h"

namespace kestrow::rendered {
namespace {

using Evaluation = math::MathEvaluator::BlockEvaluation;
using Line = math::MathEvaluator::BlockLineResult;
using Aggregate = math::MathEvaluator::AggregateResult;

// With smart typography off, numbers are expected as plain digits.
const MathNumberStyle blockNumbers{.smartTypography = false};
const math::FormulaClock blockClock;

// Each call uses a cache of its own, so no result carries over from one test to another. The same
// inputs go to the evaluation and to the display, because the display also needs the name and the
// function.
MathBlockDisplay evaluated(std::vector<kf::Text> lines, std::optional<kf::Text> function,
                           std::optional<kf::Text> name = std::nullopt) {
  const MathBlockInputs inputs{.lines = lines, .name = name, .function = function};
  MathBlockCache cache;
  return mathBlockDisplay(
      cache.evaluation(inputs, math::MathInputConvention::canonical, blockClock), lines.size(),
      inputs, blockNumbers);
}

TEST(MathBlockDisplay, warnsOfAHintThatNamesNoFunction) {
  // Function names match whatever their case, as "SUM" here and "sum" below show. Having no hint
  // at all is not an unknown function, so it brings no warning.
  EXPECT_FALSE(isUnknownMathFunction(u"SUM"));
  EXPECT_FALSE(isUnknownMathFunction(u""));
  EXPECT_FALSE(isUnknownMathFunction(std::nullopt));
  EXPECT_TRUE(isUnknownMathFunction(u"foo"));

  const MathBlockDisplay known = evaluated({u"1", u"2"}, u"SUM");
  EXPECT_FALSE(known.unknownFunction);
  const MathBlockDisplay unknown = evaluated({u"1", u"2"}, u"foo");
  // The assertion stops the test here if the warning is missing, since the next lines dereference
  // it.
  ASSERT_TRUE(unknown.unknownFunction);
  EXPECT_EQ(lineText(*unknown.unknownFunction), u"foo  (unknown function)");
  EXPECT_EQ(unknown.unknownFunction->front().color, LineColor::math);
  // Still evaluated, without an aggregate.
  EXPECT_EQ(unknown.rows.size(), 2U);
  EXPECT_FALSE(unknown.hasRule);
  EXPECT_FALSE(unknown.aggregate);
}

TEST(MathBlockDisplay, drawsRowsForTheShorterOfLinesAndResults) {
  const Evaluation threeResults{
      .lines = {{Line::Expression{1}}, {Line::Expression{2}}, {Line::Expression{3}}}};
  // Four lines meet three results, so min(4, 3) = 3 rows are drawn. The evaluation has neither an
  // aggregate nor a ledger, which leaves out the rule, the total and the glyph column.
  const MathBlockInputs inputs{.lines = {u"1", u"2", u"3", u"4"}};
  const MathBlockDisplay display = mathBlockDisplay(threeResults, 4, inputs, blockNumbers);
  EXPECT_EQ(display.rows.size(), 3U);
  EXPECT_FALSE(display.hasRule);
  EXPECT_FALSE(display.aggregate);
  EXPECT_FALSE(display.rows[0].hasGlyphColumn);
}

TEST(MathBlockDisplay, aSumShowsItsOperatorsAndTotalRow) {
  // Assignments take no part in the aggregate: only the expression lines are summed.
  const MathBlockDisplay display = evaluated({u"x = 1", u"2", u"x * 3"}, u"sum", u"Costs");
  EXPECT_EQ(display.header, kf::Text(u"COSTS"));
  ASSERT_EQ(display.rows.size(), 3U);
  // The rows of a sum have the glyph column even where no glyph is drawn. Row 0 is an assignment
  // and row 1 the first summand, so neither has a plus; row 2 is the second summand and gets one.
  EXPECT_TRUE(display.rows[0].hasGlyphColumn);
  EXPECT_EQ(display.rows[0].glyph, std::nullopt);
  EXPECT_EQ(lineText(display.rows[0].runs), u"x = 1");
  EXPECT_EQ(display.rows[1].glyph, std::nullopt);
  EXPECT_EQ(display.rows[2].glyph, kf::Text(u"+"));
  EXPECT_EQ(display.rows[2].accessibilityLabel, u"+ 3");
  EXPECT_TRUE(display.hasRule);
  ASSERT_TRUE(display.aggregate);
  EXPECT_TRUE(display.aggregate->hasGlyphColumn);
  // The summands are 2 and x * 3 = 3, which gives 5 from two values; the 1 assigned to x is not
  // counted.
  EXPECT_EQ(lineText(display.aggregate->runs), u"5");
  EXPECT_EQ(display.aggregate->annotation, kf::Text(u"sum \u00B7 2 values"));
  EXPECT_EQ(display.aggregate->accessibilityLabel, u"sum = 5 (2 values)");
}

TEST(MathBlockDisplay, lineResultsShowTheirValuesOnly) {
  using Emphasis = MathLedger::Emphasis;
  struct Case {
    Line result;
    Emphasis emphasis;
    const char16_t* text;
    LineColor valueColor;
  };
  const Case cases[] = {
      {{Line::Assignment{"x", 2}}, Emphasis::normal, u"x = 2", LineColor::math},
      {{Line::AssignmentQuantity{"p", 3, "$"}}, Emphasis::normal, u"p = $3", LineColor::math},
      {{Line::ExpressionQuantity{3, "kg"}}, Emphasis::inert, u"3 kg", LineColor::secondary},
      {{Line::ExpressionConverted{1, "km", 1000, "m"}},
       Emphasis::winner,
       u"1000 m",
       LineColor::math},
      {{Line::ExpressionDate{*math::FormulaDate::make(2026, 1, 2)}},
       Emphasis::normal,
       u"2026-01-02",
       LineColor::math},
      {{Line::Error{"2 +", "Unexpected end"}},
       Emphasis::winner,
       u"2 + (Unexpected end)",
       LineColor::mathError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    // Each result is formatted alone, without a block around it. A currency sign goes before its
    // number and a unit such as kg after it, and a conversion shows only its target value.
    const auto runs = mathBlockLineRuns(c.result, c.emphasis, blockNumbers);
    EXPECT_EQ(lineText(runs), c.text);
    EXPECT_EQ(runs.back().color, c.valueColor);
    // The last run holds the value, or the message of an error. Emphasis underlines a winning
    // value but never an error, and inert turns the value to the secondary colour.
    EXPECT_EQ(runs.back().underlined,
              c.emphasis == Emphasis::winner && c.valueColor != LineColor::mathError);
  }
}

TEST(MathBlockDisplay, aSelectedRowIsSpokenWithItsSuffix) {
  const MathBlockDisplay display = evaluated({u"4", u"9", u"2"}, u"max");
  ASSERT_EQ(display.rows.size(), 3U);
  // Of 4, 9 and 2 the maximum is at index 1. Only the spoken label names it as selected; the rows
  // that lost are dimmed instead.
  EXPECT_EQ(display.rows[1].accessibilityLabel, u"9 (selected)");
  EXPECT_EQ(display.rows[0].runs.back().color, LineColor::secondary);
}

TEST(MathBlockDisplay, aFailedAggregateShowsItsErrorAfterTheRule) {
  // This evaluation has an error as its aggregate and no ledger. The rule and the aggregate row
  // still appear, so that the error has a place, but the rows get no glyph column.
  const Evaluation failed{.lines = {{Line::Expression{1}}},
                          .aggregate = Aggregate{Aggregate::Error{"sum", "mixed units"}}};
  const MathBlockDisplay display =
      mathBlockDisplay(failed, 1, {.lines = {u"1"}, .function = u"sum"}, blockNumbers);
  EXPECT_TRUE(display.hasRule);
  ASSERT_TRUE(display.aggregate);
  EXPECT_EQ(lineText(display.aggregate->runs), u"sum \u2192 mixed units");
  EXPECT_EQ(display.aggregate->accessibilityLabel, u"sum: mixed units");
  EXPECT_FALSE(display.rows[0].hasGlyphColumn);
}

TEST(MathBlockCache, evaluatesAgainOnlyWhenItsInputsChange) {
  MathBlockCache cache;
  const MathBlockInputs inputs{.lines = {u"1,5", u"2"}, .function = u"sum"};
  (void)cache.evaluation(inputs, math::MathInputConvention::canonical, blockClock);
  (void)cache.evaluation(inputs, math::MathInputConvention::canonical, blockClock);
  // The second call had equal inputs and the same convention, so it was answered from the cache.
  EXPECT_EQ(cache.evaluationCount(), 1);
  // The convention is part of what the cache compares. Under the decimal comma "1,5" is 1.5, and
  // 1.5 + 2 = 3.5 from two values. The returned reference is read before the next evaluation is
  // asked for.
  const auto& comma = cache.evaluation(inputs, math::MathInputConvention::commaDecimal, blockClock);
  EXPECT_EQ(cache.evaluationCount(), 2);
  EXPECT_EQ(comma.aggregate, (Aggregate{Aggregate::Scalar{"sum", 3.5, 2}}));
  // Only the name differs here, which leaves the results alone, yet it counts as a changed input
  // and costs a third evaluation.
  MathBlockInputs renamed = inputs;
  renamed.name = u"";
  (void)cache.evaluation(renamed, math::MathInputConvention::commaDecimal, blockClock);
  EXPECT_EQ(cache.evaluationCount(), 3);
  // A block without lines has no results: it is never served from the cache.
  const MathBlockInputs empty{};
  (void)cache.evaluation(empty, math::MathInputConvention::canonical, blockClock);
  (void)cache.evaluation(empty, math::MathInputConvention::canonical, blockClock);
  // Both calls with no lines evaluate, taking the count from 3 to 5.
  EXPECT_EQ(cache.evaluationCount(), 5);
}

}  // namespace
}  // namespace kestrow::rendered
