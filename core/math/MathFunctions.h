#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/math/FormulaClock.h"
#include "core/math/FormulaDate.h"
#include "core/math/MathError.h"
#include "core/math/Unit.h"
#include "core/math/Value.h"
#include "platform/base/Text.h"

namespace kestrow::math {

// What a function does with units. Descriptive: the implementations realise it.
enum class UnitPolicy { scalarOnly, preserveUnit, stripUnit, calendarDate };

enum class ConditionalAggregateKind { sumif, avgif, minif, maxif, countif };

inline constexpr std::array<ConditionalAggregateKind, 5> allConditionalAggregateKinds = {
    ConditionalAggregateKind::sumif, ConditionalAggregateKind::avgif,
    ConditionalAggregateKind::minif, ConditionalAggregateKind::maxif,
    ConditionalAggregateKind::countif};

// The case name: "sumif", …, "countif".
std::string_view rawValue(ConditionalAggregateKind kind);
std::optional<ConditionalAggregateKind> conditionalAggregateKindFromRawValue(std::string_view raw);

// How a call's arguments are gathered before the function runs.
struct FunctionArgumentShape {
  enum class Case {
    // Evaluated by the conditional aggregate path, never by MathFunctions::apply.
    conditionalAggregate,
    // Arguments as they are; a series is an error.
    ordinary,
    // Each series argument is replaced by its elements.
    flattenedSeries,
    // Arguments passed unexpanded (a series, then a scalar).
    seriesThenScalar,
  };

  Case shape = Case::ordinary;
  // Meaningful only for `conditionalAggregate`.
  ConditionalAggregateKind conditionalKind = ConditionalAggregateKind::sumif;

  static FunctionArgumentShape conditionalAggregate(ConditionalAggregateKind kind) {
    return {.shape = Case::conditionalAggregate, .conditionalKind = kind};
  }
  static FunctionArgumentShape ordinary() { return {.shape = Case::ordinary}; }
  static FunctionArgumentShape flattenedSeries() { return {.shape = Case::flattenedSeries}; }
  static FunctionArgumentShape seriesThenScalar() { return {.shape = Case::seriesThenScalar}; }

  // Equal cases, and for conditional aggregates equal kinds.
  bool operator==(const FunctionArgumentShape& other) const {
    return shape == other.shape &&
           (shape != Case::conditionalAggregate || conditionalKind == other.conditionalKind);
  }
};

// What computes a function's result.
struct MathFunctionImplementation {
  // A pure function of the prepared argument list; safe to call from any thread.
  using Eager = std::function<MathResult<Value>(const std::vector<Value>&)>;
  // Today's date from the formula clock.
  struct Today {};

  std::variant<Eager, Today> kind;
};

struct MathFunction;

// Stateless operations over the fixed table of 32 functions, built once on first use
// (thread-safe) and only read afterwards.
class MathFunctions {
 public:
  enum class WinnerRule { minimum, maximum, extremes, middle };

  // How a block aggregate's operand lines and result are presented.
  struct AggregateDisplay {
    struct Operands {
      enum class Case {
        // Each contributing line after the first carries `glyph`.
        infix,
        // The winning lines are emphasised, the others inert.
        selective,
        // Every contributing line is inert: only their number matters.
        tally,
        // Contributing lines are shown unmarked.
        plain,
      };
      Case shape = Case::plain;
      // For `infix`: "+" or "×".
      std::string glyph;
      // For `selective`.
      WinnerRule rule = WinnerRule::minimum;

      bool operator==(const Operands& other) const {
        return shape == other.shape && (shape != Case::infix || glyph == other.glyph) &&
               (shape != Case::selective || rule == other.rule);
      }
    };
    enum class Annotation { valueCount, dividedByCount };

    Operands operands;
    Annotation annotation = Annotation::valueCount;

    static AggregateDisplay plain() { return {}; }
    static AggregateDisplay tally() { return {.operands = {.shape = Operands::Case::tally}}; }
    static AggregateDisplay mean() {
      return {.operands = {.shape = Operands::Case::infix, .glyph = "+"},
              .annotation = Annotation::dividedByCount};
    }
    static AggregateDisplay infix(std::string glyph) {
      return {.operands = {.shape = Operands::Case::infix, .glyph = std::move(glyph)}};
    }
    static AggregateDisplay selective(WinnerRule rule) {
      return {.operands = {.shape = Operands::Case::selective, .rule = rule}};
    }

    bool operator==(const AggregateDisplay&) const = default;
  };

  struct FunctionSummary {
    std::string canonical;
    std::vector<std::string> aliases;

    bool operator==(const FunctionSummary&) const = default;
  };

  // The 32 records in table order.
  static const std::vector<MathFunction>& all();
  // Every canonical name and alias → its record (35 keys).
  static const std::unordered_map<std::string, const MathFunction*>& byName();
  static const std::unordered_set<std::string>& allNames();
  static const std::vector<FunctionSummary>& summaries();
  // All but the conditional aggregates (27).
  static const std::vector<FunctionSummary>& nonConditionalSummaries();
  // The same without `today` (26).
  static const std::vector<FunctionSummary>& eagerNonConditionalSummaries();

  // The record of a name or alias, lower-cased in en_US_POSIX; no trimming.
  static const MathFunction* lookup(std::string_view name);
  static const MathFunction* lookup(kf::TextView name);

  // "round() requires 1 to 2 arguments (got 3)", "avg() requires at least 1 argument (got 0)".
  static std::string arityMessage(std::string_view canonicalName, int64_t minimum,
                                  std::optional<int64_t> maximum, int64_t count);

  // Applies a function to evaluated arguments: spreads series, checks the arity, answers
  // count, min and max over dates, and runs the implementation on the rest.
  static MathResult<Value> apply(const MathFunction& function, const std::vector<Value>& arguments,
                                 const FormulaClock& clock);

  // The positions (ascending) of the lines a selective aggregate emphasises; empty for other
  // functions and whenever the values give no clear winner. Never fails.
  static std::vector<size_t> winningIndices(const MathFunction& function,
                                            const std::vector<Value>& values);

  // The values as numbers in one unit: the first quantity's unit is the target, bare numbers
  // count as being in it, other quantities are converted.
  struct NumericValues {
    std::vector<double> numbers;
    std::optional<Unit> unit;
  };
  static MathResult<NumericValues> numericValues(const std::vector<Value>& values,
                                                 std::string_view functionName);
  static MathResult<double> scalarArgument(const Value& value, std::string_view functionName);
  static MathResult<int64_t> wholeNumberArgument(const Value& value, std::string_view functionName);
  static MathResult<double> positiveArgument(const Value& value, std::string_view functionName);
  // True when a date occurs in the list or, at any depth, in a series in it.
  static bool containsDate(const std::vector<Value>& values);

  // The first of the earliest (latest) dates; nothing for an empty list.
  static std::optional<FormulaDate> earliestDate(const std::vector<FormulaDate>& dates);
  static std::optional<FormulaDate> latestDate(const std::vector<FormulaDate>& dates);
};

// One function of the table.
struct MathFunction {
  // Lower-case; the name every message of the call path uses, aliases included.
  std::string canonicalName;
  std::vector<std::string> aliases;
  int64_t minArity = 0;
  // Absent: unbounded.
  std::optional<int64_t> maxArity;
  UnitPolicy unitPolicy = UnitPolicy::scalarOnly;
  FunctionArgumentShape argumentShape;
  MathFunctions::AggregateDisplay display;
  MathFunctionImplementation implementation;

  // Runs the implementation on a list already prepared by MathFunctions::apply.
  [[nodiscard]] MathResult<Value> invoke(const std::vector<Value>& arguments,
                                         const FormulaClock& clock) const;
};

}  // namespace kestrow::math
