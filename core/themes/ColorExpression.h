#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/themes/ColorExpressionError.h"
#include "core/themes/OKLCH.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

struct ColorExpression;
struct ColorEnvironment;
class TokenMemo;

using ColorResult = kf::Expected<OKLCH, ColorExpressionError>;

// One node of a parsed colour expression. Trees are plain values: copies are independent.
struct ColorExprNode {
  // The colour functions; the raw value of each is its name.
  enum class Function : uint8_t { alpha, lighten, darken, mix, desaturate, rotate };

  // The literal as written, "#" included; 6 or 8 characters the parser took for hex digits
  // follow (full-width ones fail only at evaluation).
  struct Hex {
    kf::Text text;
    bool operator==(const Hex&) const = default;
  };
  // Percentages of `L` and `alpha` already divided by 100.
  struct OKLCHLiteral {
    double L = 0.0;
    double C = 0.0;
    double H = 0.0;
    double alpha = 1.0;
    bool operator==(const OKLCHLiteral&) const = default;
  };
  struct TokenRef {
    kf::Text name;
    bool operator==(const TokenRef&) const = default;
  };
  struct SlotRef {
    kf::Text id;
    bool operator==(const SlotRef&) const = default;
  };
  struct SystemRef {
    kf::Text name;
    bool operator==(const SystemRef&) const = default;
  };
  struct Argument;
  struct Call {
    Function function = Function::alpha;
    std::vector<Argument> arguments;  // in written order
    bool operator==(const Call&) const;
  };

  std::variant<Hex, OKLCHLiteral, TokenRef, SlotRef, SystemRef, Call> value;

  bool operator==(const ColorExprNode&) const = default;

  // The names of every `SystemRef` in this tree (colour arguments of calls included); token
  // references are not followed.
  [[nodiscard]] std::set<kf::Text> systemDependencies() const;
  // The names of every `TokenRef` in this tree, by the same walk.
  [[nodiscard]] std::set<kf::Text> tokenReferences() const;
  // The name when this node itself is a `SystemRef`.
  [[nodiscard]] std::optional<kf::Text> directSystemReference() const;

  // Applies `function` to its arguments: the count must match the arity, then arguments are
  // checked and evaluated left to right, so a colour argument's own error comes before any
  // check of later arguments.
  [[nodiscard]] static ColorResult applyFunction(Function function,
                                                 const std::vector<Argument>& arguments,
                                                 const ColorEnvironment& environment,
                                                 const std::set<kf::Text>& expanding);
};

struct ColorExprNode::Argument {
  // Stored as written: "50%" is 50 with `isPercent`.
  struct Number {
    double value = 0.0;
    bool isPercent = false;
    bool operator==(const Number&) const = default;
  };

  std::variant<ColorExprNode, Number> value;

  bool operator==(const Argument&) const = default;
};

inline bool ColorExprNode::Call::operator==(const Call& other) const {
  return function == other.function && arguments == other.arguments;
}

kf::TextView rawValue(ColorExprNode::Function function);
// Exact, case-sensitive: "mix" is a function, "Mix" and "blend" are not.
std::optional<ColorExprNode::Function> colorFunctionFromRawValue(kf::TextView raw);

// A colour expression of a theme: "#ff8800", "oklch(0.7 0.1 40 / 50%)", "{accent}",
// "slot:accent.warm", "system:controlAccent", or one of the functions over them, e.g.
// "mix(lighten({accent}, 10), #000000, 25%)".
struct ColorExpression {
  ColorExprNode root;

  bool operator==(const ColorExpression&) const = default;

  // Reads the whole text in one pass; at most 64 nested primaries. Pure: keeps no state.
  [[nodiscard]] static kf::Expected<ColorExpression, ColorExpressionError> parse(kf::TextView text);

  // At most this many token expansions may be under way at once; one more fails with
  // `tooDeeplyNested(maxDepth: 64)`. Bounds the stack whatever chain a theme writes.
  static constexpr int64_t maxTokenDepth = 64;

  // Evaluates `node` in `environment`; `expanding` holds the token names whose expansion is
  // under way (empty for a top-level call) and catches reference cycles. Stops at the first
  // error. Token results are remembered for the length of this one call.
  [[nodiscard]] static ColorResult evaluate(const ColorEnvironment& environment,
                                            const std::set<kf::Text>& expanding,
                                            const ColorExprNode& node);
  // Evaluates `node` from an empty expansion set, reusing and filling `memo`, which must
  // only ever be used with this one `environment`.
  [[nodiscard]] static ColorResult evaluate(const ColorEnvironment& environment,
                                            const ColorExprNode& node, TokenMemo& memo);
  // The whole expression from an empty expansion set.
  [[nodiscard]] ColorResult evaluate(const ColorEnvironment& environment) const {
    return evaluate(environment, {}, root);
  }
};

// The colours of the tokens evaluated so far in one environment, so that a token that many
// expressions (or one expression many times) refer to is expanded once. Only successes are
// kept: a success means the token's whole reference graph is free of cycles and unknown
// names, so it holds from wherever the token is reached. With each colour goes the number
// of expansion levels it needed, so the depth limit fails exactly where a fresh expansion
// would. Not thread-safe; one per resolution.
class TokenMemo {
 public:
  [[nodiscard]] bool isEmpty() const { return entries_.empty(); }

 private:
  friend struct ColorExpression;
  friend struct ColorExprNode;
  friend class TokenEvaluation;
  struct Entry {
    OKLCH color;
    int64_t levels = 0;  // expansions under way at the deepest point, this token's own included
  };
  std::unordered_map<kf::Text, Entry> entries_;
};

// What an expression is evaluated against. The resolver fills it per theme.
struct ColorEnvironment {
  // Token name → its parsed expression; expanded once per evaluation or `TokenMemo`.
  std::unordered_map<kf::Text, ColorExpression> tokens;
  // Palette slot id → its resolved colour; no fallback between slots here.
  std::unordered_map<kf::Text, OKLCH> slots;
  // A system colour by name, or none when the name is unknown. Called on the evaluating
  // thread; the caller decides which thread that is.
  std::function<std::optional<OKLCH>(kf::TextView name)> systemColor;
  // The space hex literals are read in.
  RGBColorSpace colorSpace = RGBColorSpace::sRGB;
};

}  // namespace kestrow::themes

template <>
struct std::hash<kestrow::themes::ColorExprNode> {
  std::size_t operator()(const kestrow::themes::ColorExprNode& node) const noexcept;
};
template <>
struct std::hash<kestrow::themes::ColorExpression> {
  std::size_t operator()(const kestrow::themes::ColorExpression& expression) const noexcept {
    return std::hash<kestrow::themes::ColorExprNode>{}(expression.root);
  }
};
