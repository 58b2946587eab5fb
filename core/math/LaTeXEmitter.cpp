/*
 * Reads an expression by recursive descent and writes LaTeX while reading, with no tree in
 * between. Control runs from sums through products and powers to primaries, and a primary goes
 * back to the sum level for parentheses and function arguments. All levels share one read position
 * and one depth counter. An empty optional from a level is passed straight up, so one unreadable
 * spot empties the whole answer.
 */
#include "core/math/LaTeXEmitter.h"

#include <vector>

#include "core/math/MathNames.h"
#include "platform/base/CharClass.h"
#include "platform/base/Text.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::math {

namespace {

using Output = std::optional<std::string>;

class Emitter {
 public:
  // text_ is a view, so the UTF-16 text has to outlive the emitter; convert() keeps it in a local
  // for that.
  Emitter(kf::TextView text, MathInputConvention convention)
      : text_(text), cursor_(text), convention_(convention) {}

  Output sum() {
    auto left = product();
    if (!left) return left;
    std::string out = std::move(*left);
    for (;;) {
      skipWhitespace();
      const bool plus = peekIs(u'+');
      if (!plus && !peekIs(u'-')) return out;
      advance();
      auto right = product();
      if (!right) return right;
      out += plus ? " + " : " - ";
      out += *right;
    }
  }

  // sum() stops without complaint at the first character it cannot use: for "2 3" it returns "2"
  // and leaves "3", which this check turns into no text.
  [[nodiscard]] bool finished() const {
    return kf::trimmedView(text_.substr(static_cast<size_t>(pos_))).empty();
  }

 private:
  // The destructor gives the level back on every return path; a copy would give it back twice.
  class NestingGuard {
   public:
    explicit NestingGuard(int& depth) : depth_(depth) { ++depth_; }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    [[nodiscard]] bool tooDeep() const { return depth_ > LaTeXEmitter::maximumNesting; }

   private:
    int& depth_;
  };

  [[nodiscard]] bool atEnd() const { return pos_ >= static_cast<int64_t>(text_.size()); }

  kf::TextView peekAt(int64_t offset) {
    if (offset >= static_cast<int64_t>(text_.size())) return {};
    const int64_t end = cursor_.next(offset);
    return text_.substr(static_cast<size_t>(offset), static_cast<size_t>(end - offset));
  }
  kf::TextView peek() { return peekAt(pos_); }
  void advance() {
    if (!atEnd()) pos_ = cursor_.next(pos_);
  }
  static bool isCharacter(kf::TextView grapheme, char16_t character) {
    return grapheme.size() == 1 && grapheme[0] == character;
  }
  bool peekIs(char16_t character) { return isCharacter(peek(), character); }
  void skipWhitespace() {
    while (!atEnd() && kf::isWhitespaceCharacter(peek())) advance();
  }
  static bool isIdentifierStart(kf::TextView grapheme) {
    return kf::isLetter(grapheme) || isCharacter(grapheme, u'_');
  }
  bool startsNumber() {
    const kf::TextView next = peek();
    return kf::isNumeric(next) || isCharacter(next, u'.');
  }

  Output product() {
    auto left = power();
    if (!left) return left;
    std::string out = std::move(*left);
    // The output stays flat and in reading order: "6/2*3" becomes "6 \div 2 \times 3", with no
    // fraction built.
    for (;;) {
      skipWhitespace();
      const bool times = peekIs(u'*') || peekIs(u'\u00D7');
      if (!times && !peekIs(u'/') && !peekIs(u'\u00F7')) return out;
      advance();
      auto right = power();
      if (!right) return right;
      out += times ? " \\times " : " \\div ";
      out += *right;
    }
  }

  Output power() {
    const NestingGuard guard(depth_);
    if (guard.tooDeep()) return std::nullopt;
    auto base = primary();
    if (!base) return base;
    skipWhitespace();
    if (!peekIs(u'^')) return base;
    advance();
    // Recursion makes the operator group to the right: "2^3^2" gives "2^{3^{2}}". A sign is read
    // by primary(), so "2^-1" gives "2^{-1}".
    auto exponent = power();
    if (!exponent) return exponent;
    return *base + "^{" + *exponent + "}";
  }

  Output primary() {
    skipWhitespace();
    if (atEnd()) return std::nullopt;
    const kf::TextView next = peek();
    if (isCharacter(next, u'-')) {
      advance();
      // This path calls primary() again without passing through power(), so a run of minus signs
      // needs its own guard; each sign costs one level.
      const NestingGuard guard(depth_);
      if (guard.tooDeep()) return std::nullopt;
      auto operand = primary();
      if (!operand) return operand;
      return "-" + *operand;
    }
    if (isCharacter(next, u'(')) {
      advance();
      // No guard at this point: the inner sum reaches power(), which counts the level.
      auto inner = sum();
      if (!inner) return inner;
      skipWhitespace();
      if (!peekIs(u')')) return std::nullopt;
      advance();
      return "\\left(" + *inner + "\\right)";
    }
    if (next.size() == 1 &&
        (next[0] == u'$' || next[0] == u'\u20AC' || next[0] == u'\u00A3' || next[0] == u'\u00A5')) {
      const std::string symbol = next[0] == u'$' ? "\\$" : kf::toUtf8(next);
      advance();
      skipWhitespace();
      if (!startsNumber()) return std::nullopt;
      std::string digits = number();
      // Under comma decimals a leading "." passes startsNumber() but number() takes nothing, so
      // "$.5" ends here.
      if (digits.empty()) return std::nullopt;
      return "\\text{" + symbol + "}" + digits;
    }
    if (isIdentifierStart(next)) {
      const int64_t start = pos_;
      advance();
      while (!atEnd() && (isIdentifierStart(peek()) || kf::isNumeric(peek()))) advance();
      const std::string identifier =
          kf::toUtf8(text_.substr(static_cast<size_t>(start), static_cast<size_t>(pos_ - start)));
      skipWhitespace();
      if (!peekIs(u'(')) return lowerMathName(identifier) == "pi" ? "\\pi" : identifier;
      advance();
      auto arguments = argumentList();
      if (!arguments) return std::nullopt;
      if (arguments->size() == 1 && identifier == "sqrt") return "\\sqrt{" + (*arguments)[0] + "}";
      if (arguments->size() == 1 && identifier == "cbrt") {
        return "\\sqrt[3]{" + (*arguments)[0] + "}";
      }
      const std::string_view separator =
          convention_ == MathInputConvention::commaDecimal ? "; " : ", ";
      std::string out = "\\operatorname{" + identifier + "}\\left(";
      for (size_t index = 0; index < arguments->size(); ++index) {
        if (index > 0) out += separator;
        out += (*arguments)[index];
      }
      return out + "\\right)";
    }
    // Under comma decimals ".5" gives empty digits here and the "." stays unread; the enclosing
    // check for a closing parenthesis, a separator or the end of the text then rejects it.
    if (startsNumber()) return number();
    return std::nullopt;
  }

  // Copied as typed: digits, and "." (canonical) or a "," before a digit (comma decimals).
  std::string number() {
    const int64_t start = pos_;
    // A comma belongs to the number only with a digit right behind it: "1,5" is read whole, "1, 5"
    // stops after the "1".
    const bool commaDecimal = convention_ == MathInputConvention::commaDecimal;
    while (!atEnd()) {
      const kf::TextView next = peek();
      if (kf::isNumeric(next) || (!commaDecimal && isCharacter(next, u'.'))) {
        advance();
      } else if (commaDecimal && isCharacter(next, u',') &&
                 kf::isNumeric(peekAt(cursor_.next(pos_)))) {
        advance();
      } else {
        break;
      }
    }
    return kf::toUtf8(text_.substr(static_cast<size_t>(start), static_cast<size_t>(pos_ - start)));
  }

  // Starts just behind the opening parenthesis and consumes the closing one. An empty list is a
  // valid answer, as in "f()".
  std::optional<std::vector<std::string>> argumentList() {
    std::vector<std::string> arguments;
    skipWhitespace();
    if (peekIs(u')')) {
      advance();
      return arguments;
    }
    for (;;) {
      auto argument = sum();
      if (!argument) return std::nullopt;
      arguments.push_back(std::move(*argument));
      skipWhitespace();
      if (atEnd()) return std::nullopt;
      // With comma decimals only ";" separates. After a separator another argument is required: in
      // "f(1;)" the next sum() meets ")" and fails.
      if (peekIs(u';') || (convention_ == MathInputConvention::canonical && peekIs(u','))) {
        advance();
        continue;
      }
      if (peekIs(u')')) {
        advance();
        return arguments;
      }
      return std::nullopt;
    }
  }

  kf::TextView text_;
  kf::GraphemeCursor cursor_;
  // Offset in UTF-16 units, moved only by the cursor and so kept on grapheme boundaries.
  int64_t pos_ = 0;
  int depth_ = 0;
  MathInputConvention convention_;
};

}  // namespace

std::optional<std::string> LaTeXEmitter::convert(std::string_view expression,
                                                 MathInputConvention convention) {
  const kf::Text text = kf::toUtf16(expression);
  Emitter emitter(text, convention);
  auto out = emitter.sum();
  if (!out || !emitter.finished()) return std::nullopt;
  return out;
}

}  // namespace kestrow::math
