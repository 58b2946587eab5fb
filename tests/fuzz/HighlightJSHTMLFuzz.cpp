// Arbitrary HTML through the highlight.js span reader: the first byte gives the code's length in
// UTF-16 units, the rest is the HTML. Spans follow the text in order, so they must be non-empty,
// ascending, disjoint and inside the code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/highlighting/HighlightJSHTMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::highlighting;
  if (size == 0) return 0;
  const int64_t sourceLength = data[0];
  const std::string_view html(reinterpret_cast<const char*>(data) + 1, size - 1);
  int64_t previousEnd = 0;
  for (const auto& span : HighlightJSHTMLParser::parse(html, sourceLength)) {
    if (span.range.length <= 0 || span.range.location < previousEnd ||
        span.range.end() > sourceLength || !span.className.starts_with("hljs-")) {
      std::abort();
    }
    previousEnd = span.range.end();
  }
  return 0;
}
