/*
 * Checks the page put around an HTML body and the style sheet in its head. The page is compared
 * line by line with the sheet swapped for a placeholder, while the sheet is rebuilt from a table
 * of rules and compared as one string, so a change to its text shows up in only one test.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/formatting/HTMLDocument.h"

namespace kestrow::formatting {
namespace {

std::vector<kf::Text> linesOf(const kf::Text& document) {
  // The style sheet holds line feeds of its own: take it out to count the document's lines.
  kf::Text text = document;
  const kf::TextView sheet = htmlDocumentStyleSheet();
  // The sheet has to be in the document: if find() fails, replace() throws std::out_of_range.
  text.replace(text.find(sheet), sheet.size(), u"SHEET");
  std::vector<kf::Text> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(u'\n', start)) != kf::Text::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // What follows the last line feed counts as a line even when empty, so a page ending in a line
  // feed would show one extra entry.
  lines.push_back(text.substr(start));
  return lines;
}

TEST(HTMLDocument, wrapsTheBodyInOnePage) {
  const kf::Text document = wrapHTMLDocument(u"A & B", u"<p>x</p>");
  EXPECT_EQ(linesOf(document),
            (std::vector<kf::Text>{u"<!DOCTYPE html>",
                                   u"<html><head><meta charset=\"utf-8\"><style>SHEET</style>"
                                   u"</head><body>",
                                   u"<h1>A &amp; B</h1>", u"<p>x</p>", u"</body></html>"}));
  EXPECT_FALSE(document.ends_with(u'\n'));

  // An empty title leaves out the heading line, so there are four lines instead of five and the
  // body moves up to index 2. The body goes in unescaped, even with a closing tag of its own.
  EXPECT_EQ(linesOf(wrapHTMLDocument(u"", u"<b>x</body>")).size(), 4u);
  EXPECT_EQ(linesOf(wrapHTMLDocument(u"", u"<b>x</body>"))[2], u"<b>x</body>");
  // Only an empty title drops the heading: a single space still gets one. An empty body still
  // keeps its line, at index 3.
  EXPECT_EQ(linesOf(wrapHTMLDocument(u" ", u""))[2], u"<h1> </h1>");
  EXPECT_EQ(linesOf(wrapHTMLDocument(u" ", u""))[3], u"");
  // Titles are escaped: the accented letter becomes a numeric reference and the double quotes
  // become entities, while the apostrophe stays.
  EXPECT_EQ(linesOf(wrapHTMLDocument(u"é's \"x\"", u""))[2], u"<h1>&#233;'s &quot;x&quot;</h1>");
}

// The rules of the sheet, one per entry: block rules a declaration per line, the others on one.
TEST(HTMLDocument, stylesheetIsTheRulesTable) {
  struct Rule {
    const char16_t* selector;
    // True writes each declaration on its own line, indented by four spaces; false gives the form
    // \"p { margin: 0.4em 0; }\".
    bool block;
    std::vector<const char16_t*> declarations;
  };
  // The order counts, since the rebuilt sheet is compared as a whole.
  const std::vector<Rule> rules = {
      {u"body",
       true,
       {u"font-family: -apple-system, BlinkMacSystemFont, 'Helvetica Neue', sans-serif",
        u"font-size: 15px", u"line-height: 1.5", u"color: #1D1D1F", u"max-width: 680px",
        u"margin: 0 auto", u"padding: 16px"}},
      {u"h1",
       false,
       {u"font-size: 1.6em", u"margin: 1em 0 0.4em", u"border-bottom: 1px solid #E0E0E0",
        u"padding-bottom: 4px"}},
      {u"h2",
       false,
       {u"font-size: 1.3em", u"margin: 0.9em 0 0.3em", u"border-bottom: 1px solid #E0E0E0",
        u"padding-bottom: 3px"}},
      {u"h3", false, {u"font-size: 1.1em", u"margin: 0.8em 0 0.2em"}},
      {u"p", false, {u"margin: 0.4em 0"}},
      {u"ul, ol", false, {u"margin: 0.4em 0", u"padding-left: 1.5em"}},
      {u"li", false, {u"margin: 0.2em 0"}},
      {u"pre",
       true,
       {u"background-color: #F5F5F5", u"padding: 10px 14px",
        u"font-family: 'SF Mono', Menlo, monospace", u"font-size: 0.88em", u"white-space: pre-wrap",
        u"margin: 0.5em 0"}},
      {u"code", false, {u"font-family: 'SF Mono', Menlo, monospace", u"font-size: 0.88em"}},
      {u"table", false, {u"border-collapse: collapse", u"margin: 0.5em 0", u"width: 100%"}},
      {u"th",
       false,
       {u"background-color: #F0F0F0", u"text-align: left", u"padding: 6px 10px",
        u"border: 1px solid #E8E8E8", u"font-weight: 600"}},
      {u"td", false, {u"padding: 6px 10px", u"border: 1px solid #E8E8E8"}},
      {u"img", false, {u"max-width: 100%"}},
  };
  kf::Text expected;
  for (const Rule& rule : rules) {
    // Line feeds go between rules only, so the sheet starts with a selector and ends with a brace.
    if (!expected.empty()) expected += u'\n';
    expected += rule.selector;
    if (rule.block) {
      expected += u" {\n";
      for (const char16_t* declaration : rule.declarations) {
        expected += u"    " + kf::Text(declaration) + u";\n";
      }
      expected += u"}";
    } else {
      expected += u" {";
      for (const char16_t* declaration : rule.declarations) {
        expected += u" " + kf::Text(declaration) + u";";
      }
      expected += u" }";
    }
  }
  EXPECT_EQ(htmlDocumentStyleSheet(), expected);
  // A count of UTF-16 units that doesn't come from the table, so an edit made alike to sheet and
  // table still fails here if it changes the length.
  EXPECT_EQ(htmlDocumentStyleSheet().size(), 1073u);
}

}  // namespace
}  // namespace kestrow::formatting
