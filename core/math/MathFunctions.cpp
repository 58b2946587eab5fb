/*
 * Finds math functions by name and runs them on values under shared rules for arity, columns,
 * units and dates. A call goes from lookup to apply, which spreads columns, checks the number of
 * values, settles date cases itself and hands the rest to invoke. The eager functions in turn use
 * the argument helpers here to unwrap values and bring quantities to one unit. winningIndices
 * repeats the unit conversion afterwards to tell which inputs a picking function chose. The name
 * index and summaries are built once from the function table and kept for the life of the program.
 */
#include "core/math/MathFunctions.h"

#include <algorithm>
#include <cmath>

#include "core/math/MathEvaluator.h"
#include "core/math/MathNames.h"
#include "core/math/NumberOrder.h"
#include "core/math/UnitRegistry.h"

namespace kestrow::math {

namespace {

kf::Unexpected<MathError> columnError() {
  return mathError(std::string(MathEvaluator::columnReferenceOutsideAggregateError));
}

kf::Unexpected<MathError> notForDates(std::string_view name) {
  return mathError(std::string(name) + "() is not defined for dates");
}

// Used for quantities and dates alike, wherever a function takes only plain numbers.
kf::Unexpected<MathError> onlyScalars(std::string_view name) {
  return mathError(std::string(name) + "() accepts only scalar arguments");
}

// Keeps the order of the table. The names and aliases are copied into the result.
std::vector<MathFunctions::FunctionSummary> summariesWhere(bool (*keep)(const MathFunction&)) {
  std::vector<MathFunctions::FunctionSummary> result;
  for (const MathFunction& function : MathFunctions::all()) {
    if (keep(function)) {
      result.push_back({.canonical = function.canonicalName, .aliases = function.aliases});
    }
  }
  return result;
}

bool isConditional(const MathFunction& function) {
  return function.argumentShape.shape == FunctionArgumentShape::Case::conditionalAggregate;
}

bool isEager(const MathFunction& function) {
  return std::holds_alternative<MathFunctionImplementation::Eager>(function.implementation.kind);
}

// Both ends are inclusive, and a missing maximum means there is no upper limit.
bool arityAdmits(const MathFunction& function, size_t count) {
  const auto n = static_cast<int64_t>(count);
  return n >= function.minArity && (!function.maxArity || n <= *function.maxArity);
}

kf::Unexpected<MathError> arityError(const MathFunction& function, size_t count) {
  return mathError(MathFunctions::arityMessage(function.canonicalName, function.minArity,
                                               function.maxArity, static_cast<int64_t>(count)));
}

// Positions whose number equals one of the targets, ascending.
std::vector<size_t> positionsOf(const std::vector<double>& numbers,
                                std::initializer_list<double> targets) {
  std::vector<size_t> result;
  for (size_t i = 0; i < numbers.size(); ++i) {
    // Exact comparison of doubles is right here because the targets are copied from `numbers`
    // itself. Every duplicate counts: the maximum of 3, 1, 3 gives positions 0 and 2. When both
    // targets are equal, each position is still listed once.
    if (std::find(targets.begin(), targets.end(), numbers[i]) != targets.end()) {
      result.push_back(i);
    }
  }
  return result;
}

std::vector<size_t> dateWinners(MathFunctions::WinnerRule rule,
                                const std::vector<FormulaDate>& dates) {
  std::optional<FormulaDate> target;
  if (rule == MathFunctions::WinnerRule::minimum) target = MathFunctions::earliestDate(dates);
  if (rule == MathFunctions::WinnerRule::maximum) target = MathFunctions::latestDate(dates);
  std::vector<size_t> result;
  // Only minimum and maximum set a target. The middle and extremes rules have no winners among
  // dates, in line with apply, which refuses median and range for them.
  if (!target) return result;
  for (size_t i = 0; i < dates.size(); ++i) {
    if (dates[i] == *target) result.push_back(i);
  }
  return result;
}

std::vector<size_t> numberWinners(MathFunctions::WinnerRule rule,
                                  const std::vector<double>& numbers) {
  // min_element and max_element need an element to point at, and NaN has no place in the ordering
  // they use, so both cases end without winners.
  if (numbers.empty() ||
      std::any_of(numbers.begin(), numbers.end(), [](double x) { return std::isnan(x); })) {
    return {};
  }
  const double smallest = *std::min_element(numbers.begin(), numbers.end());
  const double largest = *std::max_element(numbers.begin(), numbers.end());
  switch (rule) {
    case MathFunctions::WinnerRule::minimum:
      return positionsOf(numbers, {smallest});
    case MathFunctions::WinnerRule::maximum:
      return positionsOf(numbers, {largest});
    case MathFunctions::WinnerRule::extremes:
      return positionsOf(numbers, {smallest, largest});
    case MathFunctions::WinnerRule::middle: {
      // Sorts a copy, because the positions returned must refer to the original order. For 7, 1,
      // 5, 3 the sorted middle pair is 3 and 5, found at positions 2 and 3 of the input.
      std::vector<double> sorted = numbers;
      sortNumbers(sorted);
      const size_t n = sorted.size();
      if (n % 2 == 1) return positionsOf(numbers, {sorted[n / 2]});
      return positionsOf(numbers, {sorted[n / 2 - 1], sorted[n / 2]});
    }
  }
  return {};
}

}  // namespace

// These strings equal the canonical names in the function table and are read back by
// conditionalAggregateKindFromRawValue, so a change has to be made in all places together.
std::string_view rawValue(ConditionalAggregateKind kind) {
  switch (kind) {
    case ConditionalAggregateKind::sumif:
      return "sumif";
    case ConditionalAggregateKind::avgif:
      return "avgif";
    case ConditionalAggregateKind::minif:
      return "minif";
    case ConditionalAggregateKind::maxif:
      return "maxif";
    case ConditionalAggregateKind::countif:
      return "countif";
  }
  // Reached only by a value outside the enumerators.
  return "sumif";
}

std::optional<ConditionalAggregateKind> conditionalAggregateKindFromRawValue(std::string_view raw) {
  // The match is exact, so "SUMIF" gives nothing. A new kind must also be listed in
  // allConditionalAggregateKinds, or it can't be read back.
  for (const ConditionalAggregateKind kind : allConditionalAggregateKinds) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

const std::unordered_map<std::string, const MathFunction*>& MathFunctions::byName() {
  static const auto map = [] {
    std::unordered_map<std::string, const MathFunction*> result;
    for (const MathFunction& function : all()) {
      // The stored pointers stay valid because the vector behind all() is static and never
      // modified. If two entries shared a name, the later one in the table would win.
      result.insert_or_assign(function.canonicalName, &function);
      for (const std::string& alias : function.aliases) result.insert_or_assign(alias, &function);
    }
    return result;
  }();
  return map;
}

// Holds aliases as well as canonical names, since both are keys of the index.
const std::unordered_set<std::string>& MathFunctions::allNames() {
  static const auto names = [] {
    std::unordered_set<std::string> result;
    for (const auto& [name, function] : byName()) result.insert(name);
    return result;
  }();
  return names;
}

const std::vector<MathFunctions::FunctionSummary>& MathFunctions::summaries() {
  static const auto list = summariesWhere([](const MathFunction&) { return true; });
  return list;
}

const std::vector<MathFunctions::FunctionSummary>& MathFunctions::nonConditionalSummaries() {
  static const auto list = summariesWhere([](const MathFunction& f) { return !isConditional(f); });
  return list;
}

const std::vector<MathFunctions::FunctionSummary>& MathFunctions::eagerNonConditionalSummaries() {
  static const auto list =
      summariesWhere([](const MathFunction& f) { return !isConditional(f) && isEager(f); });
  return list;
}

const MathFunction* MathFunctions::lookup(kf::TextView name) {
  const auto& map = byName();
  // The name is lowered before the search, so "SUM" and "sum" find the same entry. Aliases lead to
  // the entry of their canonical function: "mean" returns avg.
  const auto found = map.find(lowerMathName(name));
  return found == map.end() ? nullptr : found->second;
}

const MathFunction* MathFunctions::lookup(std::string_view name) {
  const auto& map = byName();
  const auto found = map.find(lowerMathName(name));
  return found == map.end() ? nullptr : found->second;
}

// Three forms: "stdev() requires at least 2 arguments (got 1)", "sqrt() requires 1 argument (got
// 2)" and "round() requires 1 to 2 arguments (got 3)". `count` is the number of values after
// columns were spread, where the function spreads them.
std::string MathFunctions::arityMessage(std::string_view canonicalName, int64_t minimum,
                                        std::optional<int64_t> maximum, int64_t count) {
  std::string text(canonicalName);
  const std::string plural = minimum == 1 ? "" : "s";
  if (!maximum) {
    text += "() requires at least " + std::to_string(minimum) + " argument" + plural;
  } else if (*maximum == minimum) {
    text += "() requires " + std::to_string(minimum) + " argument" + plural;
  } else {
    text +=
        "() requires " + std::to_string(minimum) + " to " + std::to_string(*maximum) + " arguments";
  }
  return text + " (got " + std::to_string(count) + ")";
}

MathResult<MathFunctions::NumericValues> MathFunctions::numericValues(
    const std::vector<Value>& values, std::string_view functionName) {
  const auto firstOther = std::find_if(values.begin(), values.end(),
                                       [](const Value& v) { return v.ifScalar() == nullptr; });
  NumericValues result;
  result.numbers.reserve(values.size());
  // Plain numbers only: nothing to convert, and the unit stays empty, which tells the caller to
  // give a plain result.
  if (firstOther == values.end()) {
    for (const Value& value : values) result.numbers.push_back(value.ifScalar()->value);
    return result;
  }
  if (firstOther->ifSeries() != nullptr) return columnError();
  if (firstOther->ifDate() != nullptr) return notForDates(functionName);
  // The first quantity sets the unit for all. Plain numbers count as already being in it: 2, 3 km,
  // 500 m becomes 2, 3, 0.5 with unit km. The reference points into `values`, which outlives it.
  const Unit& target = firstOther->ifQuantity()->unit;
  for (const Value& value : values) {
    if (const auto* s = value.ifScalar()) {
      result.numbers.push_back(s->value);
    } else if (const auto* q = value.ifQuantity()) {
      if (q->unit == target) {
        result.numbers.push_back(q->magnitude);
      } else {
        const auto converted = UnitRegistry::convert(q->magnitude, q->unit, target);
        // Units that can't be converted into the target end the whole call with the converter's
        // error; no partial list is returned.
        if (!converted) return kf::unexpected(converted.error());
        result.numbers.push_back(*converted);
      }
    } else if (value.ifDate() != nullptr) {
      return notForDates(functionName);
    } else {
      return columnError();
    }
  }
  result.unit = target;
  return result;
}

MathResult<double> MathFunctions::scalarArgument(const Value& value,
                                                 std::string_view functionName) {
  if (const auto* s = value.ifScalar()) return s->value;
  // A column gets its own message, so that the user learns that the column is the problem and not
  // a unit or a date.
  if (value.ifSeries() != nullptr) return columnError();
  return onlyScalars(functionName);
}

MathResult<int64_t> MathFunctions::wholeNumberArgument(const Value& value,
                                                       std::string_view functionName) {
  return scalarArgument(value, functionName).and_then([&](double x) -> MathResult<int64_t> {
    constexpr double limit = 9007199254740992.0;  // 2^53: every whole double up to it is exact
    // Has to come before the cast, because converting NaN, infinity or a number beyond the
    // integer's range is undefined. The limit itself is accepted, with either sign; 2.5 fails
    // because it differs from its truncation 2.
    if (!std::isfinite(x) || std::fabs(x) > limit || x != std::trunc(x)) {
      return mathError(std::string(functionName) + "() requires whole numbers");
    }
    return static_cast<int64_t>(x);
  });
}

MathResult<double> MathFunctions::positiveArgument(const Value& value,
                                                   std::string_view functionName) {
  return scalarArgument(value, functionName).and_then([&](double x) -> MathResult<double> {
    // Refuses zero, negative numbers and, through the negation, NaN.
    if (!(x > 0)) return mathError(std::string(functionName) + "() requires a positive number");
    return x;
  });
}

bool MathFunctions::containsDate(const std::vector<Value>& values) {
  return std::any_of(values.begin(), values.end(), [](const Value& value) {
    if (value.ifDate() != nullptr) return true;
    const auto* series = value.ifSeries();
    // Looks inside columns too, because a function such as percentile gets its column unspread.
    return series != nullptr && containsDate(series->values);
  });
}

std::optional<FormulaDate> MathFunctions::earliestDate(const std::vector<FormulaDate>& dates) {
  // The empty optional is the only sign of an empty list; apply dereferences the result directly
  // and therefore has to pass at least one date.
  if (dates.empty()) return std::nullopt;
  FormulaDate result = dates.front();
  for (const FormulaDate& date : dates) {
    if (date < result) result = date;
  }
  return result;
}

std::optional<FormulaDate> MathFunctions::latestDate(const std::vector<FormulaDate>& dates) {
  if (dates.empty()) return std::nullopt;
  FormulaDate result = dates.front();
  for (const FormulaDate& date : dates) {
    if (date > result) result = date;
  }
  return result;
}

// The indices are positions in `values`, so the caller must pass the values in the order it wants
// to map them back to. An empty result means the function doesn't pick values, or that no winner
// can be named; errors are not reported.
std::vector<size_t> MathFunctions::winningIndices(const MathFunction& function,
                                                  const std::vector<Value>& values) {
  const auto& operands = function.display.operands;
  if (operands.shape != AggregateDisplay::Operands::Case::selective) return {};
  // Dates take their own way because numericValues refuses them. A mix of dates and numbers is not
  // caught here and ends below without winners.
  const bool allDates =
      !values.empty() && std::all_of(values.begin(), values.end(),
                                     [](const Value& v) { return v.ifDate() != nullptr; });
  if (allDates) {
    std::vector<FormulaDate> dates;
    for (const Value& value : values) dates.push_back(*value.ifDate());
    return dateWinners(operands.rule, dates);
  }
  const auto numeric = numericValues(values, function.canonicalName);
  if (!numeric) return {};
  return numberWinners(operands.rule, numeric->numbers);
}

MathResult<Value> MathFunction::invoke(const std::vector<Value>& arguments,
                                       const FormulaClock& clock) const {
  // Does no checking of its own. Many eager functions read arguments.front() or arguments[1]
  // directly, so the arity must have been checked before, as apply does.
  if (const auto* eager = std::get_if<MathFunctionImplementation::Eager>(&implementation.kind)) {
    return (*eager)(arguments);
  }
  // Every implementation that isn't eager is answered with the current day, so a further kind
  // would need its own branch before this. A failing clock passes its error on.
  return clock.today().map([](const FormulaDate& day) { return Value::date(day); });
}

MathResult<Value> MathFunctions::apply(const MathFunction& function,
                                       const std::vector<Value>& arguments,
                                       const FormulaClock& clock) {
  using Case = FunctionArgumentShape::Case;
  const Case shape = function.argumentShape.shape;
  if (shape == Case::conditionalAggregate) {
    return mathError("Conditional aggregate evaluation failed");
  }
  if (shape == Case::seriesThenScalar) {
    // The arguments stay as they are, since spreading the column would lose the border between the
    // data and the scalar after it. Arity therefore counts the column as one argument.
    if (!arityAdmits(function, arguments.size())) return arityError(function, arguments.size());
    if (containsDate(arguments)) return notForDates(function.canonicalName);
    return function.invoke(arguments, clock);
  }

  // Columns are spread into the values. A lone column is read where it stands: copying a
  // column of a large table costs more than the aggregate itself.
  std::vector<Value> spreadValues;
  const std::vector<Value>* spreadColumn = nullptr;
  bool spread = false;
  if (const auto* series = arguments.size() == 1 ? arguments.front().ifSeries() : nullptr) {
    if (shape == Case::ordinary) return columnError();
    for (const Value& element : series->values) {
      // A column within a column is refused, so the values used below hold only numbers,
      // quantities and dates.
      if (element.ifSeries() != nullptr) return columnError();
    }
    spreadColumn = &series->values;
    spread = true;
  } else {
    // A first pass counts the values so the vector is allocated once: a column of three and one
    // number reserve 4.
    size_t count = 0;
    for (const Value& argument : arguments) {
      const auto* column = argument.ifSeries();
      count += column != nullptr ? column->values.size() : 1;
    }
    spreadValues.reserve(count);
    for (const Value& argument : arguments) {
      const auto* column = argument.ifSeries();
      if (column == nullptr) {
        spreadValues.push_back(argument);
        continue;
      }
      if (shape == Case::ordinary) return columnError();
      for (const Value& element : column->values) {
        if (element.ifSeries() != nullptr) return columnError();
        spreadValues.push_back(element);
      }
      // Set even when the column was empty. That separates sum of an empty column, which is 0,
      // from sum() without arguments, which is an arity error.
      spread = true;
    }
  }
  // Either the caller's column or the local copy. Both live until this function returns, so the
  // reference stays valid.
  const std::vector<Value>& values = spreadColumn != nullptr ? *spreadColumn : spreadValues;

  const std::string& name = function.canonicalName;
  const bool emptyColumn = spread && values.empty();
  // The three exceptions have a natural result over nothing: 0 for sum and count, 1 for product. A
  // function added to this list must also accept an empty list in its implementation.
  if (emptyColumn && name != "sum" && name != "count" && name != "product") {
    return mathError("No values to aggregate");
  }
  // Skipped for an empty column, because the minimum of 1 would refuse the three functions just
  // let through. Otherwise spread values are counted one by one: stdev over a column with a single
  // number reports "(got 1)".
  if (!emptyColumn && !arityAdmits(function, values.size())) {
    return arityError(function, values.size());
  }
  if (!containsDate(values)) return function.invoke(values, clock);

  // From here on at least one value is a date. Counting doesn't look at the values, so dates may
  // be mixed with numbers.
  if (name == "count") return Value::scalar(static_cast<double>(values.size()));
  if (name == "min" || name == "max") {
    std::vector<FormulaDate> dates;
    for (const Value& value : values) {
      const auto* date = value.ifDate();
      // Dates and numbers have no common order, so a single number among the dates refuses the
      // call.
      if (date == nullptr) return mathError(name + "() can't mix dates and numbers");
      dates.push_back(*date);
    }
    // The dereference is sound because `dates` holds at least the date that led into this part.
    return Value::date(*(name == "min" ? earliestDate(dates) : latestDate(dates)));
  }
  // All other functions refuse dates here, before their implementation is invoked.
  return notForDates(name);
}

}  // namespace kestrow::math
