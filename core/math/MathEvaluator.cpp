/*
 * Evaluates math text at three levels: a single expression with conversions, a line that may
 * assign a variable, and a block of lines with an optional aggregate over them. Each level builds
 * on the one before, and a block's lines share one context, so their order matters. Results carry
 * units as display text while calculation needs real units, so amounts pass back and forth between
 * the two forms and a unit's display name has to be one the registry can look up. Failures travel
 * as ordinary results holding a message.
 */
#include "core/math/MathEvaluator.h"

#include "core/math/ExpressionParser.h"
#include "core/math/MathNames.h"
#include "core/math/Unit.h"
#include "core/math/UnitRegistry.h"
#include "platform/base/CharClass.h"
#include "platform/base/Number.h"
#include "platform/base/Text.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::math {

namespace {

using Result = MathEvaluator::Result;
using LineResult = MathEvaluator::BlockLineResult;

// The blanks on both sides are part of the match, so "total" contains no keyword, and neither does
// a trimmed line that ends in " to".
constexpr std::u16string_view conversionKeyword = u" to ";

// The temporary UTF-16 text lives until the end of the full expression, so the trimmed view is
// still valid when toUtf8 copies it.
std::string trimSpaces(std::string_view text) {
  return kf::toUtf8(kf::trimmedView(kf::toUtf16(text)));
}

Result errorResult(std::string message) { return Result{Result::Error{std::move(message)}}; }

// The starts of every " to " outside double quotes, in order. Matches do not overlap: scanning
// resumes after each one. The matches in a prefix of `text` are those of `text` that end within
// it: the scan reads left to right, so up to the prefix's end it is the same scan.
std::vector<size_t> conversionKeywords(kf::TextView text) {
  std::vector<size_t> starts;
  // A quote without a partner keeps the rest of the text quoted, so no keyword is found behind it.
  bool inQuotes = false;
  size_t index = 0;
  while (index < text.size()) {
    if (text[index] == u'"') {
      inQuotes = !inQuotes;
      ++index;
    } else if (!inQuotes && text.substr(index).starts_with(conversionKeyword)) {
      starts.push_back(index);
      // Skipping the whole match uses up its trailing blank: "1 to to km" has one keyword, with
      // "to km" as its target.
      index += conversionKeyword.size();
    } else {
      ++index;
    }
  }
  return starts;
}

Result resultOf(const Value& value) {
  if (const auto* scalar = value.ifScalar()) return Result{Result::Number{scalar->value}};
  if (const auto* quantity = value.ifQuantity()) {
    return Result{Result::Quantity{quantity->magnitude, quantity->unit.displayName()}};
  }
  if (const auto* date = value.ifDate()) return Result{Result::Date{*date}};
  // The value left over is a series, which has no form as a single result.
  return errorResult(std::string(MathEvaluator::columnReferenceOutsideAggregateError));
}

MathResult<Unit> unitNamed(std::string_view text) {
  auto unit = UnitRegistry::lookup(text);
  if (!unit) return mathError("Unknown unit: " + std::string(text));
  return std::move(*unit);
}

// The way back from resultOf(): the unit text is looked up again, which can fail, and an error
// result becomes the error side with the same message.
MathResult<Value> valueOf(const Result& result) {
  return std::visit(
      [](const auto& kind) -> MathResult<Value> {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Result::Number>) {
          return Value::scalar(kind.value);
        } else if constexpr (std::is_same_v<Kind, Result::Quantity>) {
          auto unit = unitNamed(kind.unit);
          if (!unit) return kf::unexpected(unit.error());
          return Value::quantity(kind.value, std::move(*unit));
        } else if constexpr (std::is_same_v<Kind, Result::Date>) {
          return Value::date(kind.value);
        } else if constexpr (std::is_same_v<Kind, Result::Converted>) {
          // Only the target side counts from here on, so a conversion that is stored in a variable
          // or converted again goes on with the new amount.
          auto unit = unitNamed(kind.toUnit);
          if (!unit) return kf::unexpected(unit.error());
          return Value::quantity(kind.toValue, std::move(*unit));
        } else {
          return mathError(kind.message);
        }
      },
      result.kind);
}

// Steps by grapheme, not by code unit, so a letter typed with a separate combining accent is
// tested as one character. "x1" and "_a" pass; "1x", "my var" and the empty text do not.
bool isIdentifier(std::string_view name) {
  const kf::Text text = kf::toUtf16(name);
  if (text.empty()) return false;
  kf::GraphemeCursor cursor(text);
  int64_t offset = 0;
  const auto size = static_cast<int64_t>(text.size());
  while (offset < size) {
    const int64_t end = cursor.next(offset);
    const kf::TextView character =
        kf::TextView(text).substr(static_cast<size_t>(offset), static_cast<size_t>(end - offset));
    const bool underscore = character == u"_";
    const bool allowed = offset == 0
                             ? kf::isLetter(character) || underscore
                             : kf::isLetter(character) || kf::isNumeric(character) || underscore;
    if (!allowed) return false;
    offset = end;
  }
  return true;
}

}  // namespace

std::string MathEvaluator::format(double value, int precision) {
  return kf::formatMathNumber(value, precision);
}

std::string MathEvaluator::formatQuantity(double value, std::string_view unit) {
  // The view selects the overload that takes finished digits; the temporary string lives until
  // that call returns.
  return formatQuantity(std::string_view(format(value)), unit);
}

std::string MathEvaluator::formatQuantity(std::string_view formattedNumber, std::string_view unit) {
  // A currency sign goes in front without a blank, other units follow after one: "$12.5" but "3
  // km".
  if (currencyFromRawValue(unit)) return std::string(unit).append(formattedNumber);
  return std::string(formattedNumber).append(" ").append(unit);
}

std::string MathEvaluator::formatQuantityLaTeX(double value, std::string_view unit) {
  const std::string amount = format(value);
  if (const auto currency = currencyFromRawValue(unit)) {
    // A bare dollar sign would switch math mode in LaTeX, so it is escaped: 12.5 dollars give
    // "\text{\$}12.5", while 3 km give "3 \text{ km}".
    const std::string_view symbol = *currency == Unit::Currency::dollar ? "\\$" : unit;
    return "\\text{" + std::string(symbol) + "}" + amount;
  }
  return amount + " \\text{ " + std::string(unit) + "}";
}

// Worked through for "5 km to m to cm": the keywords stand at 4 and 9. The one at 9 yields the
// target cm and shortens the source to "5 km to m", the one at 4 yields m and leaves "5 km". That
// is evaluated once, then converted to 5000 m and on to 500000 cm.
MathEvaluator::Result MathEvaluator::evaluate(std::string_view text,
                                              const MathContext* context) const {
  // "a to u1 to u2" converts a to u1, then that to u2. Read as a loop from the last keyword
  // inwards (a line of many conversions must not recurse once per keyword); the target units
  // are looked up outermost first and the source checked for emptiness at each step, which
  // is the order a nested evaluation meets its failures in.
  // The keywords are found once and the source shrinks as a view: rescanning and copying it at
  // each keyword made a line of n conversions cost n times its length.
  const kf::Text whole = kf::toUtf16(text);
  // source is a view into whole, which therefore has to stay unchanged until the expression is
  // evaluated.
  kf::TextView source = kf::trimmedView(whole);
  if (source.empty()) return errorResult("Empty expression");
  std::vector<Unit> targets;
  std::vector<size_t> keywords = conversionKeywords(source);
  while (!keywords.empty()) {
    const size_t keyword = keywords.back();
    keywords.pop_back();
    auto unit = unitNamed(kf::toUtf8(kf::trimmedView(source.substr(keyword + 4))));
    if (!unit) return errorResult(unit.error().message);
    targets.push_back(std::move(*unit));
    // The source starts with what is not whitespace, so trimming only looks at its end.
    source = kf::trimmedView(source.substr(0, keyword));
    if (source.empty()) return errorResult("Empty expression");
    // Trimming can cut off the blank that ended an earlier match, which then is no keyword any
    // more. In "5 to  to km", with two blanks in the middle, matches start at 1 and 5; after the
    // second is handled the source is "5 to", four units long, and the match ending at 5 is
    // dropped.
    while (!keywords.empty() && keywords.back() + conversionKeyword.size() > source.size()) {
      keywords.pop_back();
    }
  }
  auto value = ExpressionParser::evaluateExpression(kf::toUtf8(source), context, inputConvention_,
                                                    *formulaClock_);
  Result result = value ? resultOf(*value) : errorResult(value.error().message);
  // Targets were collected from the outermost inwards, so they are applied in reverse. An error
  // result passes through each convert() with its message unchanged, so the first failure is the
  // one reported.
  for (auto target = targets.rbegin(); target != targets.rend(); ++target) {
    result = convert(result, *target);
  }
  return result;
}

MathEvaluator::Result MathEvaluator::evaluateConversion(std::string_view source,
                                                        std::string_view target,
                                                        const MathContext* context) const {
  // The target is looked up before the source is evaluated, so an unknown unit is reported even if
  // the source would fail as well.
  auto unit = unitNamed(target);
  if (!unit) return errorResult(unit.error().message);
  return convert(evaluate(trimSpaces(source), context), *unit);
}

MathEvaluator::Result MathEvaluator::convert(const Result& source, const Unit& target) const {
  auto value = valueOf(source);
  if (!value) return errorResult(value.error().message);
  if (value->ifSeries()) return errorResult(std::string(columnReferenceOutsideAggregateError));
  const auto* quantity = value->ifQuantity();
  // Plain numbers and dates end here, since there is no unit to convert from.
  if (!quantity) return errorResult("No source unit for conversion");
  auto converted = UnitRegistry::convert(quantity->magnitude, quantity->unit, target);
  if (!converted) return errorResult(converted.error().message);
  // The source side is the amount before this step alone: at the end of "5 km to m to cm" it reads
  // 5000 m, not 5 km.
  return Result{Result::Converted{.value = quantity->magnitude,
                                  .fromUnit = quantity->unit.displayName(),
                                  .toValue = *converted,
                                  .toUnit = target.displayName()}};
}

MathResult<Value> MathEvaluator::evaluateValue(std::string_view text,
                                               const MathContext* context) const {
  // Goes through the display form, so a conversion arrives as a quantity in its target unit and a
  // series as an error.
  return valueOf(evaluate(text, context));
}

// Looks for the first "=" that is not part of "!=", "<=", ">=" or "==". No value means the caller
// evaluates the whole line as an expression.
std::optional<std::pair<std::string, std::string>> MathEvaluator::splitAssignment(
    std::string_view trimmedLine) {
  // Byte scanning is safe: "=", "!", "<" and ">" never occur inside a UTF-8 sequence.
  size_t index = 0;
  std::optional<size_t> sign;
  while (index < trimmedLine.size()) {
    if (trimmedLine[index] != '=') {
      ++index;
      continue;
    }
    const char previous = index > 0 ? trimmedLine[index - 1] : '\0';
    if (previous == '!' || previous == '<' || previous == '>') {
      ++index;
      continue;
    }
    if (index + 1 < trimmedLine.size() && trimmedLine[index + 1] == '=') {
      // Both signs of "==" are skipped together; otherwise the second would be taken for an
      // assignment.
      index += 2;
      continue;
    }
    sign = index;
    break;
  }
  if (!sign) return std::nullopt;
  std::string name = trimSpaces(trimmedLine.substr(0, *sign));
  std::string expression = trimSpaces(trimmedLine.substr(*sign + 1));
  // A line such as "5 = 3" or "x =" is no assignment either and goes on as an expression.
  if (name.empty() || expression.empty() || !isIdentifier(name)) return std::nullopt;
  return std::pair{std::move(name), std::move(expression)};
}

MathEvaluator::BlockLineResult MathEvaluator::evaluateLine(std::string_view line,
                                                           MathContext& context) const {
  const std::string trimmed = trimSpaces(line);
  if (trimmed.empty())
    return {LineResult::Error{.raw = std::string(line), .message = "Empty line"}};
  const auto assignment = splitAssignment(trimmed);
  // Without an assignment the context is only read, so such a line has no effect on later ones.
  if (!assignment) {
    const Result result = evaluate(trimmed, &context);
    return std::visit(
        [&](const auto& kind) -> LineResult {
          using Kind = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<Kind, Result::Number>) {
            return {LineResult::Expression{kind.value}};
          } else if constexpr (std::is_same_v<Kind, Result::Quantity>) {
            return {LineResult::ExpressionQuantity{kind.value, kind.unit}};
          } else if constexpr (std::is_same_v<Kind, Result::Date>) {
            return {LineResult::ExpressionDate{kind.value}};
          } else if constexpr (std::is_same_v<Kind, Result::Converted>) {
            return {LineResult::ExpressionConverted{kind.value, kind.fromUnit, kind.toValue,
                                                    kind.toUnit}};
          } else {
            return {LineResult::Error{.raw = trimmed, .message = kind.message}};
          }
        },
        result.kind);
  }
  const auto& [name, expression] = *assignment;
  // Tested before the right side is evaluated, so "Pi = 1/0" reports the reserved name. The test
  // uses the lower-cased name, the message the name as typed.
  if (MathContext::reservedNames().contains(lowerMathName(std::string_view(name)))) {
    return {LineResult::Error{.raw = trimmed, .message = "'" + name + "' is reserved"}};
  }
  // Evaluated before anything is stored: "x = x + 1" reads the old x, and a line that fails leaves
  // the old value in place.
  const Result result = evaluate(expression, &context);
  if (const auto* error = std::get_if<Result::Error>(&result.kind)) {
    return {LineResult::Error{.raw = trimmed, .message = error->message}};
  }
  auto value = valueOf(result);
  if (!value) return {LineResult::Error{.raw = trimmed, .message = value.error().message}};
  // For "d = 5 km to m" the variable holds 5000 m, while the line result below still shows both
  // sides.
  context.set(name, *value);
  return std::visit(
      [&](const auto& kind) -> LineResult {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Result::Number>) {
          return {LineResult::Assignment{name, kind.value}};
        } else if constexpr (std::is_same_v<Kind, Result::Quantity>) {
          return {LineResult::AssignmentQuantity{name, kind.value, kind.unit}};
        } else if constexpr (std::is_same_v<Kind, Result::Date>) {
          return {LineResult::AssignmentDate{name, kind.value}};
        } else if constexpr (std::is_same_v<Kind, Result::Converted>) {
          return {LineResult::AssignmentConverted{name, kind.value, kind.fromUnit, kind.toValue,
                                                  kind.toUnit}};
        } else {
          // Errors have returned above; the branch is there because the visitor has to compile for
          // every kind.
          return {LineResult::Error{.raw = trimmed, .message = kind.message}};
        }
      },
      result.kind);
}

// Starts from a fresh context on each call, so no variables carry over between blocks. Every line
// gets one entry, failed ones included, which keeps entry indices equal to line indices.
MathEvaluator::BlockEvaluation MathEvaluator::evaluateBlock(
    const std::vector<std::string>& lines, const std::optional<std::string>& /*blockName*/,
    const std::optional<std::string>& function) const {
  BlockEvaluation evaluation;
  MathContext context;
  evaluation.lines.reserve(lines.size());
  for (const std::string& line : lines) evaluation.lines.push_back(evaluateLine(line, context));

  const MathFunction* aggregate =
      function ? MathFunctions::lookup(std::string_view(*function)) : nullptr;
  // No function, or a name the lookup does not find, gives the lines alone, without an aggregate
  // or an error.
  if (!aggregate) return evaluation;
  const std::string& name = aggregate->canonicalName;
  // Records the error as the aggregate and returns a copy of the evaluation, so the line results
  // survive a failed aggregate. The ledger is not filled on this path.
  auto fail = [&](std::string message) {
    evaluation.aggregate = AggregateResult{AggregateResult::Error{name, std::move(message)}};
    return evaluation;
  };

  std::vector<Value> values;
  // Runs parallel to values: entry n is the line that values[n] came from. The winners below
  // depend on this.
  std::vector<size_t> contributing;
  bool sawDate = false;
  for (size_t index = 0; index < evaluation.lines.size(); ++index) {
    const auto& kind = evaluation.lines[index].kind;
    std::optional<MathResult<Value>> contribution;
    if (const auto* expression = std::get_if<LineResult::Expression>(&kind)) {
      contribution = Value::scalar(expression->value);
    } else if (const auto* quantity = std::get_if<LineResult::ExpressionQuantity>(&kind)) {
      auto unit = unitNamed(quantity->unit);
      contribution = unit ? MathResult<Value>(Value::quantity(quantity->value, std::move(*unit)))
                          : kf::unexpected(unit.error());
    } else if (const auto* converted = std::get_if<LineResult::ExpressionConverted>(&kind)) {
      // The converted amount takes part: "5 km to m" contributes 5000 m.
      auto unit = unitNamed(converted->toUnit);
      contribution = unit ? MathResult<Value>(Value::quantity(converted->toValue, std::move(*unit)))
                          : kf::unexpected(unit.error());
    } else if (std::holds_alternative<LineResult::ExpressionDate>(kind)) {
      sawDate = true;
      // Adds an index without a value and so breaks the pairing with values; that does no harm
      // because a date makes the aggregate fail before the pairing is used.
      contributing.push_back(index);
      continue;
    } else {
      // Assignments and failed lines do not contribute: "x = 5" followed by "x" counts the 5 once.
      continue;
    }
    // A unit text of our own result always looks up again; a failure here is not reachable
    // from a line, but it must not shift the winners, so the line is left out entirely.
    if (!*contribution) continue;
    values.push_back(std::move(**contribution));
    contributing.push_back(index);
  }

  // The order of these checks decides which message is shown when several apply; for example, a
  // block holding only dates reports the dates, not the lack of values.
  if (aggregate->argumentShape.shape == FunctionArgumentShape::Case::conditionalAggregate) {
    return fail(name + "() is only available in table formulas");
  }
  if (sawDate) return fail(name + "() is not defined for dates");
  if (values.empty()) return fail("No values to aggregate");
  const auto count = static_cast<int64_t>(values.size());
  // An absent maxArity means there is no upper limit.
  if (count < aggregate->minArity || (aggregate->maxArity && count > *aggregate->maxArity)) {
    return fail(MathFunctions::arityMessage(name, aggregate->minArity, aggregate->maxArity, count));
  }
  auto applied = MathFunctions::apply(*aggregate, values, *formulaClock_);
  if (!applied) return fail(applied.error().message);

  AggregateLedger ledger{.contributingLineIndices = contributing, .display = aggregate->display};
  for (const size_t winner : MathFunctions::winningIndices(*aggregate, values)) {
    // A winner is an index into values, not a line number. With the lines "x = 3", "x" and "7",
    // values is 3, 7 and contributing is 1, 2, so a winner at 1 stands for line index 2.
    ledger.winningLineIndices.push_back(contributing[winner]);
  }
  if (const auto* scalar = applied->ifScalar()) {
    evaluation.aggregate = AggregateResult{AggregateResult::Scalar{name, scalar->value, count}};
  } else if (const auto* quantity = applied->ifQuantity()) {
    evaluation.aggregate = AggregateResult{
        AggregateResult::Quantity{name, quantity->magnitude, quantity->unit.displayName(), count}};
  } else {
    return fail("Aggregation failed");
  }
  // Set last, so only a successful aggregate carries a ledger.
  evaluation.ledger = std::move(ledger);
  return evaluation;
}

}  // namespace kestrow::math
