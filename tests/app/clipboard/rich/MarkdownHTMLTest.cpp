/*
 * Compares the HTML made from Markdown with exact strings, at three levels: a whole text, the
 * inside of one quotation line, and the page wrapped around a body. The first two convert their
 * UTF-8 cases to UTF-16 and back around the call. Escaping belongs to the converters: the page
 * wrapper escapes its title but inserts the body as it is.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/formatting/HTMLDocument.h"
#include "app/clipboard/rich/MarkdownHTML.h"

namespace kestrow::clipboard {
namespace {

TEST(MarkdownToHTML, writesOneElementPerLine) {
  struct Case {
    const char* markdown;
    const char* html;
  };
  // Blank lines give no element outside code, and a fence left open is closed at the end of the
  // text. In the unclosed case ending in a line break, the empty last line still counts as code,
  // hence the blank line before the closing tags. Inline emphasis is converted only in quotations,
  // and the checkbox needs a lowercase x.
  const Case cases[] = {
      {"", ""},
      {"\n  \n", ""},
      {"# a\n## b\n### c\n#### d", "<h1>a</h1>\n<h2>b</h2>\n<h3>c</h3>\n<p>#### d</p>"},
      {"```python\nx = 1\n```", "<pre><code class=\"language-python\">\nx = 1\n</code></pre>"},
      {"```a\"b", "<pre><code class=\"language-a&quot;b\">\n</code></pre>"},
      {"```\n  if a < b:\n", "<pre><code>\n  if a &lt; b:\n\n</code></pre>"},
      {"> **a** *b*", "<blockquote><em><strong>a b</strong></em></blockquote>"},
      {"> 2*3", "<blockquote>2*3</blockquote>"},
      {"<b>x</b>", "<p>&lt;b&gt;x&lt;/b&gt;</p>"},
      {"- [x] done", "<li><input type=\"checkbox\" checked disabled> done</li>"},
      {"- [ ] open", "<li><input type=\"checkbox\" disabled> open</li>"},
      {"- [X] t", "<li>[X] t</li>"},
      {"- a & b", "<li>a &amp; b</li>"},
      {"1. first", "<p>1. first</p>"},
      {"**x** *y*", "<p>**x** *y*</p>"},
      {"| A | B |\n|---|:-:|\n| 1 | 2 |",
       "<tr><td>A</td><td>B</td></tr>\n<tr><td>1</td><td>2</td></tr>"},
      // A cell holding "---" is data; an empty cell keeps its column.
      {"| a | --- |", "<tr><td>a</td><td>---</td></tr>"},
      {"|a||b|", "<tr><td>a</td><td></td><td>b</td></tr>"},
      {"it's \"q\"", "<p>it's &quot;q&quot;</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(kf::toUtf8(markdownToHTML(kf::toUtf16(c.markdown))), c.html);
  }
}

TEST(QuoteLineHTML, removesMarkersInPairsAndEscapes) {
  struct Case {
    const char* text;
    const char* html;
  };
  // A pair of markers anywhere styles the whole line: in "**a** 2*3" the pair goes, the line
  // becomes strong, and the lone asterisk stays. When both kinds occur, em is the outer element.
  const Case cases[] = {
      {"plain <x>", "plain &lt;x&gt;"},
      {"**a**", "<strong>a</strong>"},
      {"*a*", "<em>a</em>"},
      {"a ** b", "a ** b"},
      {"**a** 2*3", "<strong>a 2*3</strong>"},
      {"***a***", "<em><strong>a</strong></em>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kf::toUtf8(quoteLineHTML(kf::toUtf16(c.text))), c.html);
  }
}

TEST(WrapHTMLDocument, wrapsTheBodyInTheStyledPage) {
  const std::string head = "<html><head><meta charset=\"utf-8\"><style>";
  const std::string document = kf::toUtf8(formatting::wrapHTMLDocument(u"", u"<p>x</p>"));
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = document.find('\n', start);
    // On the last line end is npos, and substr cuts the oversized count to what is left.
    lines.push_back(document.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The stylesheet's own line breaks split the head line further.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "<!DOCTYPE html>");
  // 41 is the length of head, so the line is compared up to the start of the stylesheet.
  EXPECT_EQ(lines[1].substr(0, 41), head);
  // Counting from the end avoids depending on how many lines the stylesheet has: the last three
  // are this one, the body and the closing tags.
  EXPECT_EQ(lines[lines.size() - 3], "img { max-width: 100%; }</style></head><body>");
  EXPECT_EQ(lines.back(), "</body></html>");
  // An empty title gives no heading.
  EXPECT_EQ(document.find("<h1>"), std::string::npos);
  const size_t styleStart = document.find("<style>") + 7;
  const size_t styleEnd = document.find("</style>");
  // Pins the stylesheet's size in bytes, so an edit to the stylesheet needs a new number here.
  EXPECT_EQ(styleEnd - styleStart, 1073u);
  EXPECT_TRUE(document.ends_with("</body></html>"));
  // The stylesheet is copied from the document under test, so this compares everything around it
  // exactly but says nothing about its content.
  EXPECT_EQ(document, "<!DOCTYPE html>\n" + head +
                          document.substr(styleStart, styleEnd - styleStart) +
                          "</style></head><body>\n<p>x</p>\n</body></html>");

  // The body is a closing tag on purpose: it must come through unescaped, while the title's
  // ampersand and accented letter are escaped.
  const std::string titled = kf::toUtf8(formatting::wrapHTMLDocument(u"A & B \u00E9'", u"</body>"));
  EXPECT_NE(
      titled.find("</style></head><body>\n<h1>A &amp; B &#233;'</h1>\n</body>\n</body></html>"),
      std::string::npos);
  // A title of one space is not empty and still gets its heading.
  EXPECT_NE(kf::toUtf8(formatting::wrapHTMLDocument(u" ", u"")).find("<body>\n<h1> </h1>\n\n</body></html>"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrow::clipboard
