/*
 * Runs arithmetic and comparisons on Value and checks mostly the text of the outcome, so a value
 * and an error message are compared in the same way. Tables of named closures go to checkValues,
 * which calls each one and passes the result to describe. The add and sub wrappers supply one
 * shared calendar, while multiplication, division, power and negation need none. Several rows
 * break two rules at once and so fix which error is reported first.
 */
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "core/math/Value.h"
#include "platform/base/TimeZone.h"
#include "tests/core/math/MathTestSupport.h"

namespace kestrow::math {
namespace {

using namespace kestrow::math::mathtest;

// The function-local static is built on the first call and reused afterwards, so the time zone is
// looked up once and the returned reference stays valid between tests.
const kf::Calendar& calendar() {
  static const kf::Calendar berlin =
      kf::Calendar::gregorian(kf::TimeZone::named("Europe/Berlin").value());
  return berlin;
}

// Holding a closure rather than a finished result delays the computation until checkValues has set
// the trace, so a failure inside it is reported under the row's name. The expected text is either
// a described value or an error message.
struct ValueCase {
  const char* name;
  std::function<MathResult<Value>()> compute;
  std::string expected;
};

// EXPECT_EQ does not stop the loop, so one wrong row still lets the later rows run.
void checkValues(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(c.compute()), c.expected);
  }
}

MathResult<Value> add(const Value& a, const Value& b) { return Value::add(a, b, calendar()); }
MathResult<Value> sub(const Value& a, const Value& b) { return Value::subtract(a, b, calendar()); }

// The left operand's unit wins, and a plain number takes the unit of the other side: 1 week + 2
// days is 1 + 2/7 = 1.285714 weeks, while 500 m + 1 km stays in metres. Temperatures are converted
// as readings, not differences, so 10 K becomes -263.15 C before it is added to 0 C.
TEST(Value, addsAndSubtractsByTheUnitRule) {
  checkValues({
      {"5 km + 3", [] { return add(q(5, "km"), s(3)); }, "8 km"},
      {"3 + 5 km", [] { return add(s(3), q(5, "km")); }, "8 km"},
      {"1 km + 500 m", [] { return add(q(1, "km"), q(500, "m")); }, "1.5 km"},
      {"500 m + 1 km", [] { return add(q(500, "m"), q(1, "km")); }, "1500 m"},
      {"2 h + 30 min", [] { return add(q(2, "h"), q(30, "min")); }, "2.5 h"},
      {"1 week + 2 days", [] { return add(q(1, "week"), q(2, "days")); }, "1.285714 weeks"},
      {"$5 + $3", [] { return add(q(5, "$"), q(3, "$")); }, "$8"},
      {"$5 + 3 EUR", [] { return add(q(5, "$"), q(3, "\u20AC")); }, "Incompatible units"},
      {"$5 + 3 kg", [] { return add(q(5, "$"), q(3, "kg")); }, "Incompatible units"},
      {"0 C + 10 K", [] { return add(q(0, "C"), q(10, "K")); }, "-263.15 C"},
      {"10 - 4", [] { return sub(s(10), s(4)); }, "6"},
      {"3 - 5 km", [] { return sub(s(3), q(5, "km")); }, "-2 km"},
      {"1 km - 500 m", [] { return sub(q(1, "km"), q(500, "m")); }, "0.5 km"},
      {"1 kg - 1 m", [] { return sub(q(1, "kg"), q(1, "m")); }, "Incompatible units"},
      {"$-5", [] { return sub(q(0, "$"), s(5)); }, "$-5"},
  });
}

TEST(Value, movesDatesByWholeDaysOnly) {
  // The closures below capture this by reference, which holds because checkValues calls them
  // before the test returns.
  const Value start = d(2024, 3, 1);
  checkValues({
      {"date + 3 days", [&] { return add(start, q(3, "days")); }, "2024-03-04"},
      {"date + 1 week", [&] { return add(start, q(1, "week")); }, "2024-03-08"},
      {"date + 48 h", [&] { return add(start, q(48, "h")); }, "2024-03-03"},
      {"3 days + date", [&] { return add(q(3, "days"), start); }, "2024-03-04"},
      {"date + 36 h", [&] { return add(start, q(36, "h")); },
       "Date arithmetic requires a whole number of days"},
      {"date + 3", [&] { return add(start, s(3)); }, "Date arithmetic requires a duration"},
      {"3 + date", [&] { return add(s(3), start); }, "Date arithmetic requires a duration"},
      {"date + 3 km", [&] { return add(start, q(3, "km")); },
       "Date arithmetic requires a duration"},
      {"date + $3", [&] { return add(start, q(3, "$")); }, "Date arithmetic requires a duration"},
      {"date + date", [&] { return add(start, start); }, "Can't add dates"},
      {"date - 1 day", [&] { return sub(start, q(1, "day")); }, "2024-02-29"},
      {"date - date", [&] { return sub(start, d(2024, 2, 1)); }, "29 days"},
      {"earlier - later", [&] { return sub(d(2024, 2, 1), start); }, "-29 days"},
      {"5 - date", [&] { return sub(s(5), start); }, "Date arithmetic requires a duration"},
      {"5 days - date", [&] { return sub(q(5, "days"), start); },
       "Date arithmetic requires a duration"},
      {"date - 2", [&] { return sub(start, s(2)); }, "Date arithmetic requires a duration"},
      {"last day + 1 day", [] { return add(d(9999, 12, 31), q(1, "day")); },
       "Date arithmetic overflow"},
      {"date + 1e18 days", [&] { return add(start, q(1e18, "days")); }, "Date arithmetic overflow"},
      {"date + 1e30 days", [&] { return add(start, q(1e30, "days")); },
       "Date arithmetic requires a whole number of days"},
      {"date + NaN days", [&] { return add(start, q(NAN, "days")); },
       "Date arithmetic requires a whole number of days"},
  });
}

// The magnitude is converted to days first and must then be a whole number that fits int64_t:
// 86400000 ms is exactly 1 day, but 9.3e18 days lies beyond the limit of about 9.22e18. An
// out-of-range or infinite count gives the same error as a fraction. By contrast, 1e18 days passes
// this check, so adding it to a date fails later, with the overflow message.
TEST(Value, countsWholeDaysOfDurations) {
  struct DayCase {
    double magnitude;
    const char* unit;
    // nullopt marks a row that must fail with the whole-days error.
    std::optional<int64_t> days;
  };
  const DayCase cases[] = {
      {.magnitude = 48, .unit = "h", .days = 2},
      {.magnitude = 1, .unit = "week", .days = 7},
      {.magnitude = -2, .unit = "weeks", .days = -14},
      {.magnitude = 36, .unit = "h", .days = std::nullopt},
      {.magnitude = 86400000, .unit = "ms", .days = 1},
      {.magnitude = 2.5, .unit = "days", .days = std::nullopt},
      {.magnitude = 9.3e18, .unit = "days", .days = std::nullopt},
      {.magnitude = -9.3e18, .unit = "days", .days = std::nullopt},
      {.magnitude = INFINITY, .unit = "days", .days = std::nullopt},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.magnitude << " " << c.unit);
    const auto days = Value::wholeDays(c.magnitude, UnitRegistry::lookup(c.unit).value());
    if (c.days) {
      EXPECT_EQ(days.value(), *c.days);
    } else {
      EXPECT_EQ(days.error().message, "Date arithmetic requires a whole number of days");
    }
  }
  // A unit that is no duration gets a different message, even though its magnitude is whole.
  EXPECT_EQ(Value::wholeDays(1, UnitRegistry::lookup("km").value()).error().message,
            "Date arithmetic requires a duration");
}

// Dividing quantities of one kind converts them and cancels the unit: 500 m is 0.5 km, so 10 km /
// 500 m is 20. A unit in the divisor alone is refused, as are products of two quantities and units
// on either side of a power. Raising 2 km to a date reports the date, so that rule is tested
// before the unit rule.
TEST(Value, multipliesDividesAndRaises) {
  checkValues({
      {"3 kg * 2 kg", [] { return Value::multiply(q(3, "kg"), q(2, "kg")); },
       "Can't multiply units"},
      {"3 * 2 kg", [] { return Value::multiply(s(3), q(2, "kg")); }, "6 kg"},
      {"2 kg * 3", [] { return Value::multiply(q(2, "kg"), s(3)); }, "6 kg"},
      {"date * 2", [] { return Value::multiply(d(2024, 1, 1), s(2)); },
       "Multiplication is not defined for dates"},
      {"10 km / 2 km", [] { return Value::divide(q(10, "km"), q(2, "km")); }, "5"},
      {"10 km / 500 m", [] { return Value::divide(q(10, "km"), q(500, "m")); }, "20"},
      {"10 / 2 km", [] { return Value::divide(s(10), q(2, "km")); }, "Can't divide by a unit"},
      {"10 km / 0 m", [] { return Value::divide(q(10, "km"), q(0, "m")); }, "Division by zero"},
      {"10 / 0", [] { return Value::divide(s(10), s(0)); }, "Division by zero"},
      {"10 km / 2", [] { return Value::divide(q(10, "km"), s(2)); }, "5 km"},
      {"1 kg / 1 m", [] { return Value::divide(q(1, "kg"), q(1, "m")); }, "Incompatible units"},
      {"date / 2", [] { return Value::divide(d(2024, 1, 1), s(2)); },
       "Division is not defined for dates"},
      {"2 / date", [] { return Value::divide(s(2), d(2024, 1, 1)); },
       "Division is not defined for dates"},
      {"2 ^ 10", [] { return Value::power(s(2), s(10)); }, "1024"},
      {"(2 km) ^ 2", [] { return Value::power(q(2, "km"), s(2)); }, "Can't raise unit to a power"},
      {"2 ^ 2 km", [] { return Value::power(s(2), q(2, "km")); }, "Can't raise unit to a power"},
      {"date ^ 2", [] { return Value::power(d(2024, 1, 1), s(2)); },
       "Power is not defined for dates"},
      {"2 km ^ date", [] { return Value::power(q(2, "km"), d(2024, 1, 1)); },
       "Power is not defined for dates"},
      {"-(5 km)", [] { return Value::negated(q(5, "km")); }, "-5 km"},
      {"-0", [] { return Value::negated(s(0)); }, "-0"},
      {"-date", [] { return Value::negated(d(2024, 1, 1)); }, "Negation is not defined for dates"},
  });
}

// In arithmetic the column rule comes before the others: a date plus a column reports the column,
// and so does a column divided by 0 instead of a division by zero. Reordering the checks inside
// Value would change these messages.
TEST(Value, refusesAColumnWhereOneValueIsNeeded) {
  const Value series = column({s(1), s(2)});
  const std::string message = "column reference outside an aggregate";
  checkValues({
      {"-column", [&] { return Value::negated(series); }, message},
      {"column + 1", [&] { return add(series, s(1)); }, message},
      {"date + column", [&] { return add(d(2024, 1, 1), series); }, message},
      {"column - date", [&] { return sub(series, d(2024, 1, 1)); }, message},
      {"1 * column", [&] { return Value::multiply(s(1), series); }, message},
      {"column / 0", [&] { return Value::divide(series, s(0)); }, message},
      {"2 ^ column", [&] { return Value::power(s(2), series); }, message},
      {"date ^ column", [&] { return Value::power(d(2024, 1, 1), series); }, message},
  });
  // compare yields a truth value rather than a Value, so it does not fit the ValueCase table and
  // is checked on its own.
  EXPECT_EQ(Value::compare(series, s(1), ComparisonOperator::equal).error().message, message);
  // A date meets the date rule before the column rule.
  EXPECT_EQ(Value::compare(d(2024, 1, 1), series, ComparisonOperator::equal).error().message,
            "Can't compare dates with numbers");
}

// Quantities are converted to a common unit before comparing, so 1000 m equals 1 km, and a plain
// number is compared with the bare magnitude. Mixing a date with a number is an error even for
// equality, not simply false. NaN follows the IEEE rules: it is unequal to itself, and an ordered
// comparison with it is false.
TEST(Value, comparesNumbersQuantitiesAndDates) {
  using Op = ComparisonOperator;
  struct CompareCase {
    const char* name;
    Value a, b;
    Op op;
    std::string expected;
  };
  const CompareCase cases[] = {
      {"5 km > 3", q(5, "km"), s(3), Op::greaterThan, "true"},
      {"1 km < 500 m", q(1, "km"), q(500, "m"), Op::lessThan, "false"},
      {"1000 m = 1 km", q(1000, "m"), q(1, "km"), Op::equal, "true"},
      {"1 kg = 1 m", q(1, "kg"), q(1, "m"), Op::equal, "Incompatible units"},
      {"date > 5", d(2024, 1, 1), s(5), Op::greaterThan, "Can't compare dates with numbers"},
      {"5 < date", s(5), d(2024, 1, 1), Op::lessThan, "Can't compare dates with numbers"},
      {"date <= later", d(2024, 1, 31), d(2024, 2, 1), Op::lessOrEqual, "true"},
      {"date != same", d(2024, 1, 31), d(2024, 1, 31), Op::notEqual, "false"},
      {"NaN = NaN", s(NAN), s(NAN), Op::equal, "false"},
      {"NaN != NaN", s(NAN), s(NAN), Op::notEqual, "true"},
      {"NaN >= 1", s(NAN), s(1), Op::greaterOrEqual, "false"},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(Value::compare(c.a, c.b, c.op)), c.expected);
  }
  std::string tokens;
  // Joining the tokens checks both their spelling and their order in allComparisonOperators; a
  // space follows each one, hence the trailing space in the expected text.
  for (const Op op : allComparisonOperators) tokens += std::string(token(op)) + " ";
  EXPECT_EQ(tokens, "< <= > >= = != ");
}

// The unit is dropped and the sign kept, so -3 kg gives -3. Dates and columns have no single
// number and give NaN, which needs std::isnan because NaN does not compare equal to itself.
TEST(Value, numericValueIsNaNForDatesAndColumns) {
  EXPECT_EQ(s(2).numericValue(), 2);
  EXPECT_EQ(q(-3, "kg").numericValue(), -3);
  EXPECT_TRUE(std::isnan(d(2024, 1, 1).numericValue()));
  EXPECT_TRUE(std::isnan(column({s(1)}).numericValue()));
}

}  // namespace
}  // namespace kestrow::math
