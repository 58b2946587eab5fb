/*
 * Evaluates an expression through MathEvaluator and visits the result variant, with one branch of
 * text for each kind of result.
 */
#include "core/math/KestrowRenderer.h"

#include <type_traits>
#include <variant>

namespace kestrow::math {

std::string KestrowRenderer::inlineMathText(std::string_view expression,
                                            const MathEvaluator& eval) {
  using Result = MathEvaluator::Result;
  // An empty context rather than none: the named constants still read ("2 * pi").
  const MathContext empty;
  const Result result = eval.evaluate(expression, &empty);
  return std::visit(
      [&](const auto& kind) -> std::string {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Result::Number>) {
          return MathEvaluator::format(kind.value, 6);
        } else if constexpr (std::is_same_v<Kind, Result::Quantity>) {
          return MathEvaluator::formatQuantity(kind.value, kind.unit);
        } else if constexpr (std::is_same_v<Kind, Result::Converted>) {
          // A conversion carries both sides; only the target amount and unit reach the text.
          return MathEvaluator::formatQuantity(kind.toValue, kind.toUnit);
        } else if constexpr (std::is_same_v<Kind, Result::Date>) {
          return kind.value.iso8601();
        } else {
          // The remaining kind is the error: its message is dropped and the expression comes back
          // untrimmed, exactly as passed in.
          return std::string(expression);
        }
      },
      result.kind);
}

}  // namespace kestrow::math
