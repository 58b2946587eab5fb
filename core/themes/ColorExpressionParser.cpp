/*
 * Parses a colour expression by recursive descent, moving `index_` forward over the grapheme
 * clusters the constructor cut the text into. `parseExpression` reads one primary and demands that
 * only blanks follow. `parsePrimary` picks a reader from the next characters; a function call
 * reads its arguments through `parseArgument`, which may come back to `parsePrimary`, with
 * `depth_` limiting that recursion. The first error is passed straight up, and the index is not
 * wound back, so a parser instance serves for one parse.
 */
#include "core/themes/ColorExpressionParser.h"

#include <utility>

#include "platform/base/CharClass.h"
#include "platform/base/Number.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::themes {

namespace {

using Error = ColorExpressionError;

// Wraps a case so that it converts to whichever `Expected` the calling reader returns, be it a
// node, a number or an argument.
kf::Unexpected<Error> fail(Error::Case error) { return kf::unexpected(Error{std::move(error)}); }

// Compares the cluster's length with what its first scalar alone needs: two units above 0xFFFF,
// otherwise one. The letter "a" with a combining accent is one cluster of two units and is
// refused.
bool isSingleScalar(kf::TextView character) {
  const char32_t first = kf::scalarAt(character, 0);
  return !character.empty() && character.size() == (first > 0xFFFF ? 2u : 1u);
}

// A hex digit as the platform classes one: a single scalar among 0-9, a-f, A-F and their
// full-width forms. The full-width ones pass here and fail when the literal is read.
bool isHexDigitCharacter(kf::TextView character) {
  return isSingleScalar(character) && kf::isHexDigit(kf::scalarAt(character, 0));
}

// The dot is left out on purpose of the shared set; `parseSlotRef` adds it for slot ids. Digits
// and "-" are allowed even as the first character.
bool isNameCharacter(kf::TextView character) {
  return kf::isLetter(character) || kf::isNumeric(character) || character == u"_" ||
         character == u"-";
}

bool isSignCharacter(kf::TextView character) { return character == u"-" || character == u"+"; }

}  // namespace

// The clusters are views into `text`, so its storage has to stay alive and unchanged while the
// parser is in use.
ColorExpressionParser::ColorExpressionParser(kf::TextView text) : text_(text) {
  const auto ranges = kf::graphemeRanges(text);
  characters_.reserve(ranges.size());
  for (const kf::Range& range : ranges) {
    characters_.push_back(text.substr(static_cast<std::size_t>(range.location),
                                      static_cast<std::size_t>(range.length)));
  }
}

// Gives an empty view at the end, so comparing it with a character there is simply false.
kf::TextView ColorExpressionParser::current() const {
  return atEnd() ? kf::TextView{} : characters_[static_cast<std::size_t>(index_)];
}

// Matches one code unit of the keyword against one whole cluster, so it suits keywords of plain
// ASCII such as "slot:". A keyword letter carrying a combining mark in the text does not match.
bool ColorExpressionParser::continuesWith(kf::TextView keyword) const {
  if (index_ + static_cast<int64_t>(keyword.size()) > length()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (characters_[static_cast<std::size_t>(index_) + i] != keyword.substr(i, 1)) return false;
  }
  return true;
}

// Both bounds are cluster positions, not code units, with `to` excluded.
kf::Text ColorExpressionParser::textBetween(int64_t from, int64_t to) const {
  kf::Text text;
  for (int64_t i = from; i < to && i < length(); ++i) {
    text += characters_[static_cast<std::size_t>(i)];
  }
  return text;
}

void ColorExpressionParser::skipBlanks() {
  while (!atEnd() && kf::isWhitespaceCharacter(current())) ++index_;
}

// Returns what it passed over; when the first character is refused the result is empty and
// `index_` stays put, which callers use to detect a missing name.
template <class Predicate>
kf::Text ColorExpressionParser::takeWhile(Predicate accept) {
  const int64_t start = index_;
  while (!atEnd() && accept(current())) ++index_;
  return textBetween(start, index_);
}

kf::Expected<ColorExpression, ColorExpressionError> ColorExpressionParser::parseExpression() {
  auto root = parsePrimary();
  if (!root) return kf::unexpected(std::move(root.error()));
  skipBlanks();
  // In "#ff8800 x" the literal and the blank are consumed, then "x" is reported at position 8.
  if (!atEnd()) {
    return fail(Error::UnexpectedCharacter{.character = kf::Text(current()), .position = index_});
  }
  return ColorExpression{.root = std::move(*root)};
}

ColorExpressionParser::NodeResult ColorExpressionParser::parsePrimary() {
  // Every primary counts, also the innermost literal of a nest of calls; the count is
  // restored on every way out.
  struct DepthGuard {
    int& depth;
    // Increments first and binds to the same counter, so the check below already counts this
    // primary. With a limit of 64, 63 nested calls around a literal pass and 64 fail.
    explicit DepthGuard(int& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
  } guard(depth_);
  if (depth_ > maxDepth) return fail(Error::TooDeeplyNested{.maxDepth = maxDepth});
  skipBlanks();
  if (atEnd()) return fail(Error::UnexpectedEnd{});
  if (currentIs(u"#")) return parseHex();
  if (currentIs(u"{")) return parseTokenRef();
  // The prefixes must be tried before identifiers: "slot" consists of name characters, so
  // `parseIdentifierOrCall` would take it and then fail on the missing "(".
  if (continuesWith(u"slot:")) return parseSlotRef();
  if (continuesWith(u"system:")) return parseSystemRef();
  return parseIdentifierOrCall();
}

ColorExpressionParser::NodeResult ColorExpressionParser::parseHex() {
  ++index_;  // "#"
  const int64_t digitsStart = index_;
  // Takes the whole run of digits before judging its length, so "#fff" is reported in full as an
  // invalid literal with a count of 3.
  const kf::Text literal = u"#" + takeWhile(isHexDigitCharacter);
  const int64_t count = index_ - digitsStart;
  if (count != 6 && count != 8) return fail(Error::InvalidHex{.text = literal});
  return ColorExprNode{ColorExprNode::Hex{.text = literal}};
}

ColorExpressionParser::NodeResult ColorExpressionParser::parseTokenRef() {
  ++index_;  // "{"
  const int64_t nameStart = index_;
  // Everything up to the first "}" belongs to the name, inner blanks included: "{ my accent }"
  // gives "my accent".
  int64_t close = nameStart;
  while (close < length() && characters_[static_cast<std::size_t>(close)] != u"}") ++close;
  if (close == length()) {
    index_ = length();
    return fail(Error::Expected{.description = u"}", .position = length()});
  }
  const kf::Text name = kf::trimmed(textBetween(nameStart, close));
  index_ = close + 1;
  // Checked after trimming, so "{ }" fails as well, at position 1.
  if (name.empty())
    return fail(Error::Expected{.description = u"token name", .position = nameStart});
  return ColorExprNode{ColorExprNode::TokenRef{.name = name}};
}

ColorExpressionParser::NodeResult ColorExpressionParser::parseSlotRef() {
  // Stays in range because `parsePrimary` calls this after the five characters have matched.
  index_ += 5;  // "slot:"
  const int64_t nameStart = index_;
  const kf::Text name = takeWhile([](kf::TextView c) { return isNameCharacter(c) || c == u"."; });
  if (name.empty())
    return fail(Error::Expected{.description = u"slot name", .position = nameStart});
  return ColorExprNode{ColorExprNode::SlotRef{.id = name}};
}

ColorExpressionParser::NodeResult ColorExpressionParser::parseSystemRef() {
  index_ += 7;  // "system:"
  const int64_t nameStart = index_;
  // A dot ends the name here: "system:a.b" reads "a", and as a whole expression it then fails on
  // "." at position 8.
  const kf::Text name = takeWhile(isNameCharacter);
  if (name.empty()) {
    return fail(Error::Expected{.description = u"system color name", .position = nameStart});
  }
  return ColorExprNode{ColorExprNode::SystemRef{.name = name}};
}

ColorExpressionParser::NodeResult ColorExpressionParser::parseIdentifierOrCall() {
  const int64_t identifierStart = index_;
  const kf::Text identifier = takeWhile(isNameCharacter);
  skipBlanks();
  // Blanks before "(" are allowed. A bare word such as "blend" fails here, while "blend(" reaches
  // the unknown function error before its arguments are read.
  if (!currentIs(u"(")) {
    return fail(Error::Expected{.description = u"'(' after identifier '" + identifier + u"'",
                                .position = index_});
  }
  ++index_;
  // Has to come before the function lookup, since `oklch` is a literal with its own syntax and not
  // one of the `Function` values.
  if (identifier == u"oklch") return parseOKLCHLiteral(identifierStart);
  const auto function = colorFunctionFromRawValue(identifier);
  if (!function) return fail(Error::UnknownFunction{.name = identifier});
  return parseArguments(*function);
}

// Reads three numbers parted by blanks, not commas: "oklch(0.7, 0.1, 40)" fails at position 9,
// where a number is expected. Ranges are not checked here, so "/ 50" stores an alpha of 50 and "/
// 50%" stores 0.5.
ColorExpressionParser::NodeResult ColorExpressionParser::parseOKLCHLiteral(
    int64_t identifierStart) {
  double components[3] = {};
  bool percent[3] = {};
  for (int i = 0; i < 3; ++i) {
    skipBlanks();
    auto number = parseNumber();
    if (!number) return kf::unexpected(std::move(number.error()));
    components[i] = number->value;
    percent[i] = number->isPercent;
  }
  skipBlanks();
  double alpha = 1.0;
  if (currentIs(u"/")) {
    ++index_;
    skipBlanks();
    auto number = parseNumber();
    if (!number) return kf::unexpected(std::move(number.error()));
    alpha = number->isPercent ? number->value / 100.0 : number->value;
  }
  skipBlanks();
  if (!currentIs(u")")) {
    // The reported text runs from the word `oklch` up to the character that did not fit, blanks
    // before it included.
    return fail(Error::InvalidOKLCH{.text = textBetween(identifierStart, index_)});
  }
  ++index_;
  // A "%" on chroma or hue is accepted and means nothing.
  return ColorExprNode{ColorExprNode::OKLCHLiteral{
      .L = percent[0] ? components[0] / 100.0 : components[0],
      .C = components[1],
      .H = components[2],
      .alpha = alpha,
  }};
}

ColorExpressionParser::NodeResult ColorExpressionParser::parseArguments(
    ColorExprNode::Function function) {
  ColorExprNode::Call call{.function = function, .arguments = {}};
  // An empty list and a trailing comma are accepted; the count is checked at evaluation.
  for (;;) {
    skipBlanks();
    // Testing for ")" at the top of the loop is what lets through both an empty list and a comma
    // right before the bracket.
    if (currentIs(u")")) {
      ++index_;
      break;
    }
    auto argument = parseArgument();
    if (!argument) return kf::unexpected(std::move(argument.error()));
    call.arguments.push_back(std::move(*argument));
    skipBlanks();
    // "mix(#000000" ends here with position 11, whereas "mix(#000000," goes round again and gets
    // `UnexpectedEnd` from `parseArgument`.
    if (atEnd()) return fail(Error::Expected{.description = u"',' or ')'", .position = length()});
    if (currentIs(u",")) {
      ++index_;
      continue;
    }
    if (currentIs(u")")) {
      ++index_;
      break;
    }
    return fail(Error::Expected{.description = u"',' or ')'", .position = index_});
  }
  return ColorExprNode{std::move(call)};
}

kf::Expected<ColorExprNode::Argument, ColorExpressionError> ColorExpressionParser::parseArgument() {
  skipBlanks();
  if (atEnd()) return fail(Error::UnexpectedEnd{});
  const kf::TextView c = current();
  // The first character alone decides. A word starting with a digit or "-" is therefore read as a
  // number in an argument, though `parsePrimary` would take it as an identifier.
  if (kf::isNumeric(c) || isSignCharacter(c) || c == u".") {
    auto number = parseNumber();
    if (!number) return kf::unexpected(std::move(number.error()));
    return ColorExprNode::Argument{*number};
  }
  auto node = parsePrimary();
  if (!node) return kf::unexpected(std::move(node.error()));
  return ColorExprNode::Argument{std::move(*node)};
}

// Takes the shape of a decimal number greedily (sign, digits, ".", digits, exponent), then
// lets strtod in the C locale judge the taken text whole: "2e", "-", "." and non-ASCII
// digits fail there.
ColorExpressionParser::NumberResult ColorExpressionParser::parseNumber() {
  const int64_t start = index_;
  const auto numeric = [](kf::TextView c) { return kf::isNumeric(c); };
  if (isSignCharacter(current())) ++index_;
  takeWhile(numeric);
  if (currentIs(u".")) {
    ++index_;
    takeWhile(numeric);
  }
  if (currentIs(u"e") || currentIs(u"E")) {
    ++index_;
    if (isSignCharacter(current())) ++index_;
    takeWhile(numeric);
  }
  const auto value = kf::parseDoubleC(textBetween(start, index_));
  // The position is where the number began, not where reading stopped.
  if (index_ == start || !value) {
    return fail(Error::Expected{.description = u"number", .position = start});
  }
  ColorExprNode::Argument::Number number{.value = *value, .isPercent = false};
  // The sign must follow directly; "50 %" leaves it unread. The value stays 50, and dividing by
  // 100 is left to the user of the number, as `parseOKLCHLiteral` does for lightness and alpha.
  if (currentIs(u"%")) {
    ++index_;
    number.isPercent = true;
  }
  return number;
}

}  // namespace kestrow::themes
