/*
 * Evaluates formula text while reading it, without building a syntax tree. Each entry point
 * converts its text to UTF-16, runs one Parser over it and then calls finish, which refuses
 * leftover input. Inside, expression calls term, term calls power and power calls primary, so
 * operators further down that chain bind tighter; primary goes back to expression for parentheses
 * and function arguments. The MathContext answers for names, and the Position handed down tells it
 * where a name stands. All methods share pos_, and the first error is passed up and ends the
 * parse.
 */
#include "core/math/ExpressionParser.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/math/MathEvaluator.h"
#include "core/math/MathFunctions.h"
#include "core/math/MathNames.h"
#include "core/math/UnitRegistry.h"
#include "platform/base/CharClass.h"
#include "platform/base/L10n.h"
#include "platform/base/Number.h"
#include "platform/base/Text.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::math {

namespace {

using Position = MathContext::IdentifierPosition;

std::string decimalSeparatorMessage() {
  return kf::toUtf8(kf::coreStrings.tr("Use ',' as the decimal separator in this vault",
                                       "Math error: '.' inside a number in a comma-decimal vault"));
}

std::string argumentSeparatorMessage() {
  return kf::toUtf8(
      kf::coreStrings.tr("Use ';' to separate arguments in this vault",
                         "Math error: ',' used as an argument separator in a comma-decimal vault"));
}

// One pass over one text. `pos_` is the only state that changes; it moves over whole
// characters (grapheme clusters) and goes back only in the unit suffix.
class Parser {
 public:
  // Only a view of the text, a pointer to the context and a reference to the clock are kept, so
  // all of them must outlive the parser. The context may be null; then no name resolves.
  Parser(kf::TextView text, const MathContext* context, MathInputConvention convention,
         const FormulaClock& clock)
      : text_(text), cursor_(text), context_(context), convention_(convention), clock_(clock) {}

  MathResult<Value> expression(const Position& position, bool allowComparison) {
    auto left = term(position);
    if (!left) return left;
    Value value = std::move(*left);
    // Combines from left to right: 10 - 4 - 3 takes 10 - 4 first and ends at 3, not 9.
    for (;;) {
      skipWhitespace();
      const bool plus = peekIs(u'+');
      if (!plus && !peekIs(u'-')) break;
      advance();
      auto right = term(position);
      if (!right) return right;
      auto combined =
          plus ? Value::add(value, *right, calendar()) : Value::subtract(value, *right, calendar());
      if (!combined) return combined;
      value = std::move(*combined);
    }
    // Gives a misplaced comparison its own message instead of letting it fail later as stray
    // input. The left side of condition is the one caller that passes true.
    if (!allowComparison && peekComparison()) {
      return mathError(std::string(MathEvaluator::comparisonOutsideConditionError));
    }
    return value;
  }

  MathResult<bool> condition() {
    // The left side may stop in front of an operator but the right side may not, so «1 < x < 5»
    // fails at the second «<». A comparison inside parentheses fails too, because primary passes
    // false for them.
    auto left = expression(Position::value(), true);
    if (!left) return kf::unexpected(left.error());
    const auto op = peekComparison();
    if (!op) return mathError("condition requires a comparison");
    // peekComparison has skipped the whitespace but left the operator in place, so it is stepped
    // over here by the length of its spelling.
    pos_ += static_cast<int64_t>(token(*op).size());
    auto right = expression(Position::value(), false);
    if (!right) return kf::unexpected(right.error());
    return Value::compare(*left, *right, *op);
  }

  // Reads one literal with an optional sign, and no names, operators or parentheses. The sign goes
  // before a currency symbol; after the symbol only a number is accepted.
  MathResult<Value> signedLiteral() {
    skipWhitespace();
    double sign = 1;
    if (peekIs(u'+')) {
      advance();
    } else if (peekIs(u'-')) {
      advance();
      sign = -1;
    }
    skipWhitespace();
    if (atEnd()) return mathError("Invalid number");
    if (const auto currency = peekCurrency()) {
      advance();
      skipWhitespace();
      if (!startsNumber()) return mathError("Invalid number");
      auto number = parseNumber();
      if (!number) return kf::unexpected(number.error());
      // An amount with a currency takes no unit suffix, so a word behind it is left for finish to
      // refuse.
      return Value::quantity(sign * *number, Unit::currency(*currency));
    }
    if (!startsNumber()) return mathError("Invalid number");
    auto number = parseNumber();
    if (!number) return kf::unexpected(number.error());
    return attachUnitSuffix(Value::scalar(sign * *number));
  }

  // Fails with "Unexpected: " + the rest when anything but spaces and tabs is left.
  MathResult<void> finish() const {
    // In «2 3» the expression ends after the 2, and this reports "Unexpected: 3".
    const kf::TextView rest = kf::trimmedView(text_.substr(static_cast<size_t>(pos_)));
    if (!rest.empty()) return mathError("Unexpected: " + kf::toUtf8(rest));
    return {};
  }

 private:
  // Counts the open levels of recursion; see ExpressionParser::maximumNesting.
  class NestingGuard {
   public:
    // Has to be held in a named local: the count then drops again on every return path, errors
    // included, whereas an unnamed temporary would give the level back at once.
    explicit NestingGuard(int& depth) : depth_(depth) { ++depth_; }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    // The guard's own level is already counted, so exactly maximumNesting open levels still pass.
    [[nodiscard]] bool tooDeep() const { return depth_ > ExpressionParser::maximumNesting; }

   private:
    int& depth_;
  };

  // Fetched once per parse, on the first addition or subtraction: the provider may build a
  // calendar each time, and a table formula adds once per row.
  const kf::Calendar& calendar() {
    if (!calendar_) calendar_.emplace(clock_.calendar());
    return *calendar_;
  }

  static MathResult<Value> tooDeeplyNested() { return mathError("Expression too deeply nested"); }

  // --- characters ---

  [[nodiscard]] bool atEnd() const { return pos_ >= static_cast<int64_t>(text_.size()); }

  kf::TextView peek() { return peekAt(pos_); }

  kf::TextView peekAt(int64_t offset) {
    // Past the end the result is an empty view, which the size tests in peekIs and isCharacter
    // turn away.
    if (offset >= static_cast<int64_t>(text_.size())) return {};
    const int64_t end = cursor_.next(offset);
    return text_.substr(static_cast<size_t>(offset), static_cast<size_t>(end - offset));
  }

  void advance() {
    // Does nothing at the end of the text, so pos_ does not run past it.
    if (!atEnd()) pos_ = cursor_.next(pos_);
  }

  bool peekIs(char16_t character) {
    const kf::TextView next = peek();
    // Looks at the whole cluster, so a «+» carrying a combining mark is not taken for a plus.
    return next.size() == 1 && next[0] == character;
  }

  static bool isCharacter(kf::TextView grapheme, char16_t character) {
    return grapheme.size() == 1 && grapheme[0] == character;
  }

  void skipWhitespace() {
    while (!atEnd() && kf::isWhitespaceCharacter(peek())) advance();
  }

  static bool isIdentifierStart(kf::TextView grapheme) {
    return kf::isLetter(grapheme) || isCharacter(grapheme, u'_');
  }

  static bool isIdentifierPart(kf::TextView grapheme) {
    return isIdentifierStart(grapheme) || kf::isNumeric(grapheme);
  }

  bool startsNumber() {
    const kf::TextView next = peek();
    // A «.» counts as a start under both conventions. In comma-decimal input this sends «.5» to
    // parseNumber, which names the right separator, where primary would otherwise say only
    // "Unexpected character".
    return kf::isNumeric(next) || isCharacter(next, u'.');
  }

  std::optional<Unit::Currency> peekCurrency() {
    const kf::TextView next = peek();
    // The size test comes first because peek is empty at the end of the text and has no next[0].
    // It also means that only symbols of a single UTF-16 unit can be currencies.
    if (next.size() != 1 || next[0] < 0x24) return std::nullopt;
    return currencyFromRawValue(kf::toUtf8(next));
  }

  bool peekSeparator() {
    // Canonical input separates arguments with either sign. In comma-decimal input «,» belongs to
    // numbers, which leaves «;».
    return peekIs(u';') || (convention_ == MathInputConvention::canonical && peekIs(u','));
  }

  // Skips whitespace, then names the comparison operator in front, consuming nothing.
  std::optional<ComparisonOperator> peekComparison() {
    skipWhitespace();
    const kf::TextView rest = text_.substr(static_cast<size_t>(pos_));
    // The order matters because the first match wins: with «<» ahead of «<=», the text «a <= 3»
    // would give lessThan and leave «= 3» to be read as the right side.
    static constexpr std::pair<std::u16string_view, ComparisonOperator> operators[] = {
        {u"<=", ComparisonOperator::lessOrEqual}, {u">=", ComparisonOperator::greaterOrEqual},
        {u"!=", ComparisonOperator::notEqual},    {u"<", ComparisonOperator::lessThan},
        {u">", ComparisonOperator::greaterThan},  {u"=", ComparisonOperator::equal}};
    for (const auto& [spelling, op] : operators) {
      if (rest.starts_with(spelling)) return op;
    }
    return std::nullopt;
  }

  // --- grammar ---

  MathResult<Value> term(const Position& position) {
    auto left = power(position);
    if (!left) return left;
    Value value = std::move(*left);
    for (;;) {
      skipWhitespace();
      // Besides «*» and «/», the signs U+00D7 (×) and U+00F7 (÷) are accepted. Operators of this
      // level are applied from left to right, so 8 / 4 / 2 is 1.
      const bool multiply = peekIs(u'*') || peekIs(u'\u00D7');
      if (!multiply && !peekIs(u'/') && !peekIs(u'\u00F7')) break;
      advance();
      auto right = power(position);
      if (!right) return right;
      auto combined = multiply ? Value::multiply(value, *right) : Value::divide(value, *right);
      if (!combined) return combined;
      value = std::move(*combined);
    }
    return value;
  }

  MathResult<Value> power(const Position& position) {
    // Parentheses, evaluated function arguments and chained «^» all come back through this method,
    // so one guard bounds them together. Repeated minus signs recurse inside primary and need the
    // second guard there.
    const NestingGuard guard(depth_);
    if (guard.tooDeep()) return tooDeeplyNested();
    auto base = primary(position);
    if (!base) return base;
    skipWhitespace();
    if (!peekIs(u'^')) return base;
    advance();
    // The exponent is read by power rather than primary, so chains group from the right: 2^3^2 is
    // 2^(3^2), which is 2^9 or 512.
    auto exponent = power(position);
    if (!exponent) return exponent;
    return Value::power(*base, *exponent);
  }

  MathResult<Value> primary(const Position& position) {
    skipWhitespace();
    if (atEnd()) return mathError("Unexpected end of expression");
    const kf::TextView next = peek();
    if (isCharacter(next, u'-')) {
      advance();
      const NestingGuard guard(depth_);
      if (guard.tooDeep()) return tooDeeplyNested();
      // The minus takes just the next primary and is applied before power looks for «^», so -2^2
      // is read as (-2)^2. The same branch lets an exponent carry a sign, as in 2^-1.
      auto operand = primary(position);
      if (!operand) return operand;
      return Value::negated(*operand);
    }
    if (isCharacter(next, u'(')) {
      advance();
      // The position is handed on unchanged, so a name in parentheses resolves as it would without
      // them.
      auto inner = expression(position, false);
      if (!inner) return inner;
      skipWhitespace();
      if (!peekIs(u')')) return mathError("Missing closing parenthesis");
      advance();
      // A unit may follow the parenthesis: where «km» is a known unit, «(2 + 3) km» is the
      // quantity 5 km.
      return attachUnitSuffix(std::move(*inner));
    }
    if (isCharacter(next, u'"')) {
      auto name = readQuotedName();
      if (!name) return kf::unexpected(name.error());
      // A quoted name goes straight to name lookup and is not tried as a function, even with «(»
      // behind it.
      return resolveIdentifier(*name, position);
    }
    if (const auto currency = peekCurrency()) {
      advance();
      skipWhitespace();
      if (!startsNumber()) return mathError("Invalid number");
      auto number = parseNumber();
      if (!number) return kf::unexpected(number.error());
      return Value::quantity(*number, Unit::currency(*currency));
    }
    if (isIdentifierStart(next)) {
      std::string identifier = readIdentifier();
      // Whitespace may stand between a function's name and its parenthesis. functionCall starts
      // with pos_ on the «(».
      skipWhitespace();
      if (peekIs(u'(')) return functionCall(identifier);
      return resolveIdentifier(identifier, position);
    }
    if (kf::isNumeric(next) || isCharacter(next, u'.')) {
      auto number = parseNumber();
      if (!number) return kf::unexpected(number.error());
      return attachUnitSuffix(Value::scalar(*number));
    }
    return mathError("Unexpected character: " + kf::toUtf8(next));
  }

  // Collects the number in a string that uses «.» as its separator under either convention, and
  // accepts one separator at most: «1.2.3» is an invalid number. No sign is read here; the callers
  // deal with it.
  MathResult<double> parseNumber() {
    std::string digits;
    bool seenSeparator = false;
    const bool commaDecimal = convention_ == MathInputConvention::commaDecimal;
    while (!atEnd()) {
      const kf::TextView next = peek();
      if (kf::isNumeric(next)) {
        digits += kf::toUtf8(next);
        advance();
      } else if (isCharacter(next, u'.')) {
        if (commaDecimal) return mathError(decimalSeparatorMessage());
        if (seenSeparator) return mathError("Invalid number");
        seenSeparator = true;
        digits += '.';
        advance();
      } else if (commaDecimal && isCharacter(next, u',')) {
        const int64_t afterComma = cursor_.next(pos_);
        // A comma belongs to the number only when a digit follows directly. «1,5» becomes 1.5,
        // while in «1, 5» the number ends at 1 and the caller meets the comma. In this convention
        // «f(1,2)» therefore has the single argument 1.2.
        if (!kf::isNumeric(peekAt(afterComma))) break;
        if (seenSeparator) return mathError("Invalid number");
        seenSeparator = true;
        digits += '.';
        pos_ = afterComma;
      } else {
        break;
      }
    }
    const auto number = kf::parseDoubleC(std::string_view(digits));
    if (!number) return mathError("Invalid number: " + digits);
    return *number;
  }

  // After a number or a closing parenthesis: a following unit word makes a scalar a
  // quantity. Anything else leaves the input as it was, whitespace included.
  Value attachUnitSuffix(Value value) {
    // A value that already has a unit keeps it, and the word behind it stays in the input.
    if (value.ifQuantity()) return value;
    const int64_t start = pos_;
    skipWhitespace();
    const int64_t wordStart = pos_;
    while (!atEnd() && kf::isLetter(peek())) advance();
    if (pos_ > wordStart && value.ifScalar()) {
      const kf::TextView word =
          text_.substr(static_cast<size_t>(wordStart), static_cast<size_t>(pos_ - wordStart));
      if (auto unit = UnitRegistry::lookup(word)) {
        return Value::quantity(value.ifScalar()->value, std::move(*unit));
      }
    }
    // The letters were consumed only to look them up, so pos_ goes back in front of the
    // whitespace. If «apples» is no unit, «5 apples» then ends with "Unexpected: apples".
    pos_ = start;
    return value;
  }

  std::string readIdentifier() {
    const int64_t start = pos_;
    // Takes the first character without a test; callers have already checked it with
    // isIdentifierStart.
    advance();
    while (!atEnd() && isIdentifierPart(peek())) advance();
    return kf::toUtf8(text_.substr(static_cast<size_t>(start), static_cast<size_t>(pos_ - start)));
  }

  MathResult<std::string> readQuotedName() {
    // Called with pos_ on the opening quote. There is no escape: the next quote ends the name.
    advance();
    const int64_t start = pos_;
    while (!atEnd() && !peekIs(u'"')) advance();
    if (atEnd()) return mathError("Unterminated quoted name");
    const kf::TextView name =
        text_.substr(static_cast<size_t>(start), static_cast<size_t>(pos_ - start));
    advance();
    // Trimming serves only this test. Spaces at the ends of a name are part of what is returned.
    if (kf::trimmedWhitespaceAndNewlinesView(name).empty()) return mathError("Empty quoted name");
    return kf::toUtf8(name);
  }

  MathResult<std::string> readRowKey() {
    if (peekIs(u'"')) return readQuotedName();
    // A bare key cannot start with a digit: «price[3]» fails, while «price["3"]» is accepted.
    if (!atEnd() && isIdentifierStart(peek())) return readIdentifier();
    return mathError("Row key must be an identifier or quoted name");
  }

  // Resolves a plain name, or a keyed one written «price[apple]» or «price[item: apple]». For
  // both, an error from the context ends the parse, while an empty answer, or having no context,
  // becomes "Undefined variable".
  MathResult<Value> resolveIdentifier(const std::string& name, const Position& position) {
    skipWhitespace();
    if (!peekIs(u'[')) {
      if (context_) {
        auto found = context_->resolve(name, position);
        if (!found) return kf::unexpected(found.error());
        if (*found) return std::move(**found);
      }
      return mathError("Undefined variable: " + name);
    }
    advance();
    skipWhitespace();
    if (atEnd()) return mathError("Missing row key");
    auto first = readRowKey();
    if (!first) return kf::unexpected(first.error());
    // The first key is taken for the row key until a «:» shows otherwise.
    MathContext::KeyedIdentifierReference reference{.valueColumn = name, .rowKey = *first};
    skipWhitespace();
    if (peekIs(u':')) {
      advance();
      skipWhitespace();
      if (atEnd()) return mathError("Missing row key");
      auto second = readRowKey();
      if (!second) return kf::unexpected(second.error());
      // In «price[item: apple]» the first word turns out to be the key column. It must be moved
      // out before rowKey is overwritten with «apple».
      reference.keyColumn = std::move(reference.rowKey);
      reference.rowKey = std::move(*second);
      skipWhitespace();
    }
    if (!peekIs(u']')) return mathError("Missing closing bracket");
    advance();
    if (context_) {
      auto found = context_->resolve(reference, position);
      if (!found) return kf::unexpected(found.error());
      if (*found) return std::move(**found);
    }
    std::string keyText =
        reference.keyColumn ? *reference.keyColumn + ": " + reference.rowKey : reference.rowKey;
    return mathError("Undefined variable: " + name + "[" + keyText + "]");
  }

  // Called with pos_ behind the «(» and, on success, returns with it behind the matching «)».
  // Arguments are evaluated in the order in which they are written.
  MathResult<std::vector<Value>> arguments(const Position& position) {
    std::vector<Value> values;
    skipWhitespace();
    if (peekIs(u')')) {
      advance();
      return values;
    }
    for (;;) {
      auto value = expression(position, false);
      if (!value) return kf::unexpected(value.error());
      values.push_back(std::move(*value));
      skipWhitespace();
      if (atEnd()) return mathError("Missing closing parenthesis");
      if (peekSeparator()) {
        advance();
        // Another argument must follow a separator: in «f(1;)» primary meets the «)» and fails.
        continue;
      }
      if (peekIs(u')')) {
        advance();
        return values;
      }
      // Reached only in comma-decimal input, because peekSeparator has already accepted the comma
      // in canonical input.
      if (peekIs(u',')) return mathError(argumentSeparatorMessage());
      return mathError(convention_ == MathInputConvention::canonical ? "Expected ',' or ')'"
                                                                     : "Expected ';' or ')'");
    }
  }

  MathResult<Value> functionCall(const std::string& identifier) {
    // Built-in functions are tried first, so a context function cannot replace one that lookup
    // finds.
    if (const MathFunction* function = MathFunctions::lookup(std::string_view(identifier))) {
      advance();
      using Shape = FunctionArgumentShape::Case;
      if (function->argumentShape.shape == Shape::conditionalAggregate) {
        return conditionalAggregate(*function);
      }
      // Arguments of an ordinary function return to the plain value position even inside an
      // aggregate, so a name in an ordinary call nested in an aggregate is resolved as a single
      // value's name would be.
      const Position position = function->argumentShape.shape == Shape::ordinary
                                    ? Position::value()
                                    : Position::aggregateArgument(function->canonicalName);
      auto values = arguments(position);
      if (!values) return kf::unexpected(values.error());
      return MathFunctions::apply(*function, *values, clock_);
    }
    // The lower-case form is used only for this test; the resolver gets the name as it was
    // written.
    if (context_ && context_->contextFunctionNames.contains(lowerMathName(identifier))) {
      advance();
      auto values = arguments(Position::aggregateArgument(identifier));
      if (!values) return kf::unexpected(values.error());
      if (context_->contextFunctionResolver) {
        // The arguments have been evaluated by now, so an error in one of them is reported before
        // the resolver is asked. An empty answer falls through to "Unknown function".
        auto result = context_->contextFunctionResolver(identifier, *values);
        if (!result) return kf::unexpected(result.error());
        if (*result) return std::move(**result);
      }
    }
    return mathError("Unknown function: " + identifier);
  }

  std::string arity(const MathFunction& function, int64_t count) const {
    return MathFunctions::arityMessage(function.canonicalName, function.minArity, function.maxArity,
                                       count);
  }

  // Handles calls whose condition is passed on as text instead of being evaluated here. The
  // countif kind has only a condition; the other kinds start with a column name and a separator.
  // The context's resolver then computes the result from the two pieces.
  MathResult<Value> conditionalAggregate(const MathFunction& function) {
    const std::string& name = function.canonicalName;
    const bool hasValueColumn =
        function.argumentShape.conditionalKind != ConditionalAggregateKind::countif;
    std::optional<std::string> valueColumn;
    if (hasValueColumn) {
      skipWhitespace();
      if (peekIs(u')')) {
        advance();
        return mathError(arity(function, 0));
      }
      if (atEnd()) return mathError("Unexpected end of expression");
      if (peekIs(u'"')) {
        auto quoted = readQuotedName();
        if (!quoted) return kf::unexpected(quoted.error());
        valueColumn = std::move(*quoted);
      } else if (isIdentifierStart(peek())) {
        valueColumn = readIdentifier();
      } else {
        return mathError(name + "() requires a column reference");
      }
      // Besides finding a comparison in the column's place, as in «sumif(price > 3)», this call
      // skips the whitespace that the tests below expect to be gone.
      if (peekComparison()) {
        return mathError(std::string(MathEvaluator::comparisonOutsideConditionError));
      }
      if (atEnd()) return mathError("Missing closing parenthesis");
      if (peekIs(u')')) {
        advance();
        return mathError(arity(function, 1));
      }
      if (peekIs(u',') && convention_ == MathInputConvention::commaDecimal) {
        return mathError(argumentSeparatorMessage());
      }
      if (!peekSeparator()) return mathError(name + "() requires a column reference");
      advance();
    }
    // The second argument is how many arguments came before the condition, which the scan needs
    // for its messages about the argument count.
    auto source = scanConditionSource(function, hasValueColumn ? 1 : 0);
    if (!source) return kf::unexpected(source.error());
    if (context_ && valueColumn && context_->isKnownName(*valueColumn)) {
      return mathError("Undefined variable: " + *valueColumn);
    }
    if (!context_ || !context_->conditionalAggregateResolver) {
      return mathError("Unknown function: " + name);
    }
    auto result = context_->conditionalAggregateResolver(
        name, MathContext::ConditionalAggregateCall{.valueColumn = valueColumn,
                                                    .predicateSource = std::move(*source)});
    if (!result) return kf::unexpected(result.error());
    if (!*result) return mathError("Unknown function: " + name);
    // The answer must be usable as one value in the surrounding expression, so a whole series is
    // refused.
    if ((*result)->ifSeries()) {
      return mathError(std::string(MathEvaluator::columnReferenceOutsideAggregateError));
    }
    return std::move(**result);
  }

  // Copies the condition up to the ")" that closes the call; quotes, parentheses and
  // brackets keep their contents together. The condition is not evaluated here.
  MathResult<std::string> scanConditionSource(const MathFunction& function,
                                              int64_t argumentsBefore) {
    const int64_t start = pos_;
    bool inQuotes = false;
    int parentheses = 0;
    int brackets = 0;
    while (!atEnd()) {
      const kf::TextView next = peek();
      // The position is kept from before the step, so that the copied condition ends in front of
      // the closing «)» while pos_ ends up behind it.
      const int64_t here = pos_;
      advance();
      // Quotes are tested first, because the closing quote must be seen while inQuotes is still
      // true; everything else inside quotes is skipped.
      if (isCharacter(next, u'"')) {
        inQuotes = !inQuotes;
      } else if (inQuotes) {
        continue;
      } else if (isCharacter(next, u'(')) {
        ++parentheses;
      } else if (isCharacter(next, u'[')) {
        ++brackets;
      } else if (isCharacter(next, u']')) {
        // A «]» with no open bracket leaves the count at zero; a negative count would keep the
        // closing parenthesis from being recognised.
        if (brackets > 0) --brackets;
      } else if (isCharacter(next, u')')) {
        if (parentheses > 0) {
          --parentheses;
        } else if (brackets == 0) {
          const kf::TextView condition =
              text_.substr(static_cast<size_t>(start), static_cast<size_t>(here - start));
          if (kf::trimmedView(condition).empty()) {
            // An empty condition counts as no argument: «countif()» reports 0, and a call with a
            // column and nothing after its separator reports 1.
            return mathError(arity(function, argumentsBefore));
          }
          return kf::toUtf8(condition);
        }
      } else if (parentheses == 0 && brackets == 0 &&
                 (isCharacter(next, u';') ||
                  (isCharacter(next, u',') && convention_ == MathInputConvention::canonical))) {
        // A separator outside all nesting means one argument too many. The count is the earlier
        // arguments, the condition and the one after it: 2 for countif, 3 for the kinds with a
        // column. The comma in «countif(x > max(1, 2))» is nested and stays in the condition.
        return mathError(arity(function, argumentsBefore + 2));
      }
    }
    return mathError(inQuotes ? "Unterminated quoted name" : "Missing closing parenthesis");
  }

  kf::TextView text_;
  kf::GraphemeCursor cursor_;
  int64_t pos_ = 0;
  int depth_ = 0;
  const MathContext* context_;
  MathInputConvention convention_;
  const FormulaClock& clock_;
  std::optional<kf::Calendar> calendar_;
};

}  // namespace

MathResult<Value> ExpressionParser::evaluateExpression(std::string_view text,
                                                       const MathContext* context,
                                                       MathInputConvention convention,
                                                       const FormulaClock& clock) {
  const kf::Text input = kf::toUtf16(text);
  // The parser looks into input without copying it, so the converted text must be a local that
  // lives until finish has run.
  Parser parser(input, context, convention, clock);
  auto value = parser.expression(Position::value(), false);
  if (!value) return value;
  if (auto rest = parser.finish(); !rest) return kf::unexpected(rest.error());
  return value;
}

MathResult<bool> ExpressionParser::evaluateCondition(std::string_view text,
                                                     const MathContext& context,
                                                     MathInputConvention convention,
                                                     const FormulaClock& clock) {
  const kf::Text input = kf::toUtf16(text);
  // Unlike evaluateExpression, this takes the context by reference, so the parser always has one
  // here.
  Parser parser(input, &context, convention, clock);
  auto result = parser.condition();
  if (!result) return result;
  if (auto rest = parser.finish(); !rest) return kf::unexpected(rest.error());
  return result;
}

MathResult<Value> ExpressionParser::parseLiteral(std::string_view text,
                                                 MathInputConvention convention) {
  // The parser needs a clock to be constructed, but signedLiteral neither adds nor calls functions
  // and so does not read it. The null context is no limit either, since literals contain no names.
  const FormulaClock clock;
  const kf::Text input = kf::toUtf16(text);
  Parser parser(input, nullptr, convention, clock);
  auto value = parser.signedLiteral();
  if (!value) return value;
  if (auto rest = parser.finish(); !rest) return kf::unexpected(rest.error());
  return value;
}

}  // namespace kestrow::math
