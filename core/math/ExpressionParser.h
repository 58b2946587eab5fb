#pragma once

#include <string_view>

#include "core/math/FormulaClock.h"
#include "core/math/MathContext.h"
#include "core/math/MathError.h"
#include "core/math/MathInputConvention.h"
#include "core/math/Value.h"

namespace kestrow::math {

// Reads one math expression and computes its value in the same pass: recursive descent over
// the text, no tokens and no tree, the first problem ends the pass with its message. Names are
// resolved through the context as they are read. Nothing is kept between calls.
class ExpressionParser {
 public:
  using Error = MathError;

  // More nested "(", prefix "-" or "^" than this fails with "Expression too deeply nested",
  // so a hostile line cannot exhaust the stack.
  static constexpr int maximumNesting = 200;

  // One expression at a `value` position, comparisons refused; "Unexpected: " + the rest when
  // text is left over.
  static MathResult<Value> evaluateExpression(std::string_view text, const MathContext* context,
                                              MathInputConvention convention,
                                              const FormulaClock& clock);
  // A condition: expression, comparison operator, expression.
  static MathResult<bool> evaluateCondition(std::string_view text, const MathContext& context,
                                            MathInputConvention convention,
                                            const FormulaClock& clock);
  // A cell's text as a plain literal: an optional sign, then a number with an optional unit,
  // or a currency symbol and a number ("-$ 12.50", "+3 kg", "7").
  static MathResult<Value> parseLiteral(std::string_view text, MathInputConvention convention);
};

}  // namespace kestrow::math
