#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::highlighting {

// A run of code text inside an element with a highlight.js class.
struct HighlightJSClassSpan {
  // UTF-16 code units of the code.
  kf::Range range;
  // The element's class ("hljs-keyword"), or the nearest classed ancestor's.
  std::string className;
  bool operator==(const HighlightJSClassSpan&) const = default;
};

// Reads the nested spans of highlight.js's HTML back into ranges of the code. The HTML's text,
// with its entities decoded, is the code; each text run takes the top-most highlight.js class on
// the element stack (the first "hljs-" part of an element's class attribute). Nothing reaches
// past `sourceLength`.
namespace HighlightJSHTMLParser {

// `html` in UTF-8. The spans in document order; empty when the HTML is not well-formed XML once
// wrapped in one root element (an entity XML does not define, such as "&nbsp;", included): there
// are no partial results.
[[nodiscard]] std::vector<HighlightJSClassSpan> parse(std::string_view html, int64_t sourceLength);

}  // namespace HighlightJSHTMLParser

}  // namespace kestrow::highlighting
