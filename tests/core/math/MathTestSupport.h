/*
 * Gives the math tests short builders for scalars, quantities, dates and columns, and one
 * describe() that turns a value or a result into text for comparison.
 */
#pragma once

#include <string>
#include <vector>

#include "core/math/FormulaDate.h"
#include "core/math/MathError.h"
#include "core/math/MathEvaluator.h"
#include "core/math/UnitRegistry.h"
#include "core/math/Value.h"

namespace kestrow::math::mathtest {

inline Value s(double value) { return Value::scalar(value); }
inline Value q(double magnitude, std::string_view unit) {
  // value() demands a registered unit, so a misspelt one fails while the argument is being built.
  return Value::quantity(magnitude, UnitRegistry::lookup(unit).value());
}
inline Value d(int64_t year, int64_t month, int64_t day) {
  return Value::date(FormulaDate::make(year, month, day).value());
}
inline Value column(std::vector<Value> values) { return Value::series(std::move(values)); }

// A result as one text: "8 km", "$-5", "2024-03-04", "[1, 2]", or the error message.
inline std::string describe(const Value& value) {
  if (const auto* scalar = value.ifScalar()) return MathEvaluator::format(scalar->value);
  if (const auto* quantity = value.ifQuantity()) {
    return MathEvaluator::formatQuantity(quantity->magnitude, quantity->unit.displayName());
  }
  if (const auto* date = value.ifDate()) return date->iso8601();
  std::string text = "[";
  // A column is the only kind left here, so ifSeries() is dereferenced without a check; a new kind
  // of value needs its own branch above.
  for (const Value& element : value.ifSeries()->values) {
    if (text.size() > 1) text += ", ";
    text += describe(element);
  }
  return text + "]";
}

template <class T>
std::string describe(const MathResult<T>& result) {
  if (!result) return result.error().message;
  // if constexpr is needed because describe() has no overload meant for a plain bool.
  if constexpr (std::is_same_v<T, bool>) {
    return *result ? "true" : "false";
  } else {
    return describe(*result);
  }
}

}  // namespace kestrow::math::mathtest
