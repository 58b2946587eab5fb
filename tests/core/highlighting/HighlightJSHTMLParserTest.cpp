/*
 * Checks the conversion of highlight.js HTML into class spans whose ranges refer to the original
 * code, not to the markup. Each case gives the HTML, the length of the code and the spans expected
 * in document order. Input that is not well-formed XML yields no spans at all.
 */
#include <gtest/gtest.h>

#include "core/highlighting/HighlightJSHTMLParser.h"

namespace kestrow::highlighting {
namespace {

using Spans = std::vector<HighlightJSClassSpan>;

HighlightJSClassSpan span(int64_t location, int64_t length, std::string className) {
  return {.range = {.location = location, .length = length}, .className = std::move(className)};
}

TEST(HighlightJSHTMLParser, readsSpansIntoCodeRanges) {
  struct Case {
    const char* name;
    std::string html;
    // Length of the code in UTF-16 units, the unit of the ranges as well; no span may reach beyond
    // it.
    int64_t sourceLength;
    Spans expected;
  };
  // Tags take no room and an entity counts as the character it stands for: in the entity case
  // "&lt;" is at 0, "1" at 1, "&#x27;" at 2 and "2" at 3. The emoji is a surrogate pair, so the
  // "if" after it starts at 2. With a length of 3, "abcd" is cut to three units and "ef", starting
  // at 4, is dropped. In the "&nbsp;" case the span before the entity is lost too, because a
  // failed parse keeps nothing.
  const Case cases[] = {
      {.name = "text after the span gives none",
       .html = R"(<span class="hljs-keyword">ab</span>cd)",
       .sourceLength = 4,
       .expected = {span(0, 2, "hljs-keyword")}},
      {.name = "a substitution inside a string splits it in three",
       .html = R"(<span class="hljs-string">"a<span class="hljs-subst">#{b}</span>c"</span>)",
       .sourceLength = 8,
       .expected = {span(0, 2, "hljs-string"), span(2, 4, "hljs-subst"),
                    span(6, 2, "hljs-string")}},
      {.name = "an unclassed span takes the enclosing class",
       .html = R"(<span class="hljs-tag">&lt;<span class="language-css">b</span>&gt;</span>)",
       .sourceLength = 3,
       .expected = {span(0, 1, "hljs-tag"), span(1, 1, "hljs-tag"), span(2, 1, "hljs-tag")}},
      {.name = "the first hljs- part of the class counts",
       .html = R"(<span class="class_ hljs-title  hljs-function">f</span>)",
       .sourceLength = 1,
       .expected = {span(0, 1, "hljs-title")}},
      {.name = "an entity counts once",
       .html = R"(&lt;<span class="hljs-number">1</span>&#x27;<span class="hljs-number">2</span>)",
       .sourceLength = 4,
       .expected = {span(1, 1, "hljs-number"), span(3, 1, "hljs-number")}},
      {.name = "a character outside the BMP counts twice",
       .html = R"(😀<span class="hljs-keyword">if</span>)",
       .sourceLength = 4,
       .expected = {span(2, 2, "hljs-keyword")}},
      {.name = "spans are cut at the code's length",
       .html = R"(<span class="hljs-comment">abcd</span><span class="hljs-comment">ef</span>)",
       .sourceLength = 3,
       .expected = {span(0, 3, "hljs-comment")}},
      {.name = "an entity XML does not define fails the whole parse",
       .html = R"(<span class="hljs-keyword">a</span>&nbsp;)",
       .sourceLength = 2,
       .expected = {}},
      {.name = "unbalanced elements fail the whole parse",
       .html = R"(<span class="hljs-keyword">a)",
       .sourceLength = 1,
       .expected = {}},
      {.name = "an empty text gives nothing", .html = "", .sourceLength = 0, .expected = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HighlightJSHTMLParser::parse(c.html, c.sourceLength), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::highlighting
