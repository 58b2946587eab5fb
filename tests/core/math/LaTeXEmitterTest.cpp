/*
 * Checks the LaTeX that expressions and quantities turn into, and which inputs must yield none. A
 * table pairs an input and its decimal convention with the exact output, or with nullopt for
 * units, comparisons, keyed references and incomplete text. Two further tests cover very deep
 * nesting and the quantity formatter that MathEvaluator offers.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/LaTeXEmitter.h"
#include "core/math/MathEvaluator.h"

namespace kestrow::math {
namespace {

TEST(LaTeXEmitter, convertsExpressions) {
  struct Case {
    std::string input;
    MathInputConvention convention;
    std::optional<std::string> expected;
  };
  const auto canonical = MathInputConvention::canonical;
  const auto comma = MathInputConvention::commaDecimal;
  // Strings are compared whole, so spaces and braces count. Case matters for functions but not for
  // constants: PI becomes the pi symbol, while SQRT(2) is written as a named operator. Under
  // commaDecimal, 1,5 is one number and the comma in max(1, 2) is refused.
  const std::vector<Case> cases = {
      {"2*(3+4)", canonical, "2 \\times \\left(3 + 4\\right)"},
      {"10 ÷ 4", canonical, "10 \\div 4"},
      {"a/b", canonical, "a \\div b"},
      {"2 × 3 - 1", canonical, "2 \\times 3 - 1"},
      {"2^3^2", canonical, "2^{3^{2}}"},
      {"-2^2", canonical, "-2^{2}"},
      {"-(1+2)", canonical, "-\\left(1 + 2\\right)"},
      {"pi * r^2", canonical, "\\pi \\times r^{2}"},
      {"PI", canonical, "\\pi"},
      {"total", canonical, "total"},
      {"sqrt(2)", canonical, "\\sqrt{2}"},
      {"cbrt(27)", canonical, "\\sqrt[3]{27}"},
      {"SQRT(2)", canonical, "\\operatorname{SQRT}\\left(2\\right)"},
      {"sqrt(1, 2)", canonical, "\\operatorname{sqrt}\\left(1, 2\\right)"},
      {"max()", canonical, "\\operatorname{max}\\left(\\right)"},
      {"max(1;2 , 3)", canonical, "\\operatorname{max}\\left(1, 2, 3\\right)"},
      {"$ 12.50", canonical, "\\text{\\$}12.50"},
      {"\u20AC3 + \u00A31", canonical, "\\text{\u20AC}3 + \\text{\u00A3}1"},
      {"1.2.3", canonical, "1.2.3"},
      {"  1\n+ 2 ", canonical, "1 + 2"},
      {"max(1,5; 2)", comma, "\\operatorname{max}\\left(1,5; 2\\right)"},
      {"1,5 + 2", comma, "1,5 + 2"},
      {"max(1, 2)", comma, std::nullopt},
      {"1.5", comma, std::nullopt},
      {"5 km", canonical, std::nullopt},
      {"5 km to m", canonical, std::nullopt},
      {"Price[Apple]", canonical, std::nullopt},
      {"\"Unit Price\"", canonical, std::nullopt},
      {"3 > 2", canonical, std::nullopt},
      {"2 +", canonical, std::nullopt},
      {"(1", canonical, std::nullopt},
      {"$", canonical, std::nullopt},
      {"$x", canonical, std::nullopt},
      {"max(1", canonical, std::nullopt},
      {"max(1 2)", canonical, std::nullopt},
      {"", canonical, std::nullopt},
      {"+5", canonical, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(LaTeXEmitter::convert(c.input, c.convention), c.expected);
  }
}

TEST(LaTeXEmitter, givesUpOnNestingThatWouldExhaustTheStack) {
  // Depth is reached by three routes: open parentheses, prefix minus signs and chained powers. The
  // first text is also unbalanced; the other two are well formed, so only their depth can make
  // them fail.
  const std::vector<std::string> deep = {
      std::string(100000, '('),
      std::string(100000, '-') + "1",
      [] {
        std::string text = "1";
        for (int i = 0; i < 100000; ++i) text += "^1";
        return text;
      }(),
  };
  for (const std::string& text : deep) {
    EXPECT_EQ(LaTeXEmitter::convert(text, MathInputConvention::canonical), std::nullopt);
  }
  // Any depth limit has to stay above 150 balanced levels.
  const std::string fine = std::string(150, '(') + "2" + std::string(150, ')');
  EXPECT_TRUE(LaTeXEmitter::convert(fine, MathInputConvention::canonical).has_value());
}

TEST(LaTeXEmitter, writesQuantities) {
  // Currency signs stand before the number without a space. Other units follow it, with the space
  // inside the text command.
  EXPECT_EQ(MathEvaluator::formatQuantityLaTeX(3, "\u20AC"), "\\text{\u20AC}3");
  EXPECT_EQ(MathEvaluator::formatQuantityLaTeX(12.5, "$"), "\\text{\\$}12.5");
  EXPECT_EQ(MathEvaluator::formatQuantityLaTeX(2.5, "kg"), "2.5 \\text{ kg}");
  EXPECT_EQ(MathEvaluator::formatQuantityLaTeX(1.0 / 3, "km"), "0.333333 \\text{ km}");
}

}  // namespace
}  // namespace kestrow::math
