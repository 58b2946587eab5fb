// Arbitrary note text through the math readers: the expression parser under both input
// conventions, the line evaluator (conversions and assignments), a block split at line
// breaks, and the LaTeX emitter. Blanks around an expression must never change its value or
// its message.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/math/ExpressionParser.h"
#include "core/math/LaTeXEmitter.h"
#include "core/math/MathEvaluator.h"

using namespace kestrow::math;

namespace {

// Same message, or the same kind of value with the same number (NaN equals NaN).
bool sameOutcome(const MathResult<Value>& a, const MathResult<Value>& b) {
  if (!a || !b) return !a && !b && a.error() == b.error();
  if (a->payload().index() != b->payload().index()) return false;
  const double x = a->numericValue();
  const double y = b->numericValue();
  return (std::isnan(x) && std::isnan(y)) || x == y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FormulaClock clock;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const MathContext context;
  for (const MathInputConvention convention : allMathInputConventions) {
    const auto plain = ExpressionParser::evaluateExpression(text, &context, convention, clock);
    const std::string padded = " \t" + std::string(text) + "\t ";
    const auto again = ExpressionParser::evaluateExpression(padded, &context, convention, clock);
    if (!sameOutcome(plain, again)) std::abort();
    (void)ExpressionParser::parseLiteral(text, convention);
    (void)LaTeXEmitter::convert(text, convention);
    const MathEvaluator evaluator(convention, clock);
    (void)evaluator.evaluate(text);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
      const size_t end = std::min(text.find('\n', start), text.size());
      lines.emplace_back(text.substr(start, end - start));
      start = end + 1;
    }
    const auto block = evaluator.evaluateBlock(lines, std::nullopt, std::string("max"));
    if (block.lines.size() != lines.size()) std::abort();
  }
  return 0;
}
