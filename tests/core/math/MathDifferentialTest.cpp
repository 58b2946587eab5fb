// Random expression trees, written out as text and read back: the parser's value must equal
// the tree evaluated directly with the value operations and the function table, under both
// input conventions, and the LaTeX emitter must convert exactly the trees without units.
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/ExpressionParser.h"
#include "core/math/LaTeXEmitter.h"
#include "core/math/MathFunctions.h"
#include "platform/base/Number.h"
#include "tests/core/math/MathTestSupport.h"

namespace kestrow::math {
namespace math_differential_test {

using namespace kestrow::math::mathtest;

// One clock serves both the direct evaluation and the parser, so the two sides share the same
// calendar.
const FormulaClock& clock() {
  static const FormulaClock shared;
  return shared;
}

// The kind decides which fields count: whole, fraction and unit for a number, op for binary,
// function for a call. Binary has two children, negate and group one, a call one to three; write
// and reference rely on these counts.
struct Node {
  enum class Kind { number, binary, negate, group, call };
  Kind kind = Kind::number;
  // number: the digits before and after the decimal separator (fraction may be empty).
  std::string whole;
  std::string fraction;
  std::string unit;
  char op = '+';
  std::string function;
  std::vector<std::unique_ptr<Node>> children;
};

// Higher binds tighter. Negation ranks 4, above a power, so a negated base is written as -2^2 and
// must be read as (-2)^2, while a negated power is written as -(2^2).
int precedence(const Node& node) {
  if (node.kind != Node::Kind::binary) return 4;
  if (node.op == '+' || node.op == '-') return 1;
  if (node.op == '^') return 3;
  return 2;
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  // The depth counts the levels that may still follow, so tree(4) has at most five levels. Adding
  // or reordering a pick changes the trees that come after it.
  std::unique_ptr<Node> tree(int depth) {
    auto node = std::make_unique<Node>();
    // Of ten equal draws, three give a number, four a binary node, and one each a negation, a
    // group and a call. Depth 0 forces a number, which ends the recursion.
    const int choice = depth <= 0 ? 0 : pick(0, 9);
    if (choice <= 2) {
      node->whole = std::to_string(pick(0, 99));
      // These are digits after the separator, so a drawn 5 means .5 and not .05.
      if (pick(0, 1)) node->fraction = std::to_string(pick(0, 99));
      if (pick(0, 7) == 0) node->unit = units[static_cast<size_t>(pick(0, 4))];
    } else if (choice <= 6) {
      node->kind = Node::Kind::binary;
      node->op = "+-*/^"[pick(0, 4)];
      node->children.push_back(tree(depth - 1));
      // The base may be any tree, but the exponent is a single number, perhaps with a unit.
      node->children.push_back(tree(node->op == '^' ? 0 : depth - 1));
    } else if (choice == 7) {
      node->kind = Node::Kind::negate;
      node->children.push_back(tree(depth - 1));
    } else if (choice == 8) {
      node->kind = Node::Kind::group;
      node->children.push_back(tree(depth - 1));
    } else {
      node->kind = Node::Kind::call;
      node->function = functions[static_cast<size_t>(pick(0, 3))];
      // Argument counts fit the functions, so the generated failures come from values and units,
      // not from arity.
      const int count = node->function == "max" || node->function == "sum" ? pick(1, 3) : 1;
      for (int i = 0; i < count; ++i) node->children.push_back(tree(depth - 1));
    }
    return node;
  }

 private:
  // Both bounds are inclusive. The engine's sequence is fixed by the standard but the
  // distribution's algorithm is not, so one seed can give other trees with another standard
  // library.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  static constexpr const char* units[] = {"km", "m", "kg", "g", "h"};
  static constexpr const char* functions[] = {"abs", "sqrt", "max", "sum"};
  std::mt19937 random_;
};

bool hasUnits(const Node& node) {
  if (!node.unit.empty()) return true;
  for (const auto& child : node.children) {
    if (hasUnits(*child)) return true;
  }
  return false;
}

// Declared ahead because operand and write call each other.
std::string write(const Node& node, MathInputConvention convention);

// Wrapped in parentheses when the reader would otherwise bind it differently.
std::string operand(const Node& child, int minimum, MathInputConvention convention) {
  const std::string text = write(child, convention);
  // For a product of 2 and the sum 3 + 4, the sum's level 1 is below the required 2, so it is
  // written as (3 + 4).
  return precedence(child) < minimum ? "(" + text + ")" : text;
}

// The two conventions differ only in the decimal separator and the argument separator.
std::string write(const Node& node, MathInputConvention convention) {
  const bool comma = convention == MathInputConvention::commaDecimal;
  switch (node.kind) {
    case Node::Kind::number: {
      std::string text = node.whole;
      if (!node.fraction.empty()) text += (comma ? "," : ".") + node.fraction;
      if (!node.unit.empty()) text += " " + node.unit;
      return text;
    }
    case Node::Kind::binary: {
      const Node& left = *node.children[0];
      const Node& right = *node.children[1];
      if (node.op == '^') {
        // The base is a primary; the exponent may itself be a power (right-associative).
        return operand(left, 4, convention) + "^" + operand(right, 3, convention);
      }
      const int level = precedence(node);
      // Multiplication uses the × sign, so the readers are tested on that glyph; the other
      // operators keep their ASCII character.
      const std::string glyph = node.op == '*' ? " × " : std::string(" ") + node.op + " ";
      // The right side must bind one level tighter to keep left associativity: 9 - (3 - 1) needs
      // its parentheses, while (9 - 3) - 1 can be written as 9 - 3 - 1.
      return operand(left, level, convention) + glyph + operand(right, level + 1, convention);
    }
    case Node::Kind::negate:
      return "-" + operand(*node.children[0], 4, convention);
    case Node::Kind::group:
      return "(" + write(*node.children[0], convention) + ")";
    case Node::Kind::call: {
      std::string text = node.function + "(";
      for (size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0) text += comma ? "; " : ", ";
        text += write(*node.children[i], convention);
      }
      return text + ")";
    }
  }
  return {};
}

// The tree evaluated directly, children first, left to right: the order in which the parser
// meets the same failures.
MathResult<Value> reference(const Node& node) {
  switch (node.kind) {
    case Node::Kind::number: {
      // A missing fraction is filled with 0, so 7 is read as 7.0. The point must be the decimal
      // separator of the current C locale, which stod follows.
      const double number =
          std::stod(node.whole + "." + (node.fraction.empty() ? "0" : node.fraction));
      if (node.unit.empty()) return s(number);
      return q(number, node.unit);
    }
    case Node::Kind::binary: {
      auto left = reference(*node.children[0]);
      if (!left) return left;
      auto right = reference(*node.children[1]);
      if (!right) return right;
      switch (node.op) {
        case '+':
          return Value::add(*left, *right, clock().calendar());
        case '-':
          return Value::subtract(*left, *right, clock().calendar());
        case '*':
          return Value::multiply(*left, *right);
        case '/':
          return Value::divide(*left, *right);
        // The generator draws five operators, so only ^ arrives here.
        default:
          return Value::power(*left, *right);
      }
    }
    case Node::Kind::negate: {
      auto inner = reference(*node.children[0]);
      if (!inner) return inner;
      return Value::negated(*inner);
    }
    case Node::Kind::group:
      // A group has no effect on the value; it exists so that write emits parentheses that may be
      // redundant.
      return reference(*node.children[0]);
    case Node::Kind::call: {
      std::vector<Value> arguments;
      for (const auto& child : node.children) {
        auto value = reference(*child);
        if (!value) return value;
        arguments.push_back(std::move(*value));
      }
      // The dereference needs every name in Generator::functions to be in the function table.
      return MathFunctions::apply(*MathFunctions::lookup(node.function), arguments, clock());
    }
  }
  return mathError("unreachable");
}

// Same message, or the same value exactly (NaN equals NaN) in the same unit.
std::string exact(const MathResult<Value>& result) {
  if (!result) return "error: " + result.error().message;
  const double number = result->numericValue();
  // The hexadecimal form shows every bit of the double, so a difference in the last place fails,
  // and 0 differs from -0.
  std::string text = std::isnan(number) ? "nan" : kf::formatC("%a", number);
  if (const auto* quantity = result->ifQuantity()) text += " " + quantity->unit.displayName();
  return text;
}

TEST(MathDifferential, parserAgreesWithTheValueOperationsOnRandomTrees) {
  // The fixed seed brings a failing round back on the next run.
  Generator generator(20241217);
  int withUnits = 0;
  int failures = 0;
  for (int round = 0; round < 1500; ++round) {
    const auto tree = generator.tree(4);
    const std::string canonicalText = write(*tree, MathInputConvention::canonical);
    const std::string commaText = write(*tree, MathInputConvention::commaDecimal);
    SCOPED_TRACE(canonicalText);
    // One reference result serves both texts, since the tree holds no separators.
    const std::string expected = exact(reference(*tree));
    // Values never start this way: their text begins with a digit, a sign, nan or inf.
    if (expected.starts_with("error")) ++failures;
    // The trees contain no variables or columns, so no context is needed.
    EXPECT_EQ(exact(ExpressionParser::evaluateExpression(canonicalText, nullptr,
                                                         MathInputConvention::canonical, clock())),
              expected);
    EXPECT_EQ(exact(ExpressionParser::evaluateExpression(
                  commaText, nullptr, MathInputConvention::commaDecimal, clock())),
              expected);
    const bool units = hasUnits(*tree);
    withUnits += units ? 1 : 0;
    // Conversion depends on form and not on value: a unit-free tree that divides by zero has no
    // value but must still convert.
    EXPECT_EQ(LaTeXEmitter::convert(canonicalText, MathInputConvention::canonical).has_value(),
              !units);
    EXPECT_EQ(LaTeXEmitter::convert(commaText, MathInputConvention::commaDecimal).has_value(),
              !units);
  }
  // The generator must reach both sides of every check above.
  EXPECT_GT(withUnits, 100);
  // Both minimums depend on the generator's odds and on the depth of 4, so a change to either can
  // move the counts.
  EXPECT_GT(failures, 50);
}

}  // namespace math_differential_test
}  // namespace kestrow::math
