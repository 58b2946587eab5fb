#pragma once

#include <cstdint>
#include <vector>

#include "core/themes/ColorExpression.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

// The state of one parse: the text split into characters (grapheme clusters), the cursor in
// characters, and the count of open primaries. Recursive descent, one left-to-right pass;
// the only lookahead is the keyword test at the start of a primary.
class ColorExpressionParser {
 public:
  static constexpr int maxDepth = 64;

  explicit ColorExpressionParser(kf::TextView text);

  kf::Expected<ColorExpression, ColorExpressionError> parseExpression();

 private:
  using NodeResult = kf::Expected<ColorExprNode, ColorExpressionError>;
  using NumberResult = kf::Expected<ColorExprNode::Argument::Number, ColorExpressionError>;

  NodeResult parsePrimary();
  NodeResult parseHex();
  NodeResult parseTokenRef();
  NodeResult parseSlotRef();
  NodeResult parseSystemRef();
  NodeResult parseIdentifierOrCall();
  NodeResult parseOKLCHLiteral(int64_t identifierStart);
  NodeResult parseArguments(ColorExprNode::Function function);
  kf::Expected<ColorExprNode::Argument, ColorExpressionError> parseArgument();
  NumberResult parseNumber();

  [[nodiscard]] bool atEnd() const { return index_ >= length(); }
  [[nodiscard]] int64_t length() const { return static_cast<int64_t>(characters_.size()); }
  // The character at the cursor; "" at the end.
  [[nodiscard]] kf::TextView current() const;
  [[nodiscard]] bool currentIs(kf::TextView character) const { return current() == character; }
  // Whether the characters from the cursor on spell `keyword` (ASCII, one unit each).
  [[nodiscard]] bool continuesWith(kf::TextView keyword) const;
  // The text of the characters [from, to).
  [[nodiscard]] kf::Text textBetween(int64_t from, int64_t to) const;
  void skipBlanks();
  // Advances over the longest run of characters `accept` takes and returns their text.
  template <class Predicate>
  kf::Text takeWhile(Predicate accept);

  kf::TextView text_;
  std::vector<kf::TextView> characters_;
  int64_t index_ = 0;
  int depth_ = 0;
};

}  // namespace kestrow::themes
