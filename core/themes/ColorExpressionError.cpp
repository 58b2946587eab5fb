/*
 * Turns a colour expression error into the text the user sees and into a hash, both by visiting
 * the variant inside it. `textForm` hands the value to `TextFormVisitor`, whose overloads build a
 * case name and its values through `call`, `labelled` and `quotedForTextForm`. The hash starts
 * from the variant's index and `HashVisitor` mixes the fields into it. Neither visitor has a
 * catch-all overload, so a case added to the variant does not compile until both handle it.
 */
#include "core/themes/ColorExpressionError.h"

#include <string>

#include "platform/base/Number.h"
#include "platform/base/Rgba.h"

namespace kestrow::themes {

namespace {

using Error = ColorExpressionError;

// Widens char by char without decoding, so the input must be plain ASCII; number text meets that.
kf::Text ascii(std::string_view text) { return kf::Text(text.begin(), text.end()); }

kf::Text integer(int64_t value) { return ascii(std::to_string(value)); }

// The values arrive already quoted or labelled and are joined as they are: `expected` with the
// values "}" in quotes and `position: 8` gives `expected("}", position: 8)`.
kf::Text call(std::u16string_view name, std::initializer_list<kf::Text> values) {
  kf::Text text(name);
  text += u'(';
  bool first = true;
  for (const kf::Text& value : values) {
    if (!first) text += u", ";
    text += value;
    first = false;
  }
  text += u')';
  return text;
}

kf::Text labelled(std::u16string_view label, const kf::Text& value) {
  return kf::Text(label) + u": " + value;
}

// Free texts go through `quotedForTextForm`, so a comma, bracket or quote inside one cannot be
// taken for the punctuation of the form itself.
struct TextFormVisitor {
  kf::Text operator()(const Error::UnexpectedCharacter& e) const {
    return call(u"unexpectedCharacter",
                {quotedForTextForm(e.character), labelled(u"position", integer(e.position))});
  }
  kf::Text operator()(const Error::UnexpectedEnd&) const { return u"unexpectedEnd"; }
  kf::Text operator()(const Error::Expected& e) const {
    return call(u"expected",
                {quotedForTextForm(e.description), labelled(u"position", integer(e.position))});
  }
  kf::Text operator()(const Error::UnknownFunction& e) const {
    return call(u"unknownFunction", {quotedForTextForm(e.name)});
  }
  kf::Text operator()(const Error::WrongArity& e) const {
    return call(u"wrongArity",
                {quotedForTextForm(e.function), labelled(u"expected", integer(e.expected)),
                 labelled(u"got", integer(e.got))});
  }
  kf::Text operator()(const Error::InvalidHex& e) const {
    return call(u"invalidHex", {quotedForTextForm(e.text)});
  }
  kf::Text operator()(const Error::InvalidOKLCH& e) const {
    return call(u"invalidOKLCH", {quotedForTextForm(e.text)});
  }
  kf::Text operator()(const Error::UnknownToken& e) const {
    return call(u"unknownToken", {quotedForTextForm(e.name)});
  }
  kf::Text operator()(const Error::UnknownSlot& e) const {
    return call(u"unknownSlot", {quotedForTextForm(e.id)});
  }
  kf::Text operator()(const Error::UnknownSystemColor& e) const {
    return call(u"unknownSystemColor", {quotedForTextForm(e.name)});
  }
  kf::Text operator()(const Error::CyclicTokenReference& e) const {
    return call(u"cyclicTokenReference", {quotedForTextForm(e.name)});
  }
  kf::Text operator()(const Error::AlphaOutOfRange& e) const {
    return call(u"alphaOutOfRange", {ascii(kf::swiftDescription(e.alpha))});
  }
  kf::Text operator()(const Error::TypeMismatch& e) const {
    return call(u"typeMismatch", {quotedForTextForm(e.message)});
  }
  kf::Text operator()(const Error::TooDeeplyNested& e) const {
    return call(u"tooDeeplyNested", {labelled(u"maxDepth", integer(e.maxDepth))});
  }
};

// Folds one more hash into `seed`. The old seed takes part through the shifts, so the result
// depends on the order in which the fields are mixed.
void mix(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Holds the seed by reference: the overloads are const yet update the caller's variable, which
// therefore has to outlive the visit.
struct HashVisitor {
  std::size_t& seed;
  void text(const kf::Text& value) const { mix(seed, std::hash<kf::Text>{}(value)); }
  void number(int64_t value) const { mix(seed, std::hash<int64_t>{}(value)); }

  void operator()(const Error::UnexpectedCharacter& e) const {
    text(e.character);
    number(e.position);
  }
  // Nothing to mix in; the variant index already in the seed tells this case apart.
  void operator()(const Error::UnexpectedEnd&) const {}
  void operator()(const Error::Expected& e) const {
    text(e.description);
    number(e.position);
  }
  void operator()(const Error::UnknownFunction& e) const { text(e.name); }
  void operator()(const Error::WrongArity& e) const {
    text(e.function);
    number(e.expected);
    number(e.got);
  }
  void operator()(const Error::InvalidHex& e) const { text(e.text); }
  void operator()(const Error::InvalidOKLCH& e) const { text(e.text); }
  void operator()(const Error::UnknownToken& e) const { text(e.name); }
  void operator()(const Error::UnknownSlot& e) const { text(e.id); }
  void operator()(const Error::UnknownSystemColor& e) const { text(e.name); }
  void operator()(const Error::CyclicTokenReference& e) const { text(e.name); }
  void operator()(const Error::AlphaOutOfRange& e) const {
    mix(seed, std::hash<uint64_t>{}(kf::detail::hashBitsOfDouble(e.alpha)));
  }
  void operator()(const Error::TypeMismatch& e) const { text(e.message); }
  void operator()(const Error::TooDeeplyNested& e) const { number(e.maxDepth); }
};

}  // namespace

kf::Text ColorExpressionError::textForm() const { return std::visit(TextFormVisitor{}, value); }

kf::Text quotedForTextForm(kf::TextView text) {
  static constexpr char16_t hexDigits[] = u"0123456789ABCDEF";
  kf::Text quoted = u"\"";
  for (char16_t unit : text) {
    switch (unit) {
      // Escaping the backslash itself keeps a real tab, written \t, distinct from a backslash
      // followed by the letter t, written \\t. Single quotes are escaped too, so the parser's '('
      // appears as \'(\'.
      case u'\\':
      case u'"':
      case u'\'':
        quoted += u'\\';
        quoted += unit;
        break;
      case u'\0':
        quoted += u"\\0";
        break;
      case u'\t':
        quoted += u"\\t";
        break;
      case u'\n':
        quoted += u"\\n";
        break;
      case u'\r':
        quoted += u"\\r";
        break;
      default:
        if (unit < 0x20 || unit == 0x7F) {
          quoted += u"\\u{";
          quoted += hexDigits[unit >> 4];
          quoted += hexDigits[unit & 0xF];
          quoted += u'}';
        } else {
          // Works on UTF-16 units, and both halves of a surrogate pair land here in order, so
          // characters beyond 0xFFFF come through whole.
          quoted += unit;
        }
    }
  }
  quoted += u'"';
  return quoted;
}

}  // namespace kestrow::themes

std::size_t std::hash<kestrow::themes::ColorExpressionError>::operator()(
    const kestrow::themes::ColorExpressionError& error) const noexcept {
  // Seeding with the index makes cases with the same payload start apart, such as `InvalidHex` and
  // `InvalidOKLCH` holding equal texts.
  std::size_t seed = error.value.index();
  std::visit(kestrow::themes::HashVisitor{seed}, error.value);
  return seed;
}
