#include "core/themes/ColorExpression.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/themes/ColorExpressionParser.h"
#include "platform/base/Rgba.h"

namespace kestrow::themes {

namespace {

using Error = ColorExpressionError;
using Function = ColorExprNode::Function;
using Argument = ColorExprNode::Argument;

kf::Unexpected<Error> fail(Error::Case error) { return kf::unexpected(Error{std::move(error)}); }

struct FunctionName {
  Function function;
  kf::TextView raw;
  int64_t arity;
};

constexpr std::array<FunctionName, 6> functionNames{{
    {Function::alpha, u"alpha", 2},
    {Function::lighten, u"lighten", 2},
    {Function::darken, u"darken", 2},
    {Function::mix, u"mix", 3},
    {Function::desaturate, u"desaturate", 2},
    {Function::rotate, u"rotate", 2},
}};

const FunctionName& describe(Function function) {
  return functionNames[static_cast<std::size_t>(function)];
}

// Collects the names of one kind of reference node; calls are entered through their colour
// arguments, token references are not expanded.
template <class Ref, class Name>
void collect(const ColorExprNode& node, Name name, std::set<kf::Text>& into) {
  if (const auto* ref = std::get_if<Ref>(&node.value)) {
    into.insert(name(*ref));
  } else if (const auto* call = std::get_if<ColorExprNode::Call>(&node.value)) {
    for (const Argument& argument : call->arguments) {
      if (const auto* color = std::get_if<ColorExprNode>(&argument.value)) {
        collect<Ref>(*color, name, into);
      }
    }
  }
}

// A number argument as a fraction: "50%" and "0.5" are both one half.
double fractionOf(const Argument::Number& number) {
  return number.isPercent ? number.value / 100.0 : number.value;
}

ColorResult applyAlpha(const OKLCH& color, const Argument::Number& number) {
  const double alpha = fractionOf(number);
  if (!(alpha >= 0.0 && alpha <= 1.0)) return fail(Error::AlphaOutOfRange{.alpha = alpha});
  return color.withAlpha(alpha);
}

}  // namespace

kf::TextView rawValue(Function function) { return describe(function).raw; }

std::optional<Function> colorFunctionFromRawValue(kf::TextView raw) {
  for (const FunctionName& entry : functionNames) {
    if (entry.raw == raw) return entry.function;
  }
  return std::nullopt;
}

std::set<kf::Text> ColorExprNode::systemDependencies() const {
  std::set<kf::Text> names;
  collect<SystemRef>(
      *this, [](const SystemRef& ref) { return ref.name; }, names);
  return names;
}

std::set<kf::Text> ColorExprNode::tokenReferences() const {
  std::set<kf::Text> names;
  collect<TokenRef>(
      *this, [](const TokenRef& ref) { return ref.name; }, names);
  return names;
}

std::optional<kf::Text> ColorExprNode::directSystemReference() const {
  if (const auto* ref = std::get_if<SystemRef>(&value)) return ref->name;
  return std::nullopt;
}

kf::Expected<ColorExpression, ColorExpressionError> ColorExpression::parse(kf::TextView text) {
  return ColorExpressionParser(text).parseExpression();
}

// One evaluation: walks the tree, expanding tokens through `memo`. Every result carries the
// number of token expansions it needed at its deepest point, which is what the memo records.
// The limits allow 64 expansions of 64 nested primaries each, so the recursive path keeps
// its frames small: results go to out-parameters and the first error to `error_`.
class TokenEvaluation {
 public:
  struct Evaluated {
    OKLCH color;
    int64_t levels = 0;
  };

  TokenEvaluation(const ColorEnvironment& environment, std::set<kf::Text> expanding,
                  TokenMemo& memo)
      : environment_(environment), expanding_(std::move(expanding)), memo_(memo) {}

  ColorResult result(bool succeeded, const Evaluated& out) {
    if (!succeeded) return kf::unexpected(std::move(*error_));
    return out.color;
  }

  bool node(const ColorExprNode& node, Evaluated& out) {
    if (const auto* call = std::get_if<ColorExprNode::Call>(&node.value)) {
      return apply(call->function, call->arguments, out);
    }
    if (const auto* token = std::get_if<ColorExprNode::TokenRef>(&node.value)) {
      return expand(token->name, out);
    }
    return leaf(node, out);
  }

  bool apply(Function function, const std::vector<Argument>& arguments, Evaluated& out) {
    if (!checkArity(function, arguments.size())) return false;
    if (!color(arguments[0], out)) return false;
    if (function == Function::mix) {
      Evaluated second;
      if (!color(arguments[1], second)) return false;
      const Argument::Number* t = number(arguments[2]);
      if (!t) return false;
      out.color = OKLCH::mix(out.color, second.color, fractionOf(*t));
      out.levels = std::max(out.levels, second.levels);
      return true;
    }
    const Argument::Number* amount = number(arguments[1]);
    if (!amount) return false;
    return adjust(function, *amount, out.color);
  }

 private:
  [[gnu::noinline]] bool failWith(Error::Case error) {
    error_ = Error{std::move(error)};
    return false;
  }

  [[gnu::noinline]] bool leaf(const ColorExprNode& node, Evaluated& out) {
    out.levels = 0;
    if (const auto* hex = std::get_if<ColorExprNode::Hex>(&node.value)) {
      // Full-width digits got past the parser; they are not read as hex here.
      const auto rgb = RGB::fromHex(hex->text);
      if (!rgb) return failWith(Error::InvalidHex{.text = hex->text});
      out.color = OKLCH::fromRGB(*rgb, environment_.colorSpace);
      return true;
    }
    if (const auto* literal = std::get_if<ColorExprNode::OKLCHLiteral>(&node.value)) {
      out.color = OKLCH{.L = literal->L, .C = literal->C, .H = literal->H, .alpha = literal->alpha};
      return true;
    }
    if (const auto* slot = std::get_if<ColorExprNode::SlotRef>(&node.value)) {
      const auto found = environment_.slots.find(slot->id);
      if (found == environment_.slots.end()) return failWith(Error::UnknownSlot{.id = slot->id});
      out.color = found->second;
      return true;
    }
    const auto& system = std::get<ColorExprNode::SystemRef>(node.value);
    std::optional<OKLCH> color;
    if (environment_.systemColor) color = environment_.systemColor(system.name);
    if (!color) return failWith(Error::UnknownSystemColor{.name = system.name});
    out.color = *color;
    return true;
  }

  [[gnu::noinline]] bool checkArity(Function function, std::size_t count) {
    const FunctionName& entry = describe(function);
    const auto got = static_cast<int64_t>(count);
    if (got == entry.arity) return true;
    return failWith(
        Error::WrongArity{.function = kf::Text(entry.raw), .expected = entry.arity, .got = got});
  }

  [[gnu::noinline]] bool adjust(Function function, const Argument::Number& amount, OKLCH& c) {
    switch (function) {
      case Function::alpha: {
        const auto adjusted = applyAlpha(c, amount);
        if (!adjusted) {
          error_ = adjusted.error();
          return false;
        }
        c = *adjusted;
        break;
      }
      case Function::lighten:
        c = c.lightened(amount.value);
        break;
      case Function::darken:
        c = c.darkened(amount.value);
        break;
      case Function::desaturate:
        c = c.desaturated(amount.value);
        break;
      case Function::rotate:
        c = c.rotated(amount.value);
        break;
      case Function::mix:
        break;
    }
    return true;
  }

  // Checks a token reference. Returns true when it is settled here, `succeeded` saying
  // whether `out` came from the memo or the reference failed; false when the token must be
  // expanded, with `expression` set.
  [[gnu::noinline]] bool lookUp(const kf::Text& name, Evaluated& out, bool& succeeded,
                                const ColorExpression*& expression) {
    succeeded = false;
    if (expanding_.contains(name)) return !failWith(Error::CyclicTokenReference{.name = name});
    const auto found = environment_.tokens.find(name);
    if (found == environment_.tokens.end()) return !failWith(Error::UnknownToken{.name = name});
    const auto depth = static_cast<int64_t>(expanding_.size());
    const auto known = memo_.entries_.find(name);
    const int64_t needed = known != memo_.entries_.end() ? known->second.levels : 1;
    if (depth + needed > ColorExpression::maxTokenDepth) {
      return !failWith(Error::TooDeeplyNested{.maxDepth = ColorExpression::maxTokenDepth});
    }
    if (known != memo_.entries_.end()) {
      out = Evaluated{known->second.color, known->second.levels};
      succeeded = true;
      return true;
    }
    expression = &found->second;
    return false;
  }

  [[gnu::noinline]] void enter(const kf::Text& name) { expanding_.insert(name); }
  [[gnu::noinline]] void leave(const kf::Text& name, bool succeeded, Evaluated& out) {
    expanding_.erase(name);
    if (!succeeded) return;
    out.levels += 1;
    memo_.entries_.insert_or_assign(name, TokenMemo::Entry{out.color, out.levels});
  }

  bool expand(const kf::Text& name, Evaluated& out) {
    bool succeeded = false;
    const ColorExpression* expression = nullptr;
    if (lookUp(name, out, succeeded, expression)) return succeeded;
    // A token under expansion is never remembered, so a cycle through it is still found.
    enter(name);
    succeeded = node(expression->root, out);
    leave(name, succeeded, out);
    return succeeded;
  }

  bool color(const Argument& argument, Evaluated& out) {
    const auto* colorNode = std::get_if<ColorExprNode>(&argument.value);
    if (!colorNode) {
      return failWith(Error::TypeMismatch{.message = u"expected color argument, got number"});
    }
    return node(*colorNode, out);
  }

  const Argument::Number* number(const Argument& argument) {
    const auto* value = std::get_if<Argument::Number>(&argument.value);
    if (!value) failWith(Error::TypeMismatch{.message = u"expected number argument, got color"});
    return value;
  }

  const ColorEnvironment& environment_;
  std::set<kf::Text> expanding_;
  TokenMemo& memo_;
  std::optional<Error> error_;
};

ColorResult ColorExpression::evaluate(const ColorEnvironment& environment,
                                      const std::set<kf::Text>& expanding,
                                      const ColorExprNode& node) {
  TokenMemo memo;
  TokenEvaluation evaluation(environment, expanding, memo);
  TokenEvaluation::Evaluated out;
  const bool succeeded = evaluation.node(node, out);
  return evaluation.result(succeeded, out);
}

ColorResult ColorExpression::evaluate(const ColorEnvironment& environment,
                                      const ColorExprNode& node, TokenMemo& memo) {
  TokenEvaluation evaluation(environment, {}, memo);
  TokenEvaluation::Evaluated out;
  const bool succeeded = evaluation.node(node, out);
  return evaluation.result(succeeded, out);
}

ColorResult ColorExprNode::applyFunction(Function function, const std::vector<Argument>& arguments,
                                         const ColorEnvironment& environment,
                                         const std::set<kf::Text>& expanding) {
  TokenMemo memo;
  TokenEvaluation evaluation(environment, expanding, memo);
  TokenEvaluation::Evaluated out;
  const bool succeeded = evaluation.apply(function, arguments, out);
  return evaluation.result(succeeded, out);
}

}  // namespace kestrow::themes

namespace {

void mixHash(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashDouble(double value) {
  return std::hash<uint64_t>{}(kf::detail::hashBitsOfDouble(value));
}

}  // namespace

std::size_t std::hash<kestrow::themes::ColorExprNode>::operator()(
    const kestrow::themes::ColorExprNode& node) const noexcept {
  using Node = kestrow::themes::ColorExprNode;
  std::size_t seed = node.value.index();
  const auto text = [&seed](const kf::Text& value) { mixHash(seed, std::hash<kf::Text>{}(value)); };
  if (const auto* hex = std::get_if<Node::Hex>(&node.value)) {
    text(hex->text);
  } else if (const auto* literal = std::get_if<Node::OKLCHLiteral>(&node.value)) {
    for (double component : {literal->L, literal->C, literal->H, literal->alpha}) {
      mixHash(seed, hashDouble(component));
    }
  } else if (const auto* token = std::get_if<Node::TokenRef>(&node.value)) {
    text(token->name);
  } else if (const auto* slot = std::get_if<Node::SlotRef>(&node.value)) {
    text(slot->id);
  } else if (const auto* system = std::get_if<Node::SystemRef>(&node.value)) {
    text(system->name);
  } else {
    const auto& call = std::get<Node::Call>(node.value);
    text(kf::Text(kestrow::themes::rawValue(call.function)));
    for (const Node::Argument& argument : call.arguments) {
      mixHash(seed, argument.value.index());
      if (const auto* color = std::get_if<Node>(&argument.value)) {
        mixHash(seed, operator()(*color));
      } else {
        const auto& number = std::get<Node::Argument::Number>(argument.value);
        mixHash(seed, hashDouble(number.value));
        mixHash(seed, number.isPercent ? 1 : 0);
      }
    }
  }
  return seed;
}
