/*
 * Feeds small HTML documents to HtmlReader::read and checks the plain text, table cells, font runs
 * and paragraph styles that come back. The styling is looked up by index into the resulting text,
 * so tests that do so first assert the exact text with its line breaks. Inline styles and list
 * indents are options, and one document is read with and without them to show what they change.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/clipboard/HtmlReader.h"

namespace kestrow::clipboard {
namespace {

// Not a void function, so it cannot use ASSERT. A failed read is recorded and an empty text
// returned, which spares callers a check of the optional.
RichText readOrFail(const std::string& html) {
  auto text = HtmlReader::read(html);
  EXPECT_TRUE(text.has_value());
  return text ? std::move(*text) : RichText{};
}

TEST(HtmlReader, collapsesWhiteSpaceAndSkipsWhatABrowserDoesNotShow) {
  struct Case {
    const char* name;
    std::string html;
    std::string text;
  };
  // The UTF-16 case passes its length, 18, because the zero bytes would end a plain C string
  // early. It is a little-endian byte order mark and eight two-byte units; the unit E9 00 must
  // come out as the UTF-8 bytes C3 A9.
  const std::vector<Case> cases{
      {"spaces and line breaks", "<p>  one\n  two  </p>\n\n<p>three</p>", "one two\nthree"},
      {"br ends a line", "<div>a<br>b</div>", "a\nb"},
      {"hidden content", "<head><title>T</title><style>x</style></head><p>a</p><script>b</script>",
       "a"},
      {"no-break spaces", "<p>a&nbsp;&nbsp;b</p>", "a  b"},
      {"pre keeps its lines", "<pre>  a\n\n b</pre>", "  a\n\n b"},
      {"a UTF-16 document", std::string("\xFF\xFE<\0p\0>\0\xE9\0<\0/\0p\0>\0", 18), "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kf::toUtf8(readOrFail(c.html).text), c.text);
  }
}

TEST(HtmlReader, tableCellsKeepTheirPlaceAndTablesTheirIdentity) {
  const RichText text = readOrFail(
      "<table><tr><td>a</td><td></td></tr><tr><td>c</td><td>d</td></tr></table>"
      "<p>between</p><table><tr><td>e</td></tr></table>");
  std::vector<std::tuple<std::string, int64_t, int64_t, int64_t>> cells;
  for (const auto& range : text.paragraphStyles) {
    // Holds for every range, so the paragraph between the tables must not have one.
    ASSERT_TRUE(range.style.tableCell.has_value());
    const auto& cell = *range.style.tableCell;
    // Start and length index the reader's own text, so the slice is cut before the conversion to
    // UTF-8, which can change lengths.
    std::string content = kf::toUtf8(kf::TextView(text.text).substr(range.start, range.length));
    // A cell's range can include the line break that ends it. An empty cell may leave nothing at
    // all, and back() needs a character.
    if (!content.empty() && content.back() == '\n') content.pop_back();
    cells.emplace_back(content, cell.table, cell.row, cell.column);
  }
  using Cell = std::tuple<std::string, int64_t, int64_t, int64_t>;
  // Tables count from 1, rows and columns from 0. The empty cell is still listed, so "c" and "d"
  // keep their places.
  EXPECT_EQ(cells,
            (std::vector<Cell>{
                {"a", 1, 0, 0}, {"", 1, 0, 1}, {"c", 1, 1, 0}, {"d", 1, 1, 1}, {"e", 2, 0, 0}}));
}

TEST(HtmlReader, runsCarryEmphasisLinksAndHeadingSizes) {
  const RichText text =
      readOrFail("<h1>T</h1><p><b>b</b><i>i</i><code>c</code><a href=\"https://x.org\">l</a></p>");
  // Fixes the indices used below: T 0, line break 1, b 2, i 3, c 4, l 5.
  ASSERT_EQ(kf::toUtf8(text.text), "T\nbicl");
  const auto fontAt = [&](int64_t index) { return text.runAt(index)->font; };
  EXPECT_EQ(fontAt(0).pointSize, 24);
  EXPECT_TRUE(fontAt(2).isBold);
  EXPECT_EQ(fontAt(2).pointSize, 12);
  EXPECT_TRUE(fontAt(3).isItalic);
  EXPECT_TRUE(fontAt(4).isFixedPitch);
  EXPECT_EQ(text.runAt(5)->link, "https://x.org");
  EXPECT_FALSE(text.runAt(4)->link.has_value());
}

TEST(HtmlReader, inlineStylesAndNestedListIndentsOnlyWhenAsked) {
  const std::string html =
      "<h2 style=\"text-decoration:underline;\">H</h2><p style=\"font-family:Menlo,monospace;"
      "\">m</p><p><s>s</s><span style=\"color:#999\">g</span></p>"
      "<ul><li>a<ul><li>b</li></ul></li></ul>";
  const auto styled = HtmlReader::read(html, {.inlineStyles = true, .indentNestedLists = true});
  ASSERT_TRUE(styled.has_value());
  // The indices that follow: H 0, m 2, s 4, g 5, a 7, b 9, with line breaks between the
  // paragraphs.
  ASSERT_EQ(kf::toUtf8(styled->text), "H\nm\nsg\na\nb");
  EXPECT_TRUE(styled->runAt(0)->isUnderlined);
  EXPECT_TRUE(styled->runAt(2)->font.isFixedPitch);
  EXPECT_TRUE(styled->runAt(4)->isStrikethrough);
  // #999 is short for #999999, and 0x99 / 255 = 153 / 255 = 0.6.
  EXPECT_EQ(styled->runAt(5)->colour, (kf::Rgba{.red = 0.6, .green = 0.6, .blue = 0.6}));
  EXPECT_EQ(styled->paragraphStyleAt(7).headIndent, 0);
  // The outer list item has no indent; only the list inside it is moved in, by one step.
  EXPECT_EQ(styled->paragraphStyleAt(9).headIndent, HtmlReader::nestedListIndent);

  // The same document with default options.
  const auto plain = HtmlReader::read(html);
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->runAt(0)->isUnderlined);
  EXPECT_FALSE(plain->runAt(2)->font.isFixedPitch);
  // Struck-through elements are read either way; style attributes only when asked.
  EXPECT_TRUE(plain->runAt(4)->isStrikethrough);
  EXPECT_FALSE(plain->runAt(5)->colour.has_value());
  EXPECT_EQ(plain->paragraphStyleAt(9).headIndent, 0);
}

TEST(HtmlReader, deepNestingIsCutAndEmptyInputFails) {
  std::string deep;
  // None of the spans is closed, so each lies inside the one before. The read must succeed; what
  // is left of the text is not checked.
  for (int i = 0; i < 2000; ++i) deep += "<span>";
  deep += "deep";
  EXPECT_TRUE(HtmlReader::read(deep).has_value());
  EXPECT_FALSE(HtmlReader::read("").has_value());
}

}  // namespace
}  // namespace kestrow::clipboard
