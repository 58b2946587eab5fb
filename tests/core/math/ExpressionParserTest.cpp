/*
 * Checks the formula parser from source text to result, for expressions, conditions and cell
 * literals. Results and errors are turned into strings by describe, so one table can list values
 * and failures alike, and the exact wording of messages is part of what is tested. Names are
 * resolved through a MathContext; TableContext supplies one whose callbacks record what the parser
 * asked for. The number convention decides whether a comma is a decimal mark or an argument
 * separator.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "core/math/ExpressionParser.h"
#include "core/math/MathEvaluator.h"
#include "tests/core/math/MathTestSupport.h"

namespace kestrow::math {
namespace {

using namespace kestrow::math::mathtest;
using Position = MathContext::IdentifierPosition;

// One clock for all evaluations, built on first use. Initialisation of a local static is
// thread-safe, which matters because the nesting test evaluates on a worker thread.
const FormulaClock& clock() {
  static const FormulaClock shared;
  return shared;
}

const std::string decimalMessage = "Use ',' as the decimal separator in this vault";
const std::string separatorMessage = "Use ';' to separate arguments in this vault";

// A null context is not the same as an empty one: without a context "pi" is an undefined variable,
// while an empty context lets the constants through.
std::string evaluate(std::string_view text, const MathContext* context = nullptr,
                     MathInputConvention convention = MathInputConvention::canonical) {
  return describe(ExpressionParser::evaluateExpression(text, context, convention, clock()));
}

struct Case {
  std::string input;
  std::string expected;
};

void check(const std::vector<Case>& cases, const MathContext* context = nullptr,
           MathInputConvention convention = MathInputConvention::canonical) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(evaluate(c.input, context, convention), c.expected);
  }
}

TEST(ExpressionParser, readsOperatorsWithTheirPrecedence) {
  // Unary minus binds tighter than the power, so -2^2 is (-2)^2 = 4. Powers group from the right,
  // 2^(3^2) = 512, and the other operators from the left, (8/2)/2 = 2. A sum of two lengths takes
  // the unit of its first operand: 1 km + 500 m is 1.5 km. Under the canonical convention both ','
  // and ';' separate arguments, and function names ignore case.
  check({
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"-2^2", "4"},
      {"--3", "3"},
      {"2^3^2", "512"},
      {"8/2/2", "2"},
      {"10 - 4 - 3", "3"},
      {"2 × 3 ÷ 4", "1.5"},
      {".5", "0.5"},
      {"5.", "5"},
      {"  7\t", "7"},
      {"1\n+\u00A02", "3"},
      {"5 km", "5 km"},
      {"5km", "5 km"},
      {"(2+3) kg", "5 kg"},
      {"2 km * 3", "6 km"},
      {"$ 12", "$12"},
      {"\u20AC3 + \u20AC4", "\u20AC7"},
      {"1 km + 500 m", "1.5 km"},
      {"sum(1;2)", "3"},
      {"sum(1, 2)", "3"},
      {"MAX(1, 5, 3)", "5"},
      {"mean(2, 4)", "3"},
      {"round(2.5)", "3"},
      {"sqrt(16) + abs(-2)", "6"},
      {"max()", "max() requires at least 1 argument (got 0)"},
      {"pi", "Undefined variable: pi"},
  });
  // The constants match in either case and with spaces around them once there is a context, even
  // one without any names.
  const MathContext empty;
  check({{"pi", "3.141593"}, {"2 * E", "5.436564"}, {" Pi ", "3.141593"}}, &empty);
}

TEST(ExpressionParser, failsWithTheFirstProblem) {
  // "Unexpected character" is the error where an operand should start, as in "+5"; "Unexpected:"
  // quotes the text left over after a complete expression. So "1e5" is 1 followed by "e5", as
  // there is no exponent form, and "1,000" is 1 followed by ",000". For sumif and countif the
  // argument count is checked before the function is looked up: "countif(Qty > 1, 2)" fails on its
  // count, while the well-formed "countif(Qty > 1)" gets as far as "Unknown function". A blank
  // argument, as in "sumif(Price, )", is not counted.
  check({
      {"", "Unexpected end of expression"},
      {"2 +", "Unexpected end of expression"},
      {"(1+2", "Missing closing parenthesis"},
      {"sum(1,", "Unexpected end of expression"},
      {"sum(1", "Missing closing parenthesis"},
      {"sum(1 2)", "Expected ',' or ')'"},
      {"+5", "Unexpected character: +"},
      {"2 # 3", "Unexpected: # 3"},
      {"@", "Unexpected character: @"},
      {"e\u0301", "Undefined variable: e\u0301"},
      {"1.5.2", "Invalid number"},
      {".", "Invalid number: ."},
      {"\u00B2", "Invalid number: \u00B2"},
      {"1e5", "Unexpected: e5"},
      {"1,000", "Unexpected: ,000"},
      {"$x", "Invalid number"},
      {"$", "Invalid number"},
      {"x km", "Undefined variable: x"},
      {"1 / 0", "Division by zero"},
      {"3 > 2", "comparison outside a condition"},
      {"1 = 1", "comparison outside a condition"},
      {"foo(1)", "Unknown function: foo"},
      {"sum", "Undefined variable: sum"},
      {"Unit Price", "Undefined variable: Unit"},
      {"\"Unit Price\"", "Undefined variable: Unit Price"},
      {"\"  \"", "Empty quoted name"},
      {"\"abc", "Unterminated quoted name"},
      {"\"", "Unterminated quoted name"},
      {"Price[]", "Row key must be an identifier or quoted name"},
      {"Price[", "Missing row key"},
      {"Price[Apple", "Missing closing bracket"},
      {"Price[Name:", "Missing row key"},
      {"Price[ Name :Apple ]", "Undefined variable: Price[Name: Apple]"},
      {"Price[\"Big Apple\"]", "Undefined variable: Price[Big Apple]"},
      {"sumif()", "sumif() requires 2 arguments (got 0)"},
      {"sumif(Price)", "sumif() requires 2 arguments (got 1)"},
      {"sumif(Price, )", "sumif() requires 2 arguments (got 1)"},
      {"sumif(Price > 3)", "comparison outside a condition"},
      {"sumif(3, x > 1)", "sumif() requires a column reference"},
      {"sumif(", "Unexpected end of expression"},
      {"sumif(Price", "Missing closing parenthesis"},
      {"sumif(Price x", "sumif() requires a column reference"},
      {"countif()", "countif() requires 1 argument (got 0)"},
      {"countif(Qty > 1, 2)", "countif() requires 1 argument (got 2)"},
      {"countif(Qty > 1", "Missing closing parenthesis"},
      {"countif(Name = \"a)", "Unterminated quoted name"},
      {"countif(Qty > 1)", "Unknown function: countif"},
  });
}

TEST(ExpressionParser, readsNumbersUnderCommaDecimals) {
  // A comma directly before a digit is a decimal mark, so "max(1,5)" has the single argument 1.5
  // and "max(1,5; 2)" has two. With a space after it, as in "max(1, 5)", the comma is taken as a
  // misplaced separator and the message names the right one. A point in a number is refused with a
  // hint as well, not silently read. Conditions follow the same rule: "x > 1,5" is one argument
  // and "x > 1; 5" is two.
  check(
      {
          {"1,5", "1.5"},
          {"1,5 + 0,25", "1.75"},
          {"1.5", decimalMessage},
          {"1,5,3", "Invalid number"},
          {"sum(1;2)", "3"},
          {"max(1,5)", "1.5"},
          {"max(1,5; 2)", "2"},
          {"max(1, 5)", separatorMessage},
          {"sum(1 2)", "Expected ';' or ')'"},
          {"1,", "Unexpected: ,"},
          {"sumif(Price, x > 1)", separatorMessage},
          {"countif(x > 1,5)", "Unknown function: countif"},
          {"countif(x > 1; 5)", "countif() requires 1 argument (got 2)"},
      },
      nullptr, MathInputConvention::commaDecimal);
}

TEST(ExpressionParser, refusesNestingThatWouldExhaustTheStack) {
  const std::string tooDeep = "Expression too deeply nested";
  struct Deep {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Covers the ways an expression can nest: parentheses, signs, powers and calls. Some texts are
  // also unclosed, and the depth error must come first, which shows that the parser stops on the
  // way down and not at the end of the text. The two rows with 150 levels keep the cap from being
  // set so low that it refuses plausible input.
  const std::vector<Deep> cases = {
      {"100000 (", std::string(100000, '('), tooDeep},
      {"100000 -", std::string(100000, '-') + "1", tooDeep},
      {"2^2^…",
       [] {
         std::string text = "1";
         // Powers group from the right, so every further "^1" is one level deeper even without
         // parentheses.
         for (int i = 0; i < 100000; ++i) text += "^1";
         return text;
       }(),
       tooDeep},
      {"nested calls",
       [] {
         std::string text;
         for (int i = 0; i < 50000; ++i) text += "abs(";
         return text;
       }(),
       tooDeep},
      {"150 levels still read", std::string(150, '(') + "2" + std::string(150, ')'), "2"},
      {"150 minus signs", std::string(150, '-') + "2", "2"},
  };
  for (const Deep& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(evaluate(c.text), c.expected);
  }
}

// The deepest text the cap lets through (nested calls are the heaviest path), read on a
// worker thread with the default 8 MiB stack, so the cap also holds in sanitizer builds.
TEST(ExpressionParser, theDeepestAcceptedNestingFitsAWorkerStack) {
  // Shared by both threads without a lock: the worker writes the result, and the test reads it
  // after the join.
  struct Job {
    std::string text;
    std::string result;
  } job;
  // Both loops must run the same number of times, or the text would fail on its parentheses
  // instead of testing the depth.
  for (int i = 0; i < ExpressionParser::maximumNesting - 1; ++i) job.text += "abs(";
  job.text += "1";
  for (int i = 0; i < ExpressionParser::maximumNesting - 1; ++i) job.text += ")";
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Set explicitly, because the default stack size of a thread depends on the platform.
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  // The lambda captures nothing, so it converts to the plain function pointer that pthread_create
  // takes, and the job travels through the void pointer. If the thread cannot start, the test ends
  // here, before the join would use an unset handle.
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  auto* work = static_cast<Job*>(argument);
                  work->result = evaluate(work->text);
                  return nullptr;
                },
                &job),
            0);
  // Has to come before the result is read, and before job goes out of scope while the worker still
  // uses it.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(job.result, "1");
}

TEST(ExpressionParser, readsCellLiterals) {
  struct Literal {
    std::string input;
    MathInputConvention convention;
    std::string expected;
  };
  const auto canonical = MathInputConvention::canonical;
  const auto comma = MathInputConvention::commaDecimal;
  // A literal may carry a leading plus, which an expression refuses. The sign goes before the
  // currency symbol: "-$ 12.50" is read, "$-5" is not. What follows the number must be a known
  // unit, so "1 + 2" and "3 parsecs" fail on the leftover text.
  const std::vector<Literal> cases = {
      {"+5", canonical, "5"},
      {"-$ 12.50", canonical, "$-12.5"},
      {"+3 kg", canonical, "3 kg"},
      {"- 7", canonical, "-7"},
      {" 7 ", canonical, "7"},
      {"$-5", canonical, "Invalid number"},
      {"", canonical, "Invalid number"},
      {"-", canonical, "Invalid number"},
      {"abc", canonical, "Invalid number"},
      {"1 + 2", canonical, "Unexpected: + 2"},
      {"3 parsecs", canonical, "Unexpected: parsecs"},
      {"-1,5 km", comma, "-1.5 km"},
      {"1.5", comma, decimalMessage},
  };
  for (const Literal& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(describe(ExpressionParser::parseLiteral(c.input, c.convention)), c.expected);
  }
}

// A table's view of the world: columns Price (1, 2, 3) and Qty, a row keyed "Apple", a
// context function `above`, and conditional aggregates that echo their call.
struct TableContext {
  // The three lists grow in the order in which the parser calls back, so tests can compare both
  // the content and the sequence of its questions.
  std::vector<Position> seenPositions;
  std::vector<MathContext::KeyedIdentifierReference> seenReferences;
  std::vector<MathContext::ConditionalAggregateCall> seenCalls;
  MathContext context;

  TableContext() {
    // Callbacks have three outcomes: a value, an empty optional for a name they don't know, which
    // the parser turns into its own "undefined" or "unknown" error, and a math error, which is
    // passed on as it is. Several lambdas capture this, so a TableContext must stay where it was
    // built; a copy would still record into the first object.
    context = MathContext(
        [this](std::string_view name,
               const Position& position) -> MathResult<std::optional<Value>> {
          seenPositions.push_back(position);
          // Answering to "e" as well shows that the constant wins over the context: the test
          // expects 2.718282, not 2.
          if (name == "Price" || name == "sum" || name == "e") {
            // The same column is a single number in a value position and the whole column inside
            // an aggregate, so "Price * 2" is 4 and "sum(Price)" is 6.
            if (position.isValue()) return std::optional<Value>(s(2));
            return std::optional<Value>(column({s(1), s(2), s(3)}));
          }
          if (name == "Broken") return mathError("Broken column");
          // Returns a column whatever the position, to provoke the error for a column where a
          // single value is needed.
          if (name == "Series") return std::optional<Value>(column({s(1)}));
          if (name == "Scalar") return std::optional<Value>(s(5));
          return std::optional<Value>();
        },
        [this](const MathContext::KeyedIdentifierReference& reference,
               const Position&) -> MathResult<std::optional<Value>> {
          seenReferences.push_back(reference);
          if (reference.rowKey == "Apple") return std::optional<Value>(s(7));
          // A keyed reference has to come down to one value, so this column answer must be
          // refused.
          if (reference.rowKey == "All") return std::optional<Value>(column({s(1)}));
          return std::optional<Value>();
        },
        {"Above"},
        [](std::string_view name,
           const std::vector<Value>& arguments) -> MathResult<std::optional<Value>> {
          if (name != "above" && name != "ABOVE") return std::optional<Value>();
          // The result encodes the number of arguments: above(1; 2) gives 200 and ABOVE() gives 0.
          return std::optional<Value>(s(static_cast<double>(arguments.size()) * 100));
        },
        [this](std::string_view name, const MathContext::ConditionalAggregateCall& call)
            -> MathResult<std::optional<Value>> {
          // Recorded before the name is looked at, so calls that end in an error are listed too.
          seenCalls.push_back(call);
          if (name == "maxif") return std::optional<Value>(column({s(1)}));
          if (name == "minif") return std::optional<Value>();
          return std::optional<Value>(s(42));
        });
  }
};

TEST(ExpressionParser, resolvesNamesThroughTheContext) {
  TableContext table;
  // In sumif the first argument must name a column. The constant pi and the context's function
  // name Above are refused as undefined variables before the aggregate callback runs, which is why
  // neither shows up in the recorded calls.
  check(
      {
          {"Price * 2", "4"},
          {"sum(Price)", "6"},
          {"sum(Price, 4)", "10"},
          {"sum(abs(Series))", "column reference outside an aggregate"},
          {"sum(Series)", "1"},
          {"Series", "column reference outside an aggregate"},
          {"Broken + 1", "Broken column"},
          {"e", "2.718282"},
          {"Price[Apple]", "7"},
          {"Price[Name: Apple] + 1", "8"},
          {"Price[Pear]", "Undefined variable: Price[Pear]"},
          {"Price[All]", "column reference outside an aggregate"},
          {"pi[Apple]", "Undefined variable: pi[Apple]"},
          {"above(1; 2)", "200"},
          {"ABOVE()", "0"},
          {"below(1)", "Unknown function: below"},
          {"Missing", "Undefined variable: Missing"},
          {"countif(\"Name\" = \")\")", "42"},
          {"sumif(\"Unit Price\", Qty > 1)", "42"},
          {"sumif(pi, Qty > 1)", "Undefined variable: pi"},
          {"sumif(Above, Qty > 1)", "Undefined variable: Above"},
          {"maxif(Price, Qty > 1)", "column reference outside an aggregate"},
          {"minif(Price, Qty > 1)", "Unknown function: minif"},
          {"countif(Price[Name: A)] > 1)", "42"},
      },
      &table.context);

  EXPECT_EQ(table.seenReferences.front(),
            (MathContext::KeyedIdentifierReference{.valueColumn = "Price", .rowKey = "Apple"}));
  // The condition is handed over as raw source, including the space after the separator. A ')'
  // inside quotes or inside a bracketed row key does not end the call, as the first and last
  // entries show.
  const std::vector<MathContext::ConditionalAggregateCall> calls = {
      {.valueColumn = std::nullopt, .predicateSource = "\"Name\" = \")\""},
      {.valueColumn = "Unit Price", .predicateSource = " Qty > 1"},
      {.valueColumn = "Price", .predicateSource = " Qty > 1"},
      {.valueColumn = "Price", .predicateSource = " Qty > 1"},
      {.valueColumn = std::nullopt, .predicateSource = "Price[Name: A)] > 1"},
  };
  EXPECT_EQ(table.seenCalls, calls);
}

TEST(ExpressionParser, passesTheAggregatePositionOnlyToAggregateArguments) {
  TableContext table;
  // The parts are 6 for the whole column, 2 for the single value and 100 for one argument to
  // above.
  ASSERT_EQ(evaluate("sum(Price) + abs(Price) + above(Price)", &table.context), "108");
  // Functions supplied by the context count as aggregates here, while the built-in abs asks for a
  // plain value.
  const std::vector<Position> expected = {Position::aggregateArgument("sum"), Position::value(),
                                          Position::aggregateArgument("above")};
  EXPECT_EQ(table.seenPositions, expected);
}

TEST(ExpressionParser, evaluatesConditions) {
  TableContext table;
  struct Condition {
    std::string input;
    std::string expected;
  };
  // A condition needs exactly one comparison at its top level: "5" has none, and the second '<' in
  // "1 < 2 < 3" is refused. Units are converted before comparing, so 1 km equals 1000 m. Price
  // stands for its single value 2 here, which makes ">= 2" true and "!= 2" false.
  const std::vector<Condition> cases = {
      {"3 > 2", "true"},
      {"Price >= 2", "true"},
      {"Price != 2", "false"},
      {"1 km = 1000 m", "true"},
      {"5", "condition requires a comparison"},
      {"1 < 2 < 3", "comparison outside a condition"},
      {"1 < 2 x", "Unexpected: x"},
  };
  for (const Condition& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(describe(ExpressionParser::evaluateCondition(
                  c.input, table.context, MathInputConvention::canonical, clock())),
              c.expected);
  }
}

}  // namespace
}  // namespace kestrow::math
