#pragma once

#include <cstdint>
#include <variant>

#include "platform/base/Text.h"

namespace kestrow::themes {

// Why a colour expression did not parse or evaluate. Positions count user-perceived
// characters (grapheme clusters) of the expression text from 0. The type carries no
// message; `textForm` is what the user sees.
struct ColorExpressionError {
  struct UnexpectedCharacter {
    kf::Text character;
    int64_t position = 0;
    bool operator==(const UnexpectedCharacter&) const = default;
  };
  struct UnexpectedEnd {
    bool operator==(const UnexpectedEnd&) const = default;
  };
  struct Expected {
    kf::Text description;
    int64_t position = 0;
    bool operator==(const Expected&) const = default;
  };
  struct UnknownFunction {
    kf::Text name;
    bool operator==(const UnknownFunction&) const = default;
  };
  struct WrongArity {
    kf::Text function;
    int64_t expected = 0;
    int64_t got = 0;
    bool operator==(const WrongArity&) const = default;
  };
  struct InvalidHex {
    kf::Text text;
    bool operator==(const InvalidHex&) const = default;
  };
  struct InvalidOKLCH {
    kf::Text text;
    bool operator==(const InvalidOKLCH&) const = default;
  };
  struct UnknownToken {
    kf::Text name;
    bool operator==(const UnknownToken&) const = default;
  };
  struct UnknownSlot {
    kf::Text id;
    bool operator==(const UnknownSlot&) const = default;
  };
  struct UnknownSystemColor {
    kf::Text name;
    bool operator==(const UnknownSystemColor&) const = default;
  };
  struct CyclicTokenReference {
    kf::Text name;
    bool operator==(const CyclicTokenReference&) const = default;
  };
  struct AlphaOutOfRange {
    double alpha = 0.0;
    bool operator==(const AlphaOutOfRange&) const = default;
  };
  struct TypeMismatch {
    kf::Text message;
    bool operator==(const TypeMismatch&) const = default;
  };
  struct TooDeeplyNested {
    int64_t maxDepth = 0;
    bool operator==(const TooDeeplyNested&) const = default;
  };

  // Declaration order is the order of the cases in the text form and the hash.
  using Case =
      std::variant<UnexpectedCharacter, UnexpectedEnd, Expected, UnknownFunction, WrongArity,
                   InvalidHex, InvalidOKLCH, UnknownToken, UnknownSlot, UnknownSystemColor,
                   CyclicTokenReference, AlphaOutOfRange, TypeMismatch, TooDeeplyNested>;
  Case value;

  bool operator==(const ColorExpressionError&) const = default;

  // The case name, then its values in parentheses: labelled values as "label: value", texts
  // quoted and escaped, the alpha as the shortest round-trip double.
  // e.g. `wrongArity("mix", expected: 3, got: 2)`, `alphaOutOfRange(50.0)`, `unexpectedEnd`.
  [[nodiscard]] kf::Text textForm() const;
};

// A text written as a quoted value of an error's text form: double quotes around it, a
// backslash before backslashes and both kinds of quotes, \0 \t \n \r for those controls and
// \u{XX} for the other non-printing ASCII characters; everything else as it stands.
kf::Text quotedForTextForm(kf::TextView text);

}  // namespace kestrow::themes

template <>
struct std::hash<kestrow::themes::ColorExpressionError> {
  std::size_t operator()(const kestrow::themes::ColorExpressionError& error) const noexcept;
};
