/*
 * Checks the table of math functions: how records are found by name, what their metadata says, and
 * what applying one to a list of values gives. The result tests go through call(), which looks up
 * the name, applies the record under a fixed clock and turns the outcome into text, so a value and
 * an error message are compared in the same way. check() runs a list of such cases and traces the
 * name and arguments of each. Other tests call the lower-level helpers directly, where positions,
 * units or raw numbers have to be seen before formatting.
 */
#include <cmath>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core/math/MathFunctions.h"
#include "platform/base/TimeZone.h"
#include "tests/core/math/MathTestSupport.h"

namespace kestrow::math {
namespace {

using namespace kestrow::math::mathtest;

// The instant falls on different days in UTC and in Tokyo, so the expected today() of 2024-03-11
// holds only if the day is read through the calendar's time zone. The static keeps the returned
// reference valid for the whole test run.
const FormulaClock& fixedClock() {
  // 2024-03-10 23:30 UTC, read in Tokyo: 11 March.
  static const FormulaClock clock(
      [] { return kf::Date::fromUnix(1710113400); },
      [] { return kf::Calendar::gregorian(kf::TimeZone::named("Asia/Tokyo").value()); });
  return clock;
}

// An unknown name becomes a text of its own instead of a null dereference, so a misspelt case
// shows up as an ordinary mismatch. The arguments go to apply() unchecked, which lets the cases
// provoke arity and type errors.
std::string call(std::string_view name, std::vector<Value> arguments) {
  const MathFunction* function = MathFunctions::lookup(name);
  if (function == nullptr) return "no such function";
  return describe(MathFunctions::apply(*function, arguments, fixedClock()));
}

// The expected text is either a formatted result or an error message, since describe() reduces
// both to one string.
struct CallCase {
  const char* name;
  std::vector<Value> arguments;
  std::string expected;
};

void check(const std::vector<CallCase>& cases) {
  for (const CallCase& c : cases) {
    // Wrapping the arguments in a column is only a way to print them: describe() then writes them
    // as one list, such as "[3 kg, 500 g]". The call below still gets them unwrapped.
    SCOPED_TRACE(testing::Message() << c.name << " of " << describe(column(c.arguments)));
    EXPECT_EQ(call(c.name, c.arguments), c.expected);
  }
}

// These totals pin the size of the table, so adding a function or an alias means updating them.
// The 35 names are 32 canonical ones plus 3 aliases, and 32 - 27 leaves 5 conditional functions.
// The order counts too: avg must stay at index 3 of the summaries, and sqrt must come first among
// the eager non-conditional ones.
TEST(MathFunctions, holdsThirtyTwoRecordsUnderThirtyFiveNames) {
  EXPECT_EQ(MathFunctions::all().size(), 32u);
  EXPECT_EQ(MathFunctions::byName().size(), 35u);
  EXPECT_EQ(MathFunctions::allNames().size(), 35u);
  EXPECT_EQ(MathFunctions::summaries().size(), 32u);
  EXPECT_EQ(MathFunctions::nonConditionalSummaries().size(), 27u);
  EXPECT_EQ(MathFunctions::eagerNonConditionalSummaries().size(), 26u);
  EXPECT_EQ(MathFunctions::summaries()[3],
            (MathFunctions::FunctionSummary{.canonical = "avg", .aliases = {"mean", "average"}}));
  EXPECT_EQ(MathFunctions::eagerNonConditionalSummaries().front().canonical, "sqrt");
  // The search matches "if" anywhere in the name, not just at the end, so a new non-conditional
  // function with those two letters in its name would fail here.
  for (const auto& summary : MathFunctions::nonConditionalSummaries()) {
    EXPECT_EQ(summary.canonical.find("if"), std::string::npos) << summary.canonical;
  }
}

TEST(MathFunctions, findsNamesAndAliasesInAnyCase) {
  struct Case {
    const char* name;
    const char* canonical;  // nullptr: none
  };
  // Case is folded, but nothing else is: " sum" with its leading space finds nothing, and "summe"
  // is not accepted for its prefix "sum".
  const Case cases[] = {
      {.name = "MEAN", .canonical = "avg"},        {.name = "Average", .canonical = "avg"},
      {.name = "LOG10", .canonical = "log"},       {.name = "sqrt", .canonical = "sqrt"},
      {.name = "CountIf", .canonical = "countif"}, {.name = " sum", .canonical = nullptr},
      {.name = "summe", .canonical = nullptr},     {.name = "", .canonical = nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MathFunction* function = MathFunctions::lookup(std::string_view(c.name));
    if (c.canonical == nullptr) {
      EXPECT_EQ(function, nullptr);
    } else {
      // ASSERT stops the test here, because the next line dereferences the pointer.
      ASSERT_NE(function, nullptr);
      EXPECT_EQ(function->canonicalName, c.canonical);
    }
  }
  // The UTF-16 overload has to fold case just as the narrow one does.
  EXPECT_EQ(MathFunctions::lookup(kf::TextView(u"Tan"))->canonicalName, "tan");
}

TEST(MathFunctions, describesTheirShapeAndPresentation) {
  using Display = MathFunctions::AggregateDisplay;
  using Rule = MathFunctions::WinnerRule;
  // Returns a copy of the record and dereferences the lookup directly, so it may be used only with
  // names that are in the table.
  const auto record = [](const char* name) { return *MathFunctions::lookup(name); };
  EXPECT_EQ(record("avg").display, Display::mean());
  EXPECT_EQ(record("product").display, Display::infix("\u00D7"));
  EXPECT_EQ(record("median").display, Display::selective(Rule::middle));
  EXPECT_EQ(record("count").display, Display::tally());
  EXPECT_NE(record("min").display, record("max").display);
  EXPECT_EQ(record("percentile").argumentShape, FunctionArgumentShape::seriesThenScalar());
  EXPECT_EQ(record("countif").argumentShape,
            FunctionArgumentShape::conditionalAggregate(ConditionalAggregateKind::countif));
  // The shape carries the kind of conditional aggregate, so two conditional functions do not
  // compare equal merely because both are conditional.
  EXPECT_NE(record("countif").argumentShape, record("sumif").argumentShape);
  EXPECT_EQ(record("round").maxArity, 2);
  // No maximum means that the number of arguments has no upper limit; round, by contrast, stops at
  // 2.
  EXPECT_EQ(record("gcd").maxArity, std::nullopt);
  EXPECT_EQ(conditionalAggregateKindFromRawValue("avgif"), ConditionalAggregateKind::avgif);
  // Unlike lookup(), this conversion is case-sensitive.
  EXPECT_EQ(conditionalAggregateKindFromRawValue("AVGIF"), std::nullopt);
}

// The numbers are the minimum, the maximum and the count received. Without a maximum the text says
// "at least", with equal limits it names one number, and with different limits it gives the range.
// The noun is singular only when the required number is 1, whatever was received.
TEST(MathFunctions, writesTheArityMessage) {
  EXPECT_EQ(MathFunctions::arityMessage("avg", 1, std::nullopt, 0),
            "avg() requires at least 1 argument (got 0)");
  EXPECT_EQ(MathFunctions::arityMessage("stdev", 2, std::nullopt, 1),
            "stdev() requires at least 2 arguments (got 1)");
  EXPECT_EQ(MathFunctions::arityMessage("sqrt", 1, 1, 0), "sqrt() requires 1 argument (got 0)");
  EXPECT_EQ(MathFunctions::arityMessage("mod", 2, 2, 3), "mod() requires 2 arguments (got 3)");
  EXPECT_EQ(MathFunctions::arityMessage("round", 1, 2, 3),
            "round() requires 1 to 2 arguments (got 3)");
}

TEST(MathFunctions, checksArityUnderTheCanonicalName) {
  // An alias is reported under its canonical name, so mean() complains as avg(). Arity is counted
  // after columns are spread: mod with one column of 7 and 3 has its two arguments, passes the
  // count and fails only because a column is not allowed there. A column holding one value is
  // still one too few for stdev.
  check({
      {"mean", {}, "avg() requires at least 1 argument (got 0)"},
      {"round", {s(1), s(2), s(3)}, "round() requires 1 to 2 arguments (got 3)"},
      {"sqrt", {}, "sqrt() requires 1 argument (got 0)"},
      {"stdev", {s(1)}, "stdev() requires at least 2 arguments (got 1)"},
      {"today", {s(1)}, "today() requires 0 arguments (got 1)"},
      {"percentile", {column({s(1)})}, "percentile() requires 2 arguments (got 1)"},
      // Too many arguments are reported before any date handling.
      {"abs", {d(2024, 1, 1), d(2024, 1, 2)}, "abs() requires 1 argument (got 2)"},
      // Spread columns count value by value.
      {"mod", {column({s(7), s(3)})}, "column reference outside an aggregate"},
      {"stdev", {column({s(1)})}, "stdev() requires at least 2 arguments (got 1)"},
  });
}

TEST(MathFunctions, aggregatesWithUnits) {
  // The result takes the first unit found, and bare numbers adopt it: 3 kg and 500 g give 3.5 kg,
  // 2 and 3 kg give 5 kg. stdev divides by n - 1: the eight values have mean 5 and squared
  // deviations summing to 32, and the root of 32 / 7 is 2.13809. The case near 1e9 has deviations
  // -6, -3, 3 and 6, so the root of 90 / 3 must survive the large offset. NaN counts as a value
  // for count, and median treats it as coming after the numbers.
  check({
      {"sum", {q(3, "kg"), q(500, "g")}, "3.5 kg"},
      {"sum", {s(2), q(3, "kg")}, "5 kg"},
      {"sum", {s(1), s(2)}, "3"},
      {"sum", {q(1, "kg"), q(1, "m")}, "Incompatible units"},
      {"sum", {column({s(1), s(2)}), s(3)}, "6"},
      {"avg", {s(1), s(2), s(6)}, "3"},
      {"average", {q(1, "m"), q(1, "km")}, "500.5 m"},
      {"stdev", {s(2), s(4), s(4), s(4), s(5), s(5), s(7), s(9)}, "2.13809"},
      {"stdev", {s(1e9 + 4), s(1e9 + 7), s(1e9 + 13), s(1e9 + 16)}, "5.477226"},
      {"min", {s(3), q(2, "m"), s(5)}, "2 m"},
      {"max", {q(1, "km"), q(1500, "m")}, "1.5 km"},
      {"count", {q(1, "km"), s(3), s(NAN)}, "3"},
      {"median", {s(1), s(2), s(3), s(4)}, "2.5"},
      {"median", {s(5), s(1), s(3)}, "3"},
      {"median", {s(NAN), s(1), s(2)}, "2"},
      {"product", {s(2), s(3), s(4)}, "24"},
      {"product", {s(2), q(3, "m")}, "product() accepts only scalar arguments"},
      {"range", {q(1, "km"), q(200, "m")}, "0.8 km"},
  });
}

TEST(MathFunctions, aggregatesOverEmptyAndDateColumns) {
  const Value empty = column({});
  const Value dates = column({d(2024, 5, 1), d(2023, 1, 9), d(2024, 12, 24)});
  // Over nothing, sum and count give 0 and product gives 1, while functions that need at least one
  // value report an error. Only one level of column is unpacked, so a column inside a column is
  // refused, yet the date check looks deeper and finds the nested date first. Conditional
  // aggregates cannot run through apply() at all, and they say so before arity is checked, as
  // countif without arguments shows.
  check({
      {"sum", {empty}, "0"},
      {"count", {empty}, "0"},
      {"product", {empty}, "1"},
      {"avg", {empty}, "No values to aggregate"},
      {"min", {empty}, "No values to aggregate"},
      {"median", {empty, empty}, "No values to aggregate"},
      {"count", {dates}, "3"},
      {"min", {dates}, "2023-01-09"},
      {"max", {dates}, "2024-12-24"},
      {"max", {dates, s(4)}, "max() can't mix dates and numbers"},
      {"min", {s(4), d(2024, 1, 1)}, "min() can't mix dates and numbers"},
      {"sum", {dates}, "sum() is not defined for dates"},
      {"percentile", {dates, s(50)}, "percentile() is not defined for dates"},
      {"percentile",
       {column({s(1), column({d(2024, 1, 1)})}), s(50)},
       "percentile() is not defined for dates"},
      {"abs", {column({s(1)})}, "column reference outside an aggregate"},
      {"sum", {column({column({s(1)})})}, "column reference outside an aggregate"},
      {"sumif", {s(1), s(2)}, "Conditional aggregate evaluation failed"},
      {"countif", {}, "Conditional aggregate evaluation failed"},
  });
}

TEST(MathFunctions, computesPercentilesByLinearInterpolation) {
  const Value data = column({s(4), s(1), s(3), s(2)});
  // The values are sorted first, and the expected results fit position p / 100 * (n - 1). For 1,
  // 2, 3, 4 and p = 50 that is 1.5, halfway between 2 and 3, hence 2.5. Both ends of 0 to 100 are
  // allowed, but p must be a plain number: NaN and 50 m are refused.
  check({
      {"percentile", {data, s(50)}, "2.5"},
      {"percentile", {data, s(100)}, "4"},
      {"percentile", {data, s(0)}, "1"},
      {"percentile", {s(7), s(30)}, "7"},
      {"percentile", {column({q(1, "km"), q(3000, "m")}), s(50)}, "2 km"},
      {"percentile", {data, s(101)}, "percentile() requires p from 0 to 100"},
      {"percentile", {data, s(NAN)}, "percentile() requires p from 0 to 100"},
      {"percentile", {data, q(50, "m")}, "percentile() requires p from 0 to 100"},
      {"percentile", {column({}), s(50)}, "No values to aggregate"},
  });
}

TEST(MathFunctions, roundsAndReadsSingleNumbers) {
  // Halves round away from zero, so -2.5 becomes -3. A precision of 16 is refused although it is a
  // non-negative integer, so there is an upper limit as well. mod keeps the sign of the dividend:
  // -7 mod 3 is -1 and 7 mod -3 is 1. NaN fails the domain check of sqrt like a negative number,
  // while sign turns it into 0. An error from log10 names log, its canonical name.
  check({
      {"round", {s(2.5)}, "3"},
      {"round", {s(-2.5)}, "-3"},
      {"round", {s(2.345), s(1)}, "2.3"},
      {"round", {q(2.345, "kg"), s(2)}, "2.35 kg"},
      {"round", {s(1), s(16)}, "round() precision must be a non-negative integer"},
      {"round", {s(1), s(2.5)}, "round() precision must be a non-negative integer"},
      {"round", {s(1), s(-1)}, "round() precision must be a non-negative integer"},
      {"round", {s(1), s(NAN)}, "round() precision must be a non-negative integer"},
      {"round", {d(2024, 1, 1)}, "round() is not defined for dates"},
      {"abs", {q(-3, "kg")}, "3 kg"},
      {"floor", {s(-1.5)}, "-2"},
      {"ceil", {q(1.2, "m")}, "2 m"},
      {"floor", {d(2024, 1, 1)}, "floor() is not defined for dates"},
      {"sqrt", {s(9)}, "3"},
      {"sqrt", {q(9, "m")}, "Can't take sqrt of a unit"},
      {"sqrt", {s(-1)}, "Square root of negative number"},
      {"sqrt", {s(NAN)}, "Square root of negative number"},
      {"cbrt", {s(-27)}, "-3"},
      {"cbrt", {q(8, "m")}, "cbrt() accepts only scalar arguments"},
      {"sign", {q(-3, "kg")}, "-1"},
      {"sign", {s(NAN)}, "0"},
      {"sign", {s(0.5)}, "1"},
      {"mod", {s(-7), s(3)}, "-1"},
      {"mod", {s(7), s(-3)}, "1"},
      {"mod", {s(1), s(0)}, "Division by zero"},
      {"mod", {q(1, "m"), s(2)}, "mod() accepts only scalar arguments"},
      {"log", {s(1000)}, "3"},
      {"log10", {s(0)}, "log() requires a positive number"},
      {"ln", {s(-1)}, "ln() requires a positive number"},
      {"ln", {q(1, "m")}, "ln() accepts only scalar arguments"},
      {"exp", {s(0)}, "1"},
      {"sin", {q(1, "m")}, "sin() accepts only scalar arguments"},
      {"cos", {s(0)}, "1"},
      {"tan", {s(0)}, "0"},
      {"today", {}, "2024-03-11"},
  });
}

TEST(MathFunctions, computesDivisorsAndMultiplesInIntegers) {
  // Signs are dropped, and whole numbers are accepted only in the range where a double is exact,
  // so 1e16 is refused. The lcm of 2^32, 2^32 and 3 is 12884901888, which fits, but multiplying
  // the first two before dividing by their gcd would reach 2^64 and overflow 64 bits. A result
  // that really is too large becomes an error.
  check({
      {"gcd", {s(12), s(-18)}, "6"},
      {"gcd", {s(0), s(0)}, "0"},
      {"gcd", {s(-4), s(0)}, "4"},
      {"gcd", {s(12), s(18), s(8)}, "2"},
      {"gcd", {s(2.5), s(5)}, "gcd() requires whole numbers"},
      {"gcd", {s(5), s(1e16)}, "gcd() requires whole numbers"},
      {"gcd", {s(5), q(5, "m")}, "gcd() accepts only scalar arguments"},
      {"lcm", {s(4), s(6)}, "12"},
      {"lcm", {s(4), s(0)}, "0"},
      {"lcm", {s(-4), s(6)}, "12"},
      {"lcm", {s(9007199254740881), s(9007199254740847)}, "lcm() result is too large"},
      {"lcm", {s(4294967296), s(4294967296), s(3)}, "12884901888"},
      {"lcm", {s(1), s(INFINITY)}, "lcm() requires whole numbers"},
  });
}

TEST(MathFunctions, picksWinningLinesOfSelectiveAggregates) {
  const auto winners = [](const char* name, const std::vector<Value>& values) {
    return MathFunctions::winningIndices(*MathFunctions::lookup(name), values);
  };
  using Positions = std::vector<size_t>;
  // Positions refer to this list, and ties all win. Sorted, the values are 1, 1, 3, 5, so the
  // median lies between 1 and 3 and every line holding either value is picked: 0, 1 and 2. range
  // picks the lines of both extremes.
  const std::vector<Value> numbers = {s(3), s(1), s(1), s(5)};
  EXPECT_EQ(winners("min", numbers), (Positions{1, 2}));
  EXPECT_EQ(winners("max", numbers), (Positions{3}));
  EXPECT_EQ(winners("range", numbers), (Positions{1, 2, 3}));
  EXPECT_EQ(winners("median", numbers), (Positions{0, 1, 2}));
  EXPECT_EQ(winners("median", {s(2), s(9), s(4)}), (Positions{2}));
  // The comparison happens in a common unit: 1000 m equals 1 km, and the bare 0.5 is read as 0.5
  // km.
  EXPECT_EQ(winners("max", {q(1, "km"), q(1000, "m"), s(0.5)}), (Positions{0, 1}));
  EXPECT_EQ(winners("max", {s(1), s(INFINITY)}), (Positions{1}));
  EXPECT_EQ(winners("sum", numbers), Positions{});
  // One NaN leaves no winner, even where apply() still gives a median. Incompatible units and a
  // mix of dates and numbers also yield an empty list instead of an error.
  EXPECT_EQ(winners("min", {s(3), s(NAN), s(1)}), Positions{});
  EXPECT_EQ(winners("median", {s(NAN), s(1), s(2), s(NAN)}), Positions{});
  EXPECT_EQ(winners("min", {}), Positions{});
  EXPECT_EQ(winners("min", {s(1), q(1, "m"), q(1, "kg")}), Positions{});
  EXPECT_EQ(winners("min", {s(1), d(2024, 1, 1)}), Positions{});
  const std::vector<Value> dates = {d(2024, 2, 1), d(2023, 5, 5), d(2023, 5, 5)};
  EXPECT_EQ(winners("min", dates), (Positions{1, 2}));
  EXPECT_EQ(winners("max", dates), (Positions{0}));
  EXPECT_EQ(winners("range", dates), Positions{});
  EXPECT_EQ(winners("median", dates), Positions{});
}

TEST(MathFunctions, readsArgumentsOfOneKind) {
  EXPECT_EQ(MathFunctions::scalarArgument(d(2024, 1, 1), "exp").error().message,
            "exp() accepts only scalar arguments");
  EXPECT_EQ(MathFunctions::scalarArgument(column({}), "exp").error().message,
            "column reference outside an aggregate");
  // 2^53 itself is still accepted. The negative case below uses 2^53 + 2 because 2^53 + 1 has no
  // double of its own.
  EXPECT_EQ(MathFunctions::wholeNumberArgument(s(9007199254740992), "gcd").value(),
            9007199254740992);
  EXPECT_EQ(MathFunctions::wholeNumberArgument(s(-9007199254740994), "gcd").error().message,
            "gcd() requires whole numbers");
  EXPECT_EQ(MathFunctions::positiveArgument(s(NAN), "ln").error().message,
            "ln() requires a positive number");
  EXPECT_EQ(MathFunctions::numericValues({s(1), d(2024, 1, 1)}, "avg").error().message,
            "avg() is not defined for dates");
  EXPECT_EQ(MathFunctions::numericValues({s(1), column({})}, "avg").error().message,
            "column reference outside an aggregate");
  const auto mixed = MathFunctions::numericValues({s(2), q(1, "km"), q(500, "m")}, "sum");
  // Quantities are converted to the first unit found, so 500 m becomes 0.5 km, while the bare 2
  // stays as it is although it comes before any unit.
  EXPECT_EQ(mixed->numbers, (std::vector<double>{2, 1, 0.5}));
  EXPECT_EQ(mixed->unit->displayName(), "km");
  // The search descends through nested columns at any depth shown here, unlike numericValues(),
  // which refuses a column.
  EXPECT_TRUE(MathFunctions::containsDate({s(1), column({column({d(2024, 1, 1)})})}));
  EXPECT_FALSE(MathFunctions::containsDate({s(1), column({q(1, "m")})}));
}

TEST(MathFunctions, keepsTheFirstOfEqualExtremeDates) {
  const FormulaDate a = FormulaDate::make(2024, 1, 1).value();
  const FormulaDate b = FormulaDate::make(2023, 1, 1).value();
  // The extreme date stands twice in each list, after a different one, so the search must move off
  // its first element and then cope with a tie. An empty list gives no date.
  EXPECT_EQ(MathFunctions::earliestDate({a, b, b}), b);
  EXPECT_EQ(MathFunctions::latestDate({b, a, a}), a);
  EXPECT_EQ(MathFunctions::earliestDate({}), std::nullopt);
}

TEST(MathFunctions, tableIsSafeToBuildFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<const MathFunction*> found(4);
  for (size_t i = 0; i < found.size(); ++i) {
    // Each thread writes only its own slot, and the vector is not resized meanwhile, so no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    threads.emplace_back([&found, i] { found[i] = MathFunctions::lookup("median"); });
  }
  for (auto& thread : threads) thread.join();
  // Reading the slots is allowed only after the joins above. A set of size 1 means that all four
  // lookups returned the same address.
  EXPECT_EQ(std::set(found.begin(), found.end()).size(), 1u);
}

}  // namespace
}  // namespace kestrow::math
