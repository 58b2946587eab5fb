#include "core/themes/ColorExpression.h"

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

class FunctionArguments {
 public:
  FunctionArguments(const std::vector<Argument>& arguments, const ColorEnvironment& environment,
                    const std::set<kf::Text>& expanding)
      : arguments_(arguments), environment_(environment), expanding_(expanding) {}

  ColorResult color(std::size_t index) const {
    const auto* node = std::get_if<ColorExprNode>(&arguments_[index].value);
    if (!node) return fail(Error::TypeMismatch{.message = u"expected color argument, got number"});
    return ColorExpression::evaluate(environment_, expanding_, *node);
  }

  kf::Expected<Argument::Number, Error> number(std::size_t index) const {
    const auto* number = std::get_if<Argument::Number>(&arguments_[index].value);
    if (!number)
      return fail(Error::TypeMismatch{.message = u"expected number argument, got color"});
    return *number;
  }

 private:
  const std::vector<Argument>& arguments_;
  const ColorEnvironment& environment_;
  const std::set<kf::Text>& expanding_;
};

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

ColorResult ColorExpression::evaluate(const ColorEnvironment& environment,
                                      const std::set<kf::Text>& expanding,
                                      const ColorExprNode& node) {
  if (const auto* hex = std::get_if<ColorExprNode::Hex>(&node.value)) {
    // Full-width digits got past the parser; they are not read as hex here.
    const auto rgb = RGB::fromHex(hex->text);
    if (!rgb) return fail(Error::InvalidHex{.text = hex->text});
    return OKLCH::fromRGB(*rgb, environment.colorSpace);
  }
  if (const auto* literal = std::get_if<ColorExprNode::OKLCHLiteral>(&node.value)) {
    return OKLCH{.L = literal->L, .C = literal->C, .H = literal->H, .alpha = literal->alpha};
  }
  if (const auto* token = std::get_if<ColorExprNode::TokenRef>(&node.value)) {
    if (expanding.contains(token->name)) {
      return fail(Error::CyclicTokenReference{.name = token->name});
    }
    const auto found = environment.tokens.find(token->name);
    if (found == environment.tokens.end()) return fail(Error::UnknownToken{.name = token->name});
    std::set<kf::Text> inner = expanding;
    inner.insert(token->name);
    return evaluate(environment, inner, found->second.root);
  }
  if (const auto* slot = std::get_if<ColorExprNode::SlotRef>(&node.value)) {
    const auto found = environment.slots.find(slot->id);
    if (found == environment.slots.end()) return fail(Error::UnknownSlot{.id = slot->id});
    return found->second;
  }
  if (const auto* system = std::get_if<ColorExprNode::SystemRef>(&node.value)) {
    std::optional<OKLCH> color;
    if (environment.systemColor) color = environment.systemColor(system->name);
    if (!color) return fail(Error::UnknownSystemColor{.name = system->name});
    return *color;
  }
  const auto& call = std::get<ColorExprNode::Call>(node.value);
  return ColorExprNode::applyFunction(call.function, call.arguments, environment, expanding);
}

ColorResult ColorExprNode::applyFunction(Function function, const std::vector<Argument>& arguments,
                                         const ColorEnvironment& environment,
                                         const std::set<kf::Text>& expanding) {
  const FunctionName& entry = describe(function);
  const auto got = static_cast<int64_t>(arguments.size());
  if (got != entry.arity) {
    return fail(
        Error::WrongArity{.function = kf::Text(entry.raw), .expected = entry.arity, .got = got});
  }
  const FunctionArguments args(arguments, environment, expanding);
  const auto base = args.color(0);
  if (!base) return base;

  if (function == Function::mix) {
    const auto second = args.color(1);
    if (!second) return second;
    const auto t = args.number(2);
    if (!t) return kf::unexpected(t.error());
    return OKLCH::mix(*base, *second, fractionOf(*t));
  }

  const auto amount = args.number(1);
  if (!amount) return kf::unexpected(amount.error());
  switch (function) {
    case Function::alpha:
      return applyAlpha(*base, *amount);
    case Function::lighten:
      return base->lightened(amount->value);
    case Function::darken:
      return base->darkened(amount->value);
    case Function::desaturate:
      return base->desaturated(amount->value);
    case Function::rotate:
      return base->rotated(amount->value);
    case Function::mix:
      break;
  }
  return base;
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
