/*
 * Implements arithmetic and comparison on values that are a plain number, a number with a unit, a
 * date or a series. Operators rule out the operands they can't handle before they dereference the
 * remaining alternatives, so the order of the tests matters. Where two quantities meet, the right
 * one is first brought into the left one's unit. Date shifts pass through a check for whole days,
 * and failures travel back as MathResult errors.
 */
#include "core/math/Value.h"

#include <cmath>
#include <limits>

#include "core/math/MathEvaluator.h"
#include "core/math/UnitRegistry.h"

namespace kestrow::math {

namespace {

kf::Unexpected<MathError> seriesOperandError() {
  return mathError(std::string(MathEvaluator::columnReferenceOutsideAggregateError));
}

// b's magnitude in a's unit: unchanged when the units are the same, converted when they are
// of one kind, "Incompatible units" otherwise.
MathResult<double> inUnitOf(const Unit& target, const Value::Quantity& b) {
  // Equal units skip the converter. Otherwise 3 ft wanted in yd becomes 3 × 0.3048 / 0.9144, which
  // is 1.
  if (b.unit == target) return b.magnitude;
  if (!Unit::sameKind(target, b.unit)) return mathError("Incompatible units");
  return UnitRegistry::convert(b.magnitude, b.unit, target);
}

// A date moved by a duration quantity, forwards (sign 1) or backwards (sign -1).
MathResult<Value> movedDate(const FormulaDate& date, const Value::Quantity& duration, int sign,
                            const kf::Calendar& calendar) {
  // The day count is checked before the date is touched, and the sign is applied to the whole
  // number: 2 weeks with sign -1 moves the date back 14 days.
  return Value::wholeDays(duration.magnitude, duration.unit)
      .and_then([&](int64_t days) { return date.adding(sign * days, calendar); })
      .map([](const FormulaDate& moved) { return Value::date(moved); });
}

// Serves both plain numbers and dates. With a NaN operand, only notEqual is true.
template <class T>
bool compareOrdered(const T& a, const T& b, ComparisonOperator op) {
  switch (op) {
    case ComparisonOperator::lessThan:
      return a < b;
    case ComparisonOperator::lessOrEqual:
      return a <= b;
    case ComparisonOperator::greaterThan:
      return a > b;
    case ComparisonOperator::greaterOrEqual:
      return a >= b;
    case ComparisonOperator::equal:
      return a == b;
    case ComparisonOperator::notEqual:
      return a != b;
  }
  return false;
}

}  // namespace

std::string_view token(ComparisonOperator op) {
  switch (op) {
    case ComparisonOperator::lessThan:
      return "<";
    case ComparisonOperator::lessOrEqual:
      return "<=";
    case ComparisonOperator::greaterThan:
      return ">";
    case ComparisonOperator::greaterOrEqual:
      return ">=";
    case ComparisonOperator::equal:
      return "=";
    case ComparisonOperator::notEqual:
      return "!=";
  }
  return "=";
}

Value Value::scalar(double value) { return Value(std::in_place_type<Scalar>, value); }

Value Value::quantity(double magnitude, Unit unit) {
  return Value(std::in_place_type<Quantity>, magnitude, std::move(unit));
}

Value Value::date(FormulaDate date) { return Value(std::in_place_type<FormulaDate>, date); }

Value Value::series(std::vector<Value> values) {
  return Value(std::in_place_type<Series>, std::move(values));
}

// Drops the unit and gives NaN for a date or a series, so callers that need a real number must
// refuse those first, as divide and compare do.
double Value::numericValue() const {
  if (const auto* s = ifScalar()) return s->value;
  if (const auto* q = ifQuantity()) return q->magnitude;
  return std::numeric_limits<double>::quiet_NaN();
}

MathResult<Value> Value::negated(const Value& a) {
  if (const auto* s = a.ifScalar()) return scalar(-s->value);
  if (const auto* q = a.ifQuantity()) return quantity(-q->magnitude, q->unit);
  if (a.ifDate() != nullptr) return mathError("Negation is not defined for dates");
  return seriesOperandError();
}

// A series outranks a date, and a date outranks a unit, in choosing the error. Once all three are
// refused both operands are scalars, which the last line relies on.
MathResult<Value> Value::power(const Value& a, const Value& b) {
  if (a.ifSeries() != nullptr || b.ifSeries() != nullptr) return seriesOperandError();
  if (a.ifDate() != nullptr || b.ifDate() != nullptr) {
    return mathError("Power is not defined for dates");
  }
  if (a.ifQuantity() != nullptr || b.ifQuantity() != nullptr) {
    return mathError("Can't raise unit to a power");
  }
  return scalar(std::pow(a.ifScalar()->value, b.ifScalar()->value));
}

MathResult<Value> Value::multiply(const Value& a, const Value& b) {
  if (a.ifSeries() != nullptr || b.ifSeries() != nullptr) return seriesOperandError();
  if (a.ifDate() != nullptr || b.ifDate() != nullptr) {
    return mathError("Multiplication is not defined for dates");
  }
  const auto* qa = a.ifQuantity();
  const auto* qb = b.ifQuantity();
  if (qa != nullptr && qb != nullptr) return mathError("Can't multiply units");
  // With two quantities refused above, the other operand must be a scalar.
  if (qa != nullptr) return quantity(qa->magnitude * b.ifScalar()->value, qa->unit);
  if (qb != nullptr) return quantity(a.ifScalar()->value * qb->magnitude, qb->unit);
  return scalar(a.ifScalar()->value * b.ifScalar()->value);
}

MathResult<Value> Value::divide(const Value& a, const Value& b) {
  if (a.ifSeries() != nullptr || b.ifSeries() != nullptr) return seriesOperandError();
  if (a.ifDate() != nullptr || b.ifDate() != nullptr) {
    return mathError("Division is not defined for dates");
  }
  // Tested before the units are looked at, so 5 divided by 0 km reports the zero and not the unit.
  if (b.numericValue() == 0) return mathError("Division by zero");
  const auto* qa = a.ifQuantity();
  const auto* qb = b.ifQuantity();
  if (qa == nullptr && qb == nullptr) return scalar(a.ifScalar()->value / b.ifScalar()->value);
  if (qa == nullptr) return mathError("Can't divide by a unit");
  if (qb == nullptr) return quantity(qa->magnitude / b.ifScalar()->value, qa->unit);
  // The units cancel: for 3 km / 500 m the divisor becomes 0.5 km and the result is the plain
  // number 6.
  return inUnitOf(qa->unit, *qb).map([&](double divisor) {
    return scalar(qa->magnitude / divisor);
  });
}

// Branches on the type of b, then of a. A plain number takes on the other side's unit, so 5 km + 3
// is 8 km.
MathResult<Value> Value::add(const Value& a, const Value& b, const kf::Calendar& calendar) {
  if (a.ifSeries() != nullptr || b.ifSeries() != nullptr) return seriesOperandError();
  if (const auto* sb = b.ifScalar()) {
    if (const auto* sa = a.ifScalar()) return scalar(sa->value + sb->value);
    if (const auto* qa = a.ifQuantity()) return quantity(qa->magnitude + sb->value, qa->unit);
    return mathError("Date arithmetic requires a duration");
  }
  if (const auto* qb = b.ifQuantity()) {
    if (const auto* sa = a.ifScalar()) return quantity(sa->value + qb->magnitude, qb->unit);
    if (const auto* qa = a.ifQuantity()) {
      // The sum keeps the left unit: 1 km + 500 m is 1.5 km, while 500 m + 1 km is 1500 m.
      return inUnitOf(qa->unit, *qb).map([&](double addend) {
        return quantity(qa->magnitude + addend, qa->unit);
      });
    }
    // Scalar, quantity and series have been handled, so a can only be a date here.
    return movedDate(*a.ifDate(), *qb, 1, calendar);
  }
  const FormulaDate& db = *b.ifDate();
  // A duration may stand on either side of the date in a sum; subtract accepts it only on the
  // right.
  if (const auto* qa = a.ifQuantity()) return movedDate(db, *qa, 1, calendar);
  if (a.ifDate() != nullptr) return mathError("Can't add dates");
  return mathError("Date arithmetic requires a duration");
}

// Mirrors add, but order counts: 10 - 3 km is 7 km, and a date on the right is accepted only when
// the left side is a date too.
MathResult<Value> Value::subtract(const Value& a, const Value& b, const kf::Calendar& calendar) {
  if (a.ifSeries() != nullptr || b.ifSeries() != nullptr) return seriesOperandError();
  if (const auto* sb = b.ifScalar()) {
    if (const auto* sa = a.ifScalar()) return scalar(sa->value - sb->value);
    if (const auto* qa = a.ifQuantity()) return quantity(qa->magnitude - sb->value, qa->unit);
    return mathError("Date arithmetic requires a duration");
  }
  if (const auto* qb = b.ifQuantity()) {
    if (const auto* sa = a.ifScalar()) return quantity(sa->value - qb->magnitude, qb->unit);
    if (const auto* qa = a.ifQuantity()) {
      return inUnitOf(qa->unit, *qb).map([&](double subtrahend) {
        return quantity(qa->magnitude - subtrahend, qa->unit);
      });
    }
    return movedDate(*a.ifDate(), *qb, -1, calendar);
  }
  const FormulaDate& db = *b.ifDate();
  if (const auto* da = a.ifDate()) {
    // The difference carries the "days" unit, so it can be added to a date again.
    return da->daysSince(db, calendar).map([](int64_t days) {
      return quantity(static_cast<double>(days), UnitRegistry::dayUnit());
    });
  }
  return mathError("Date arithmetic requires a duration");
}

MathResult<bool> Value::compare(const Value& a, const Value& b, ComparisonOperator op) {
  // Dates are settled before series, so a date against a series reports the date error.
  if (const auto* da = a.ifDate()) {
    if (const auto* db = b.ifDate()) return compareOrdered(*da, *db, op);
    return mathError("Can't compare dates with numbers");
  }
  if (b.ifDate() != nullptr) return mathError("Can't compare dates with numbers");
  if (a.ifSeries() != nullptr || b.ifSeries() != nullptr) return seriesOperandError();
  const auto* qa = a.ifQuantity();
  const auto* qb = b.ifQuantity();
  if (qa != nullptr && qb != nullptr) {
    // Converting the right side makes 1 km against 900 m a comparison of 1 with 0.9.
    return inUnitOf(qa->unit, *qb).map([&](double right) {
      return compareOrdered(qa->magnitude, right, op);
    });
  }
  // At most one side is a quantity here, and its unit is ignored: 5 km equals 5.
  return compareOrdered(a.numericValue(), b.numericValue(), op);
}

MathResult<int64_t> Value::wholeDays(double magnitude, const Unit& unit) {
  const auto* physical = unit.ifPhysical();
  // A currency has no physical part, so the null test has to come before the kind is read.
  if (physical == nullptr || physical->dimension.kind != DimensionKind::duration) {
    return mathError("Date arithmetic requires a duration");
  }
  // 48 h becomes 48 × 3600 / 86400 = 2 days and passes; 36 h becomes 1.5 and is refused below.
  return UnitRegistry::convert(magnitude, unit, UnitRegistry::dayUnit())
      .and_then([](double days) -> MathResult<int64_t> {
        constexpr double limit = 9223372036854775808.0;  // 2^63
        const double whole = std::round(days);
        // The tolerance absorbs rounding left by the conversion. The strict bounds keep the cast
        // defined, since 2^63 itself does not fit in int64_t, and non-finite input is refused too.
        if (!std::isfinite(days) || !(whole > -limit && whole < limit) ||
            !(std::fabs(days - whole) < 1e-9)) {
          return mathError("Date arithmetic requires a whole number of days");
        }
        return static_cast<int64_t>(whole);
      });
}

}  // namespace kestrow::math
