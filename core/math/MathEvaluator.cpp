#include "core/math/MathEvaluator.h"

#include "core/math/Unit.h"
#include "platform/base/Number.h"

namespace kestrow::math {

std::string MathEvaluator::format(double value, int precision) {
  return kf::formatMathNumber(value, precision);
}

std::string MathEvaluator::formatQuantity(double value, std::string_view unit) {
  return formatQuantity(std::string_view(format(value)), unit);
}

std::string MathEvaluator::formatQuantity(std::string_view formattedNumber, std::string_view unit) {
  if (currencyFromRawValue(unit)) return std::string(unit).append(formattedNumber);
  return std::string(formattedNumber).append(" ").append(unit);
}

}  // namespace kestrow::math
