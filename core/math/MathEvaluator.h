#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/math/FormulaClock.h"
#include "core/math/FormulaDate.h"
#include "core/math/MathContext.h"
#include "core/math/MathError.h"
#include "core/math/MathFunctions.h"
#include "core/math/MathInputConvention.h"
#include "core/math/Value.h"

namespace kestrow::math {

// The entry point of math evaluation: one expression (with an optional " to " conversion)
// or a whole block of lines with variables and an aggregate, turned into display-ready
// results. Every failure ends as a message inside the result; nothing fails outward.
// Also holds the fixed locale and the number text that every math result goes through on
// screen, in exports and on the clipboard.
class MathEvaluator {
 public:
  using MathContext = math::MathContext;

  // All math lower-casing and formatting happens in this locale, never the user's.
  static constexpr std::string_view posixLocale = "en_US_POSIX";

  // The message of every operation that meets a whole column where one value is needed.
  static constexpr std::string_view columnReferenceOutsideAggregateError =
      "column reference outside an aggregate";
  // A comparison anywhere but in the condition of a conditional aggregate.
  static constexpr std::string_view comparisonOutsideConditionError =
      "comparison outside a condition";

  struct Result {
    struct Number {
      double value = 0;
      bool operator==(const Number&) const = default;
    };
    // `unit`: the currency symbol or the unit's canonical name.
    struct Quantity {
      double value = 0;
      std::string unit;
      bool operator==(const Quantity&) const = default;
    };
    struct Date {
      FormulaDate value;
      bool operator==(const Date&) const = default;
    };
    struct Converted {
      double value = 0;
      std::string fromUnit;
      double toValue = 0;
      std::string toUnit;
      bool operator==(const Converted&) const = default;
    };
    struct Error {
      std::string message;
      bool operator==(const Error&) const = default;
    };
    std::variant<Number, Quantity, Date, Converted, Error> kind;
    bool operator==(const Result&) const = default;
  };

  struct BlockLineResult {
    struct Assignment {
      std::string name;
      double value = 0;
      bool operator==(const Assignment&) const = default;
    };
    struct AssignmentQuantity {
      std::string name;
      double value = 0;
      std::string unit;
      bool operator==(const AssignmentQuantity&) const = default;
    };
    struct AssignmentDate {
      std::string name;
      FormulaDate value;
      bool operator==(const AssignmentDate&) const = default;
    };
    struct AssignmentConverted {
      std::string name;
      double value = 0;
      std::string fromUnit;
      double toValue = 0;
      std::string toUnit;
      bool operator==(const AssignmentConverted&) const = default;
    };
    struct Expression {
      double value = 0;
      bool operator==(const Expression&) const = default;
    };
    struct ExpressionQuantity {
      double value = 0;
      std::string unit;
      bool operator==(const ExpressionQuantity&) const = default;
    };
    struct ExpressionDate {
      FormulaDate value;
      bool operator==(const ExpressionDate&) const = default;
    };
    struct ExpressionConverted {
      double value = 0;
      std::string fromUnit;
      double toValue = 0;
      std::string toUnit;
      bool operator==(const ExpressionConverted&) const = default;
    };
    struct Error {
      std::string raw;
      std::string message;
      bool operator==(const Error&) const = default;
    };
    std::variant<Assignment, AssignmentQuantity, AssignmentDate, AssignmentConverted, Expression,
                 ExpressionQuantity, ExpressionDate, ExpressionConverted, Error>
        kind;
    bool operator==(const BlockLineResult&) const = default;
  };

  // `name` is the function's canonical name; `count` the number of values aggregated.
  struct AggregateResult {
    struct Scalar {
      std::string name;
      double value = 0;
      int64_t count = 0;
      bool operator==(const Scalar&) const = default;
    };
    struct Quantity {
      std::string name;
      double value = 0;
      std::string unit;
      int64_t count = 0;
      bool operator==(const Quantity&) const = default;
    };
    struct Error {
      std::string name;
      std::string message;
      bool operator==(const Error&) const = default;
    };
    std::variant<Scalar, Quantity, Error> kind;
    bool operator==(const AggregateResult&) const = default;
  };

  // Which lines fed the aggregate and which of them won (for functions that pick values).
  struct AggregateLedger {
    std::vector<size_t> contributingLineIndices;
    std::vector<size_t> winningLineIndices;
    MathFunctions::AggregateDisplay display;
    bool operator==(const AggregateLedger&) const = default;
  };

  struct BlockEvaluation {
    std::vector<BlockLineResult> lines;
    std::optional<AggregateResult> aggregate;
    // Present exactly when the aggregate is a scalar or a quantity.
    std::optional<AggregateLedger> ledger;
  };

  // `formulaClock` is shared and must outlive the evaluator.
  MathEvaluator(MathInputConvention inputConvention, const FormulaClock& formulaClock)
      : inputConvention_(inputConvention), formulaClock_(&formulaClock) {}

  [[nodiscard]] MathInputConvention inputConvention() const { return inputConvention_; }
  [[nodiscard]] const FormulaClock& formulaClock() const { return *formulaClock_; }

  // One expression; a trailing " to <unit>" (lower-case keyword, outside double quotes)
  // converts the result. Never fails: failures are `Result::Error`.
  [[nodiscard]] Result evaluate(std::string_view text, const MathContext* context = nullptr) const;
  [[nodiscard]] Result evaluateConversion(std::string_view source, std::string_view target,
                                          const MathContext* context = nullptr) const;
  // `evaluate` turned back into a value.
  [[nodiscard]] MathResult<Value> evaluateValue(std::string_view text,
                                                const MathContext* context = nullptr) const;
  // One block line; an assignment stores its value in `context`.
  [[nodiscard]] BlockLineResult evaluateLine(std::string_view line, MathContext& context) const;
  // Every line in order in a fresh context, then the aggregate `function` (when the function
  // table knows it) over the expression lines. The block's name does not change the result.
  [[nodiscard]] BlockEvaluation evaluateBlock(const std::vector<std::string>& lines,
                                              const std::optional<std::string>& blockName,
                                              const std::optional<std::string>& function) const;
  // "name = expression" on a trimmed line: the name and the expression, each trimmed; nothing
  // when the line is no assignment ("x == 1", "x <= 1", "2x = 3").
  static std::optional<std::pair<std::string, std::string>> splitAssignment(
      std::string_view trimmedLine);

  // "NaN", "Infinity", "-Infinity"; whole numbers below 1e15 without fraction ("-0" for
  // negative zero); otherwise at most `precision` (0…12) fraction digits with trailing zeros
  // and point removed. Always "." and no grouping.
  static std::string format(double value, int precision);
  static std::string format(double value) { return format(value, 6); }

  // "12.5 km"; a currency symbol goes first with no space: "$12.5", "$-5".
  static std::string formatQuantity(double value, std::string_view unit);
  static std::string formatQuantity(std::string_view formattedNumber, std::string_view unit);
  // LaTeX: "\text{\$}12.5", "5 \text{ km}".
  static std::string formatQuantityLaTeX(double value, std::string_view unit);

 private:
  [[nodiscard]] Result convert(const Result& source, const Unit& target) const;

  MathInputConvention inputConvention_;
  const FormulaClock* formulaClock_;
};

}  // namespace kestrow::math
