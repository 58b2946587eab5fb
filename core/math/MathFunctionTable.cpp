// The function table and the implementations of its eager functions.
#include <algorithm>
#include <cmath>

#include "core/math/MathEvaluator.h"
#include "core/math/MathFunctions.h"
#include "core/math/NumberOrder.h"
#include "platform/base/Number.h"

namespace kestrow::math {

namespace {

using Arguments = std::vector<Value>;
using Display = MathFunctions::AggregateDisplay;
using Shape = FunctionArgumentShape;

// The wording lives in one constant on the evaluator, so a column met here reads the same as a
// column refused anywhere else that uses the constant.
kf::Unexpected<MathError> columnError() {
  return mathError(std::string(MathEvaluator::columnReferenceOutsideAggregateError));
}

// Callers pass the canonical name, which becomes part of the text: "sign() is not defined for
// dates".
kf::Unexpected<MathError> notForDates(std::string_view name) {
  return mathError(std::string(name) + "() is not defined for dates");
}

// Same wording as the refusal in MathFunctions::apply for an empty column, so the user sees one
// message whichever check meets the empty list first.
kf::Unexpected<MathError> noValues() { return mathError("No values to aggregate"); }

// A result in the arguments' common unit, or plain when there was none.
Value inUnit(double number, const std::optional<Unit>& unit) {
  // The number must already be expressed in `unit`; nothing is converted here.
  if (unit) return Value::quantity(number, *unit);
  return Value::scalar(number);
}

// Whether a function has a result over no values at all (a sum of nothing is 0).
enum class EmptyList { allowed, refused };

// Applies `compute` to the numbers of the arguments and keeps their common unit.
template <class Compute>
MathFunctionImplementation::Eager overNumbers(std::string name, Compute compute,
                                              EmptyList empty = EmptyList::refused) {
  // The returned function lives on in the table after this call has ended, so it owns its name and
  // `compute` by value. The inner lambda may capture by reference because and_then runs it at
  // once. Mixed units are already settled by numericValues: for 1 km and 500 m, `compute` sees 1
  // and 0.5 and the result is in km.
  return [name = std::move(name), compute, empty](const Arguments& arguments) -> MathResult<Value> {
    return MathFunctions::numericValues(arguments, name)
        .and_then([&](const MathFunctions::NumericValues& values) -> MathResult<Value> {
          // Keeps `compute` from seeing an empty list unless the table entry asks for it.
          // minimumOf and maximumOf read front(), and the average divides by the size, so they
          // rely on this test.
          if (values.numbers.empty() && empty == EmptyList::refused) return noValues();
          return inUnit(compute(values.numbers), values.unit);
        });
  };
}

// Starts from 0, which is also the result for an empty list; that is why sum can be registered
// with EmptyList::allowed.
double sumOf(const std::vector<double>& numbers) {
  double sum = 0;
  for (const double x : numbers) sum += x;
  return sum;
}

// Needs at least one number, since front() of an empty vector is undefined. Starting from an
// element rather than from 0 keeps the result right when all numbers lie above zero.
double minimumOf(const std::vector<double>& numbers) {
  double result = numbers.front();
  for (const double x : numbers) {
    if (x < result) result = x;
  }
  return result;
}

// Mirror of minimumOf, with the same need for a non-empty list; starting from 0 would be wrong for
// an all-negative list.
double maximumOf(const std::vector<double>& numbers) {
  double result = numbers.front();
  for (const double x : numbers) {
    if (x > result) result = x;
  }
  return result;
}

// Sample standard deviation by Welford's running update (stable for large, close values).
double sampleDeviation(const std::vector<double>& numbers) {
  // For 2, 4, 6 the mean moves 2, 3, 4 and `squares` grows 0, 2, 8, so the result is sqrt(8 / 2) =
  // 2.
  double mean = 0;
  double squares = 0;
  double k = 0;
  for (const double x : numbers) {
    k += 1;
    const double d = x - mean;
    mean += d / k;
    // Uses the deviation from the old mean times the deviation from the new one, so `mean` has to
    // be updated between the two lines above and this one.
    squares += d * (x - mean);
  }
  // Dividing by k - 1 needs two or more numbers; a single one would give 0 / 0. The table's
  // minimum arity of 2 for stdev guarantees that when the call comes through MathFunctions::apply.
  return std::sqrt(squares / (k - 1));
}

// Takes the list by value because it sorts it, and the caller's numbers must keep their order.
double medianOf(std::vector<double> numbers) {
  sortNumbers(numbers);
  const size_t n = numbers.size();
  if (n % 2 == 1) return numbers[n / 2];
  // An even count averages the two middle numbers: 10, 1, 3, 2 sorts to 1, 2, 3, 10 and gives (2 +
  // 3) * 0.5 = 2.5. An empty list would index before the start, so it must be refused earlier.
  return (numbers[n / 2 - 1] + numbers[n / 2]) * 0.5;
}

// The first argument's number through `op`, keeping a quantity's unit.
MathFunctionImplementation::Eager keepingUnit(std::string name, double (*op)(double)) {
  // `op` works on the magnitude in the unit as written, without going through a base unit: floor
  // of 2.7 km is 2 km, not 2700 m. It is a plain function pointer, which the capture-free lambdas
  // in the table convert to.
  return [name = std::move(name), op](const Arguments& arguments) -> MathResult<Value> {
    const Value& x = arguments.front();
    if (const auto* s = x.ifScalar()) return Value::scalar(op(s->value));
    if (const auto* q = x.ifQuantity()) return Value::quantity(op(q->magnitude), q->unit);
    if (x.ifDate() != nullptr) return notForDates(name);
    return columnError();
  };
}

// A real function of one plain number.
MathFunctionImplementation::Eager ofScalar(std::string name, double (*op)(double)) {
  // Unlike keepingUnit, a quantity is an error here, because scalarArgument lets only plain
  // numbers through.
  return [name = std::move(name), op](const Arguments& arguments) -> MathResult<Value> {
    return MathFunctions::scalarArgument(arguments.front(), name).map([&](double x) {
      return Value::scalar(op(x));
    });
  };
}

// A logarithm: defined for positive plain numbers only.
MathFunctionImplementation::Eager ofPositive(std::string name, double (*op)(double)) {
  return [name = std::move(name), op](const Arguments& arguments) -> MathResult<Value> {
    return MathFunctions::positiveArgument(arguments.front(), name).map([&](double x) {
      return Value::scalar(op(x));
    });
  };
}

// Written by hand rather than with ofScalar because it has its own messages for a unit and for a
// negative number.
MathResult<Value> squareRoot(const Arguments& arguments) {
  const auto* s = arguments.front().ifScalar();
  if (s == nullptr) return mathError("Can't take sqrt of a unit");
  // Negated on purpose: NaN fails every comparison, so it is refused together with the negative
  // numbers, while zero passes.
  if (!(s->value >= 0)) return mathError("Square root of negative number");
  return Value::scalar(std::sqrt(s->value));
}

MathResult<Value> percentile(const Arguments& arguments) {
  const Value& data = arguments[0];
  // The data may be a column or a single value; a single value becomes a list of one, whose every
  // percentile is that value.
  const Arguments values = data.ifSeries() ? data.ifSeries()->values : Arguments{data};
  if (values.empty()) return noValues();
  const auto* p = arguments[1].ifScalar();
  // The finite test catches NaN, which would slip past both range comparisons and later turn into
  // a meaningless index.
  if (p == nullptr || !std::isfinite(p->value) || p->value < 0 || p->value > 100) {
    return mathError("percentile() requires p from 0 to 100");
  }
  return MathFunctions::numericValues(values, "percentile")
      .map([&](MathFunctions::NumericValues numeric) {
        std::vector<double>& v = numeric.numbers;
        sortNumbers(v);
        // The rank is a position between 0 and size - 1, interpolated linearly between its
        // neighbours. For 10, 20, 30, 40 and p = 25 it is 0.25 * 3 = 0.75, so lo = 0, hi = 1 and
        // the result is 10 + 0.75 * 10 = 17.5. At p = 100 the rank is the last index and lo equals
        // hi, so nothing is read past the end. The size is at least 1, because an empty list was
        // refused above.
        const double rank = p->value / 100 * static_cast<double>(v.size() - 1);
        const auto lo = static_cast<size_t>(std::floor(rank));
        const auto hi = static_cast<size_t>(std::ceil(rank));
        return inUnit(v[lo] + (rank - static_cast<double>(lo)) * (v[hi] - v[lo]), numeric.unit);
      });
}

// Starts from 1, so an empty column gives 1; MathFunctions::apply lets product through in that
// case. Quantities are refused because multiplying them would need a combined unit.
MathResult<Value> product(const Arguments& arguments) {
  double result = 1;
  for (const Value& value : arguments) {
    const auto* s = value.ifScalar();
    if (s == nullptr) return mathError("product() accepts only scalar arguments");
    result *= s->value;
  }
  return Value::scalar(result);
}

MathResult<Value> roundHalfAway(const Arguments& arguments) {
  double factor = 1;
  if (arguments.size() > 1) {
    const auto* p = arguments[1].ifScalar();
    // Accepts whole precisions from 0 to 15. The negated comparisons also refuse NaN.
    if (p == nullptr || !(p->value < 16) || !(p->value >= 0) || p->value != std::trunc(p->value)) {
      return mathError("round() precision must be a non-negative integer");
    }
    factor = std::pow(10.0, p->value);
  }
  const auto rounded = [factor](double x) {
    // Shifts the wanted digits in front of the point, rounds, and shifts back: 1234.5678 with
    // precision 2 becomes 123456.78, then 123457, then 1234.57. Without a second argument the
    // factor is 1 and this rounds to a whole number.
    return kf::roundHalfAwayFromZero(x * factor) / factor;
  };
  const Value& x = arguments.front();
  if (const auto* s = x.ifScalar()) return Value::scalar(rounded(s->value));
  if (const auto* q = x.ifQuantity()) return Value::quantity(rounded(q->magnitude), q->unit);
  if (x.ifDate() != nullptr) return notForDates("round");
  return columnError();
}

MathResult<Value> sign(const Arguments& arguments) {
  const Value& x = arguments.front();
  if (x.ifDate() != nullptr) return notForDates("sign");
  if (x.ifSeries() != nullptr) return columnError();
  // Dates and columns have to be turned away before this, leaving a plain number or a quantity's
  // magnitude.
  const double n = x.numericValue();
  // The unit is dropped, so -5 km gives a plain -1. Zero and NaN both fail the two comparisons and
  // give 0.
  return Value::scalar(n > 0 ? 1 : n < 0 ? -1 : 0);
}

MathResult<Value> modulo(const Arguments& arguments) {
  const auto dividend = MathFunctions::scalarArgument(arguments[0], "mod");
  if (!dividend) return kf::unexpected(dividend.error());
  const auto divisor = MathFunctions::scalarArgument(arguments[1], "mod");
  if (!divisor) return kf::unexpected(divisor.error());
  // Tested before fmod, which would return NaN for a zero divisor instead of an error the user can
  // read. Negative zero also compares equal to 0.
  if (*divisor == 0) return mathError("Division by zero");
  // fmod takes the sign of the dividend: mod(-7, 3) is -1, not 2.
  return Value::scalar(std::fmod(*dividend, *divisor));
}

// Euclid's algorithm on non-negative numbers: 48 and 18 go to 18 and 12, then 12 and 6, then 6 and
// 0, giving 6. If one number is 0 the other is returned.
int64_t euclid(int64_t a, int64_t b) {
  while (b != 0) {
    const int64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// All arguments as whole numbers (each within 2^53, so magnitudes never overflow).
MathResult<std::vector<int64_t>> wholeNumbers(const Arguments& arguments, std::string_view name) {
  std::vector<int64_t> result;
  for (const Value& value : arguments) {
    const auto n = MathFunctions::wholeNumberArgument(value, name);
    // Stops at the first argument that isn't a whole number, so its error is the one reported.
    if (!n) return kf::unexpected(n.error());
    result.push_back(*n);
  }
  return result;
}

MathResult<Value> greatestCommonDivisor(const Arguments& arguments) {
  return wholeNumbers(arguments, "gcd").map([](const std::vector<int64_t>& numbers) {
    // front() relies on at least one argument; the table asks for two.
    int64_t accumulator = numbers.front();
    for (size_t i = 1; i < numbers.size(); ++i) {
      accumulator = std::abs(accumulator);
      const int64_t b = std::abs(numbers[i]);
      // A zero leaves the divisor found so far unchanged, so gcd(0, 6) is 6 and gcd(0, 0) is 0.
      if (b != 0) accumulator = euclid(accumulator, b);
    }
    return Value::scalar(static_cast<double>(std::abs(accumulator)));
  });
}

MathResult<Value> leastCommonMultiple(const Arguments& arguments) {
  return wholeNumbers(arguments, "lcm")
      .and_then([](const std::vector<int64_t>& numbers) -> MathResult<Value> {
        int64_t accumulator = numbers.front();
        for (size_t i = 1; i < numbers.size(); ++i) {
          const int64_t a = std::abs(accumulator);
          const int64_t b = std::abs(numbers[i]);
          // A zero argument makes the result 0, and it stays 0 for the rest: the next round
          // computes 0 / b * b. Handling it here also means euclid below never gets two zeros,
          // which would make the division fail.
          if (b == 0) {
            accumulator = 0;
            continue;
          }
          // Products of numbers up to 2^53 leave 64 bits long before they reach 2^106.
          if (__builtin_mul_overflow(a / euclid(a, b), b, &accumulator)) {
            return mathError("lcm() result is too large");
          }
        }
        return Value::scalar(static_cast<double>(std::abs(accumulator)));
      });
}

// Fills the implementation slot of the conditional aggregates. MathFunctions::apply refuses their
// argument shape with the same message before invoking anything, so this answers only a direct
// invoke.
MathResult<Value> conditionalOutsideItsPath(const Arguments&) {
  return mathError("Conditional aggregate evaluation failed");
}

// The designated initializers must follow the order in which MathFunction declares its fields. An
// empty `maxArity` means no upper limit.
MathFunction record(std::string name, std::vector<std::string> aliases, int64_t minArity,
                    std::optional<int64_t> maxArity, UnitPolicy policy, Shape shape,
                    Display display, MathFunctionImplementation implementation) {
  return MathFunction{.canonicalName = std::move(name),
                      .aliases = std::move(aliases),
                      .minArity = minArity,
                      .maxArity = maxArity,
                      .unitPolicy = policy,
                      .argumentShape = shape,
                      .display = std::move(display),
                      .implementation = std::move(implementation)};
}

MathFunctionImplementation eager(MathFunctionImplementation::Eager function) {
  return {.kind = std::move(function)};
}

// The order here is the order of the function summaries. Names and aliases must be lower case,
// because lookups lower the typed name before searching. For flattened functions the arity counts
// the values after columns are spread, so one column with two numbers satisfies stdev's minimum of
// 2.
std::vector<MathFunction> buildTable() {
  using enum UnitPolicy;
  using R = MathFunctions::WinnerRule;
  constexpr std::nullopt_t unbounded = std::nullopt;
  const Shape ordinary = Shape::ordinary();
  const Shape flattened = Shape::flattenedSeries();
  const auto conditional = [](ConditionalAggregateKind kind) {
    return Shape::conditionalAggregate(kind);
  };
  // Each conditional aggregate holds a copy of this, so by its kind it counts as eager; filters
  // that want to leave these functions out must test the argument shape as well.
  const auto failing = eager(conditionalOutsideItsPath);
  return {
      record("today", {}, 0, 0, calendarDate, ordinary, Display::plain(),
             {.kind = MathFunctionImplementation::Today{}}),
      record("sqrt", {}, 1, 1, scalarOnly, ordinary, Display::plain(), eager(squareRoot)),
      record("sum", {}, 1, unbounded, preserveUnit, flattened, Display::infix("+"),
             eager(overNumbers("sum", sumOf, EmptyList::allowed))),
      record("avg", {"mean", "average"}, 1, unbounded, preserveUnit, flattened, Display::mean(),
             eager(overNumbers("avg",
                               [](const std::vector<double>& numbers) {
                                 // The size can't be 0 here, since overNumbers refuses an empty
                                 // list by default.
                                 return sumOf(numbers) / static_cast<double>(numbers.size());
                               }))),
      record("stdev", {}, 2, unbounded, preserveUnit, flattened, Display::plain(),
             eager(overNumbers("stdev", sampleDeviation))),
      record("min", {}, 1, unbounded, preserveUnit, flattened, Display::selective(R::minimum),
             eager(overNumbers("min", minimumOf))),
      record("max", {}, 1, unbounded, preserveUnit, flattened, Display::selective(R::maximum),
             eager(overNumbers("max", maximumOf))),
      record("count", {}, 1, unbounded, stripUnit, flattened, Display::tally(),
             eager([](const Arguments& arguments) -> MathResult<Value> {
               // The arguments are the values already spread out of their columns, so their number
               // is the count. Units play no part, and mixed units that could not be converted
               // into each other are still counted.
               return Value::scalar(static_cast<double>(arguments.size()));
             })),
      record("sumif", {}, 2, 2, preserveUnit, conditional(ConditionalAggregateKind::sumif),
             Display::plain(), failing),
      record("avgif", {}, 2, 2, preserveUnit, conditional(ConditionalAggregateKind::avgif),
             Display::plain(), failing),
      record("minif", {}, 2, 2, preserveUnit, conditional(ConditionalAggregateKind::minif),
             Display::plain(), failing),
      record("maxif", {}, 2, 2, preserveUnit, conditional(ConditionalAggregateKind::maxif),
             Display::plain(), failing),
      record("countif", {}, 1, 1, stripUnit, conditional(ConditionalAggregateKind::countif),
             Display::plain(), failing),
      record("median", {}, 1, unbounded, preserveUnit, flattened, Display::selective(R::middle),
             eager(overNumbers("median", medianOf))),
      record("percentile", {}, 2, 2, preserveUnit, Shape::seriesThenScalar(), Display::plain(),
             eager(percentile)),
      record("product", {}, 1, unbounded, scalarOnly, flattened, Display::infix("\u00D7"),
             eager(product)),
      record("range", {}, 1, unbounded, preserveUnit, flattened, Display::selective(R::extremes),
             eager(overNumbers("range",
                               [](const std::vector<double>& numbers) {
                                 // Both operands are already in one unit, which the difference
                                 // keeps: 3, 10, 5 gives 7.
                                 return maximumOf(numbers) - minimumOf(numbers);
                               }))),
      record("abs", {}, 1, 1, preserveUnit, ordinary, Display::plain(),
             eager(keepingUnit("abs", [](double x) { return std::fabs(x); }))),
      record("floor", {}, 1, 1, preserveUnit, ordinary, Display::plain(),
             eager(keepingUnit("floor", [](double x) { return std::floor(x); }))),
      record("ceil", {}, 1, 1, preserveUnit, ordinary, Display::plain(),
             eager(keepingUnit("ceil", [](double x) { return std::ceil(x); }))),
      record("round", {}, 1, 2, preserveUnit, ordinary, Display::plain(), eager(roundHalfAway)),
      record("cbrt", {}, 1, 1, scalarOnly, ordinary, Display::plain(),
             eager(ofScalar("cbrt", [](double x) { return std::cbrt(x); }))),
      record("sign", {}, 1, 1, stripUnit, ordinary, Display::plain(), eager(sign)),
      record("mod", {}, 2, 2, scalarOnly, ordinary, Display::plain(), eager(modulo)),
      record("gcd", {}, 2, unbounded, scalarOnly, ordinary, Display::plain(),
             eager(greatestCommonDivisor)),
      record("lcm", {}, 2, unbounded, scalarOnly, ordinary, Display::plain(),
             eager(leastCommonMultiple)),
      record("log", {"log10"}, 1, 1, scalarOnly, ordinary, Display::plain(),
             eager(ofPositive("log", [](double x) { return std::log10(x); }))),
      record("ln", {}, 1, 1, scalarOnly, ordinary, Display::plain(),
             eager(ofPositive("ln", [](double x) { return std::log(x); }))),
      record("exp", {}, 1, 1, scalarOnly, ordinary, Display::plain(),
             eager(ofScalar("exp", [](double x) { return std::exp(x); }))),
      record("sin", {}, 1, 1, scalarOnly, ordinary, Display::plain(),
             eager(ofScalar("sin", [](double x) { return std::sin(x); }))),
      record("cos", {}, 1, 1, scalarOnly, ordinary, Display::plain(),
             eager(ofScalar("cos", [](double x) { return std::cos(x); }))),
      record("tan", {}, 1, 1, scalarOnly, ordinary, Display::plain(),
             eager(ofScalar("tan", [](double x) { return std::tan(x); }))),
  };
}

}  // namespace

// Built once, on the first call, and never changed afterwards. The name index stores pointers into
// this vector, so it must not be altered or rebuilt while the program runs.
const std::vector<MathFunction>& MathFunctions::all() {
  static const std::vector<MathFunction> table = buildTable();
  return table;
}

}  // namespace kestrow::math
