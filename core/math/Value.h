#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "core/math/FormulaDate.h"
#include "core/math/MathError.h"
#include "core/math/Unit.h"
#include "platform/base/Calendar.h"

namespace kestrow::math {

// The comparison operators of conditional aggregates, the only place comparisons occur.
enum class ComparisonOperator {
  lessThan,
  lessOrEqual,
  greaterThan,
  greaterOrEqual,
  equal,
  notEqual
};

inline constexpr std::array<ComparisonOperator, 6> allComparisonOperators = {
    ComparisonOperator::lessThan,    ComparisonOperator::lessOrEqual,
    ComparisonOperator::greaterThan, ComparisonOperator::greaterOrEqual,
    ComparisonOperator::equal,       ComparisonOperator::notEqual};

// "<", "<=", ">", ">=", "=", "!=".
std::string_view token(ComparisonOperator op);

// What the math language computes with. Deliberately without equality: whether two values
// are "the same" depends on units and calendars, which the operations below decide.
class Value {
 public:
  struct Scalar {
    double value = 0;
  };
  struct Quantity {
    double magnitude = 0;
    Unit unit;
  };
  // The values of a column reference; only aggregates accept one.
  struct Series {
    std::vector<Value> values;
  };

  using Payload = std::variant<Scalar, Quantity, FormulaDate, Series>;

  // Builds the case in place. Moving a freshly built variant in instead trips g++ 12's
  // maybe-uninitialized false positive on the series' vector.
  template <class Case, class... Args>
  explicit Value(std::in_place_type_t<Case> which, Args&&... args)
      : payload_(which, std::forward<Args>(args)...) {}

  static Value scalar(double value);
  static Value quantity(double magnitude, Unit unit);
  static Value date(FormulaDate date);
  static Value series(std::vector<Value> values);

  [[nodiscard]] const Payload& payload() const { return payload_; }
  [[nodiscard]] const Scalar* ifScalar() const { return std::get_if<Scalar>(&payload_); }
  [[nodiscard]] const Quantity* ifQuantity() const { return std::get_if<Quantity>(&payload_); }
  [[nodiscard]] const FormulaDate* ifDate() const { return std::get_if<FormulaDate>(&payload_); }
  [[nodiscard]] const Series* ifSeries() const { return std::get_if<Series>(&payload_); }

  // The scalar's number or the quantity's magnitude; NaN for a date or a series.
  [[nodiscard]] double numericValue() const;

  // Every operation fails with the math error; none returns a partial result. Addition and
  // subtraction take the calendar for date steps (the formula clock's, fetched per operation).
  static MathResult<Value> negated(const Value& a);
  static MathResult<Value> add(const Value& a, const Value& b, const kf::Calendar& calendar);
  static MathResult<Value> subtract(const Value& a, const Value& b, const kf::Calendar& calendar);
  static MathResult<Value> multiply(const Value& a, const Value& b);
  static MathResult<Value> divide(const Value& a, const Value& b);
  static MathResult<Value> power(const Value& a, const Value& b);
  static MathResult<bool> compare(const Value& a, const Value& b, ComparisonOperator op);

  // A duration as a whole number of days (48 h is 2, 1 week is 7, 36 h is refused). Fails
  // with "Date arithmetic requires a duration" for any other unit and with "Date arithmetic
  // requires a whole number of days" when the count is not whole or not representable.
  static MathResult<int64_t> wholeDays(double magnitude, const Unit& unit);

 private:
  Payload payload_;
};

}  // namespace kestrow::math
