/*
 * Checks how a ledger turns the line indices behind an aggregate into one mark per row, and how it
 * words the aggregate's annotation. threeLines builds an evaluation of three expression rows, so
 * that the cases vary only in the indices and the display kind. Infix displays give glyphs,
 * selective and tally ones give emphasis, and plain ones leave the rows bare.
 */
#include <gtest/gtest.h>

#include "app/rendered/mathtimers/MathLedger.h"

namespace kestrow::rendered {
namespace {

using Evaluation = math::MathEvaluator::BlockEvaluation;
using Line = math::MathEvaluator::BlockLineResult;
using Aggregate = math::MathEvaluator::AggregateResult;
using Display = math::MathFunctions::AggregateDisplay;
using Emphasis = MathLedger::Emphasis;
using Row = MathLedger::Row;

Evaluation threeLines(std::optional<Aggregate> aggregate, std::vector<size_t> contributing,
                      std::vector<size_t> winning, Display display) {
  // The indices are stored as given, without a range check, so a case can name rows that do not
  // exist.
  return {.lines = {{Line::Expression{1}}, {Line::Expression{2}}, {Line::Expression{3}}},
          .aggregate = std::move(aggregate),
          .ledger = math::MathEvaluator::AggregateLedger{.contributingLineIndices = contributing,
                                                         .winningLineIndices = winning,
                                                         .display = display}};
}

const Aggregate sum{Aggregate::Scalar{"sum", 6, 3}};

TEST(MathLedger, isNoneWithoutASucceededAggregate) {
  // Three things each prevent a ledger: no aggregate, an aggregate that is an error, and an
  // evaluation without ledger data.
  EXPECT_FALSE(MathLedger::make(threeLines(std::nullopt, {0, 1, 2}, {}, Display::infix("+"))));
  EXPECT_FALSE(MathLedger::make(
      threeLines(Aggregate{Aggregate::Error{"sum", "no values"}}, {0}, {}, Display::infix("+"))));
  Evaluation noLedger = threeLines(sum, {}, {}, Display::plain());
  noLedger.ledger.reset();
  EXPECT_FALSE(MathLedger::make(noLedger));
}

TEST(MathLedger, marksTheContributingRowsByTheirOperands) {
  const Row bare{};
  const Row plus{.glyph = u"+"};
  const Row winner{.emphasis = Emphasis::winner};
  const Row inert{.emphasis = Emphasis::inert};
  struct Case {
    const char* name;
    std::vector<size_t> contributing;
    std::vector<size_t> winning;
    Display display;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"infix", {0, 1, 2}, {}, Display::infix("+"), {bare, plus, plus}},
      {"infix, one line", {1}, {}, Display::infix("+"), {bare, bare, bare}},
      // Indices outside the rows are skipped; the others are still marked.
      {"out of range",
       {static_cast<size_t>(-1), 9, 0, 2},
       {},
       Display::infix("+"),
       {bare, bare, plus}},
      {"selective",
       {0, 1, 2},
       {1, 7},
       Display::selective(math::MathFunctions::WinnerRule::maximum),
       {inert, winner, inert}},
      // A winner that did not contribute changes nothing.
      {"selective, winner outside", {0, 2}, {1}, Display::selective({}), {inert, bare, inert}},
      {"tally", {0, 2}, {}, Display::tally(), {inert, bare, inert}},
      {"plain", {0, 1, 2}, {}, Display::plain(), {bare, bare, bare}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first contributing row in range has no operator, and later ones get it; a single operand
    // gets none. Skipped indices do not use up that first place: from -1, 9, 0 and 2, row 0 stays
    // bare and row 2 gets the plus. In a selective display the contributing rows that did not win
    // are inert, while rows that did not contribute stay bare.
    const auto ledger = MathLedger::make(threeLines(sum, c.contributing, c.winning, c.display));
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->rows, c.rows);
  }
}

TEST(MathLedger, annotatesTheAggregatesNameAndCount) {
  EXPECT_EQ(MathLedger::annotationText(Display::Annotation::dividedByCount, 3, "avg"),
            u"avg \u00B7 \u00F7 3");
  EXPECT_EQ(MathLedger::annotationText(Display::Annotation::valueCount, 3, "sum"),
            u"sum \u00B7 3 values");
  // The mean of 1, 2 and 3 is 6 / 3 = 2. Its display picks the annotation that shows the divisor
  // instead of the number of values.
  const auto mean = MathLedger::make(
      threeLines(Aggregate{Aggregate::Scalar{"avg", 2, 3}}, {0, 1, 2}, {}, Display::mean()));
  ASSERT_TRUE(mean);
  EXPECT_EQ(mean->annotation, u"avg \u00B7 \u00F7 3");
}

}  // namespace
}  // namespace kestrow::rendered
