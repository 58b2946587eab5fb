/*
 * Checks MathEvaluator on single expressions, conversion chains, assignments and whole blocks,
 * then the inline text that KestrowRenderer makes from its results. Two evaluators, one for each
 * input convention, are shared by the tests, and small helpers build the expected results. Block
 * lines run in order because later lines read variables that earlier ones set. The ledger then
 * names, by index, the lines behind the block's aggregate.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/KestrowRenderer.h"
#include "core/math/MathEvaluator.h"
#include "tests/core/math/MathTestSupport.h"

namespace kestrow::math {
namespace {

using namespace kestrow::math::mathtest;
using Result = MathEvaluator::Result;
using Line = MathEvaluator::BlockLineResult;
using Aggregate = MathEvaluator::AggregateResult;

const FormulaClock& clock() {
  static const FormulaClock shared;
  return shared;
}

// These objects are built before main. The clock is a function-local static, so it is constructed
// on the first call here, before either evaluator needs it, and destroyed after both.
const MathEvaluator canonical(MathInputConvention::canonical, clock());
const MathEvaluator commaDecimal(MathInputConvention::commaDecimal, clock());

Result number(double value) { return {Result::Number{value}}; }
Result quantity(double value, std::string unit) {
  return {Result::Quantity{value, std::move(unit)}};
}
Result converted(double value, std::string from, double to, std::string toUnit) {
  return {Result::Converted{value, std::move(from), to, std::move(toUnit)}};
}
Result error(std::string message) { return {Result::Error{std::move(message)}}; }

TEST(MathEvaluator, evaluatesExpressionsAndConversions) {
  struct Case {
    std::string input;
    Result expected;
  };
  // A chain reports its last step: 5 km to m to cm has 5000 m as source and 500000 cm as target.
  // The target unit is checked before the source expression, so x to parsecs complains about the
  // unit and x to km about the variable. The keyword must be lowercase, and inside quotes it
  // belongs to the name.
  const std::vector<Case> cases = {
      {"", error("Empty expression")},
      {" \t ", error("Empty expression")},
      {"1 + 2", number(3)},
      {"2 km", quantity(2, "km")},
      {"2 kilometers", quantity(2, "km")},
      {"$12.50", quantity(12.5, "$")},
      {"5 km to m to cm", converted(5000, "m", 500000, "cm")},
      {"5 km to mi", converted(5, "km", 5 / 1.609344, "mi")},
      {"5 km TO mi", error("Unexpected: TO mi")},
      {"\"a to b\"", error("Undefined variable: a to b")},
      {"5 to km", error("No source unit for conversion")},
      {"5 kg to km", error("Incompatible units")},
      {"5 km to parsecs", error("Unknown unit: parsecs")},
      {"$3 to $", converted(3, "$", 3, "$")},
      {"$3 to \u20AC", error("Incompatible units")},
      {"to km", error("Undefined variable: to")},
      {"x to parsecs", error("Unknown unit: parsecs")},
      {"x to km", error("Undefined variable: x")},
      {"5 km to  to m", error("Unexpected: to")},
      {"1 / 0 to km", error("Division by zero")},
      {"1 mi to parsecs to km", error("Unknown unit: parsecs")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Result actual = canonical.evaluate(c.input);
    if (const auto* conversion = std::get_if<Result::Converted>(&c.expected.kind)) {
      const auto* got = std::get_if<Result::Converted>(&actual.kind);
      // Ends the test before a null pointer is read when the result is not a conversion.
      ASSERT_NE(got, nullptr);
      // The factor may be applied in a different order than in the expected 5 / 1.609344, so this
      // field allows a few units in the last place; the others must match exactly.
      EXPECT_DOUBLE_EQ(got->toValue, conversion->toValue);
      EXPECT_EQ(got->value, conversion->value);
      EXPECT_EQ(got->fromUnit, conversion->fromUnit);
      EXPECT_EQ(got->toUnit, conversion->toUnit);
    } else {
      EXPECT_EQ(actual, c.expected);
    }
  }
}

TEST(MathEvaluator, aLongChainOfConversionsDoesNotRecurse) {
  std::string text = "1 km";
  // Even steps go to m and odd ones to km. The last is i = 19999, so the final step runs from 1000
  // m to 1 km, and the exact comparison leaves no room for rounding drift over 20000 steps.
  for (int i = 0; i < 20000; ++i) text += i % 2 == 0 ? " to m" : " to km";
  EXPECT_EQ(canonical.evaluate(text), converted(1000, "m", 1, "km"));
}

TEST(MathEvaluator, refusesASeriesAsAResult) {
  // The callback ignores the position and returns a series even where a single value is wanted.
  const MathContext context(
      [](std::string_view,
         const MathContext::IdentifierPosition&) -> MathResult<std::optional<Value>> {
        return std::optional<Value>(column({s(1), s(2)}));
      });
  EXPECT_EQ(canonical.evaluate("Price", &context), error("column reference outside an aggregate"));
  // Inside sum the series is accepted and gives a plain 3, which has no unit to convert from.
  EXPECT_EQ(canonical.evaluate("sum(Price) to km", &context),
            error("No source unit for conversion"));
  // A unit written after a call is not attached to the call's result.
  EXPECT_EQ(canonical.evaluateValue("sum(Price) km", &context).error().message, "Unexpected: km");
}

TEST(MathEvaluator, splitsAssignments) {
  using Split = std::optional<std::pair<std::string, std::string>>;
  struct Case {
    std::string line;
    Split expected;
  };
  // The first = splits the line, so x = y = 1 leaves "y = 1" as the right side. An = inside ==,
  // <=, >= or != does not count. The name must be one word that does not start with a digit, and
  // both sides must be non-empty.
  const std::vector<Case> cases = {
      {"x = 3", Split({"x", "3"})},
      {"total_2=a+b", Split({"total_2", "a+b"})},
      {"größe = 3 m", Split({"größe", "3 m"})},
      {"_ = 1", Split({"_", "1"})},
      {"x = y = 1", Split({"x", "y = 1"})},
      {"x == 1", std::nullopt},
      {"x <= 1", std::nullopt},
      {"x >= 1", std::nullopt},
      {"x != 1", std::nullopt},
      {"2x = 3", std::nullopt},
      {"a b = 3", std::nullopt},
      {"x =", std::nullopt},
      {"= 3", std::nullopt},
      {"3 + 4", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(MathEvaluator::splitAssignment(c.line), c.expected);
  }
}

TEST(MathEvaluator, evaluatesBlockLinesWithVariables) {
  // Variables ignore case: X = 2 replaces x, so x + 1 then gives 3, while y stays 6 because it
  // holds a value and not a formula. The failed assignment to z leaves no variable behind, so the
  // next line finds it undefined.
  const auto block = canonical.evaluateBlock(
      {"x = 3", "y = x * 2", "y + 1", "X = 2", "x + 1", "pi = 3", "sum = 1", "2x = 3", "",
       "d = 5 km to m", "d", "z = 1 / 0", "z", "x == 1", "  Y  "},
      std::string("Totals"), std::string("sum"));
  const std::vector<Line> expected = {
      {Line::Assignment{"x", 3}},
      {Line::Assignment{"y", 6}},
      {Line::Expression{7}},
      {Line::Assignment{"X", 2}},
      {Line::Expression{3}},
      {Line::Error{"pi = 3", "'pi' is reserved"}},
      {Line::Error{"sum = 1", "'sum' is reserved"}},
      {Line::Error{"2x = 3", "Unexpected: x = 3"}},
      {Line::Error{"", "Empty line"}},
      {Line::AssignmentConverted{"d", 5, "km", 5000, "m"}},
      {Line::ExpressionQuantity{5000, "m"}},
      {Line::Error{"z = 1 / 0", "Division by zero"}},
      {Line::Error{"z", "Undefined variable: z"}},
      {Line::Error{"x == 1", "comparison outside a condition"}},
      {Line::Expression{6}},
  };
  EXPECT_EQ(block.lines, expected);
  // 7 + 3 + 6 and 5000 m: the unit of the first quantity is not the sum's, numbers join it.
  ASSERT_TRUE(block.aggregate.has_value());
  // The final 4 is the number of lines that went into the sum.
  EXPECT_EQ(*block.aggregate, (Aggregate{Aggregate::Quantity{"sum", 5016, "m", 4}}));
  ASSERT_TRUE(block.ledger.has_value());
  // Indices count every line from 0, so these are y + 1, x + 1, d and Y. Assignments and failing
  // lines do not contribute but still take up an index.
  EXPECT_EQ(block.ledger->contributingLineIndices, (std::vector<size_t>{2, 4, 10, 14}));
}

TEST(MathEvaluator, aggregatesABlockWithALedger) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // A missing or unknown function gives no aggregate at all, while a known one that cannot be
    // applied gives an Error.
    std::optional<std::string> function;
    std::optional<Aggregate> aggregate;
    // Not compared when the aggregate is absent or an Error, since there is no ledger then.
    std::vector<size_t> contributing;
    // Lines that hold the minimum or maximum, ties included; empty for sum and avg.
    std::vector<size_t> winners;
  };
  const std::vector<Case> cases = {
      {"min picks its winners",
       {"3", "1", "1", "5"},
       "min",
       Aggregate{Aggregate::Scalar{"min", 1, 4}},
       {0, 1, 2, 3},
       {1, 2}},
      {"sum over lines",
       {"x = 3", "y = x * 2", "y + 1"},
       "sum",
       Aggregate{Aggregate::Scalar{"sum", 7, 1}},
       {2},
       {}},
      {"alias and case",
       {"2", "bad(", "4"},
       "MEAN",
       Aggregate{Aggregate::Scalar{"avg", 3, 2}},
       {0, 2},
       {}},
      {"units",
       {"3 km", "500 m"},
       "sum",
       Aggregate{Aggregate::Quantity{"sum", 3.5, "km", 2}},
       {0, 1},
       {}},
      {"converted lines count in their target unit",
       {"1 km to m", "500 m"},
       "max",
       Aggregate{Aggregate::Quantity{"max", 1000, "m", 2}},
       {0, 1},
       {0}},
      {"no function", {"1"}, std::nullopt, std::nullopt, {}, {}},
      {"unknown function", {"1"}, "total", std::nullopt, {}, {}},
      {"conditional aggregate",
       {"1"},
       "sumif",
       Aggregate{Aggregate::Error{"sumif", "sumif() is only available in table formulas"}},
       {},
       {}},
      {"date line",
       {"x = 1", "today()"},
       "max",
       Aggregate{Aggregate::Error{"max", "max() is not defined for dates"}},
       {},
       {}},
      {"only assignments",
       {"x = 1"},
       "sum",
       Aggregate{Aggregate::Error{"sum", "No values to aggregate"}},
       {},
       {}},
      {"arity",
       {"1", "2", "3"},
       "round",
       Aggregate{Aggregate::Error{"round", "round() requires 1 to 2 arguments (got 3)"}},
       {},
       {}},
      {"function failure",
       {"1 kg", "2 m"},
       "sum",
       Aggregate{Aggregate::Error{"sum", "Incompatible units"}},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto block = canonical.evaluateBlock(c.lines, std::nullopt, c.function);
    EXPECT_EQ(block.aggregate, c.aggregate);
    const bool hasLedger =
        c.aggregate && !std::holds_alternative<Aggregate::Error>(c.aggregate->kind);
    // Must stop the test on a mismatch, because the checks below dereference the ledger.
    ASSERT_EQ(block.ledger.has_value(), hasLedger);
    if (!hasLedger) continue;
    EXPECT_EQ(block.ledger->contributingLineIndices, c.contributing);
    EXPECT_EQ(block.ledger->winningLineIndices, c.winners);
    // A ledger implies that the function was found, so the lookup can be dereferenced. Going
    // through the table lets an alias such as MEAN match its display name.
    EXPECT_EQ(block.ledger->display, MathFunctions::lookup(*c.function)->display);
  }
}

TEST(MathEvaluator, evaluatesUnderCommaDecimals) {
  EXPECT_EQ(commaDecimal.evaluate("1,5 km to m"), converted(1.5, "km", 1500, "m"));
  // The comma with a space is neither read as 1.5 nor accepted as a separator; the message names
  // the one to use.
  EXPECT_EQ(commaDecimal.evaluate("max(1, 5)"),
            error("Use ';' to separate arguments in this vault"));
  // The assignment does not contribute, so the sum covers only x * 2 = 3 and counts one line.
  const auto block = commaDecimal.evaluateBlock({"x = 1,5", "x * 2"}, std::nullopt, "sum");
  EXPECT_EQ(block.aggregate, (Aggregate{Aggregate::Scalar{"sum", 3, 1}}));
}

TEST(KestrowRenderer, showsInlineResultsOrTheSourceText) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Input that cannot be evaluated comes back unchanged, as with x + 1 or 1/0. Numbers show at
  // most six decimals without trailing zeros, and 10^20 is written out in full. A conversion shows
  // only its target side.
  const std::vector<Case> cases = {
      {"1/3", "0.333333"},
      {"2.50", "2.5"},
      {"1000000", "1000000"},
      {"10^20", "100000000000000000000"},
      {"$12.5", "$12.5"},
      {"3 kg", "3 kg"},
      {"1 mi to km", "1.609344 km"},
      {"2 * pi", "6.283185"},
      {"x + 1", "x + 1"},
      {"foo(2)", "foo(2)"},
      {"1/0", "1/0"},
      {"Price[Apple]", "Price[Apple]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(KestrowRenderer::inlineMathText(c.input, canonical), c.expected);
  }
  // The convention governs input only: the result is shown with a point.
  EXPECT_EQ(KestrowRenderer::inlineMathText("1,25 + 1", commaDecimal), "2.25");
  const std::string today = KestrowRenderer::inlineMathText("today()", canonical);
  // The date changes daily, so the expected text is taken from the clock that the evaluator uses.
  EXPECT_EQ(today, clock().today()->iso8601());
}

}  // namespace
}  // namespace kestrow::math
