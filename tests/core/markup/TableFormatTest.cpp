/*
 * Covers reading, writing and editing tables in six text formats: two with pipes, three with other
 * delimiters, and HTML. An identifier or the text itself picks the format, a line is split into
 * cells or located as ranges, and whole tables are parsed, serialized and read back. One list of
 * split cases serves both the cell and the range test, so the two functions must agree on the
 * number of cells in a line.
 */
#include <gtest/gtest.h>

#include "core/markup/TableFormat.h"

namespace {

namespace markup = kestrow::markup;
using markup::TableFormat;
using Cells = std::vector<kf::Text>;

TEST(TableFormat, namesFormatsByIdentifier) {
  struct Case {
    std::optional<kf::TextView> identifier;
    std::optional<TableFormat> format;
  };
  // Letter case is ignored and several names may lead to one format, but spaces are not trimmed,
  // so csv after a space names nothing.
  const Case cases[] = {
      {u"MD", TableFormat::markdown},
      {u"Pipes", TableFormat::kestrow},
      {u"pipe", TableFormat::kestrow},
      {u"kestrow", TableFormat::kestrow},
      {u"csv", TableFormat::csv},
      {u"SCSV", TableFormat::semicolon},
      {u"ssv", TableFormat::semicolon},
      {u"Tab", TableFormat::tsv},
      {u"HTML", TableFormat::html},
      {u" csv", std::nullopt},
      {u"", std::nullopt},
      {std::nullopt, std::nullopt},
      {u"excel", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier ? kf::toUtf8(*c.identifier) : "absent");
    EXPECT_EQ(markup::tableFormatFromIdentifier(c.identifier), c.format);
  }
  EXPECT_EQ(markup::tableFormatFromIdentifier(u"nope", TableFormat::csv), TableFormat::csv);
  EXPECT_EQ(markup::tableFormatFromIdentifierOrDefault(std::nullopt), TableFormat::kestrow);
  // Raw values, unlike identifiers, are case-sensitive.
  EXPECT_EQ(markup::tableFormatFromRawValue(u"Markdown"), std::nullopt);
  EXPECT_EQ(markup::tableFormatFromRawValue(u"semicolon"), TableFormat::semicolon);
}

TEST(TableFormat, describesEveryFormatInSettingsOrder) {
  std::vector<kf::Text> identifiers, names;
  for (TableFormat format : markup::allTableFormats()) {
    identifiers.emplace_back(markup::rawValue(format));
    names.emplace_back(markup::displayName(format));
    EXPECT_EQ(markup::tableFormatFromRawValue(markup::rawValue(format)), format);
  }
  EXPECT_EQ(identifiers, (Cells{u"kestrow", u"markdown", u"csv", u"semicolon", u"tsv", u"html"}));
  EXPECT_EQ(names,
            (Cells{u"Kestrow (pipes)", u"Markdown", u"CSV", u"Semicolon CSV", u"TSV", u"HTML"}));
  // The format used by default has no hint keyword.
  EXPECT_EQ(markup::hintKeyword(TableFormat::kestrow), std::nullopt);
  EXPECT_EQ(markup::hintKeyword(TableFormat::tsv), kf::TextView(u"tsv"));
}

// A line with its cells as they read after any trimming and unquoting; the range test uses only
// their number.
struct SplitCase {
  kf::TextView line;
  TableFormat format;
  Cells cells;
};

// Outer pipes make empty cells in the kestrow format, while markdown drops one at either end. A
// pipe does not split when escaped, inside closed [[ ]] or braces, or joined to a combining
// accent. An opener that is never closed protects nothing, so {a | b gives two cells. In CSV a
// quote may open in mid-cell, ab"c,d"e being the one cell abc,de, an unclosed quote runs to the
// end of the line, and trimming reaches inside the quotes.
const SplitCase splitCases[] = {
    {u"a | b | c", TableFormat::kestrow, {u"a", u"b", u"c"}},
    {u"| a | b |", TableFormat::kestrow, {u"", u"a", u"b", u""}},
    {u"a \\| b", TableFormat::kestrow, {u"a \\| b"}},
    {u"[[x|y]] | z", TableFormat::kestrow, {u"[[x|y]]", u"z"}},
    {u"{=a|b} | c", TableFormat::kestrow, {u"{=a|b}", u"c"}},
    {u"{a | b", TableFormat::kestrow, {u"{a", u"b"}},
    {u"[[x|", TableFormat::kestrow, {u"[[x", u""}},
    {u"{{x|y}|z} | w", TableFormat::kestrow, {u"{{x|y}|z}", u"w"}},
    {u"x\\", TableFormat::kestrow, {u"x\\"}},
    {u"", TableFormat::kestrow, {u""}},
    {u"a |\u0301 b", TableFormat::kestrow, {u"a |\u0301 b"}},
    {u"| a | b |", TableFormat::markdown, {u"a", u"b"}},
    {u"  | a | b |  ", TableFormat::markdown, {u"a", u"b"}},
    {u"a | b", TableFormat::markdown, {u"a", u"b"}},
    {u"|a", TableFormat::markdown, {u"a"}},
    {u"|", TableFormat::markdown, {u""}},
    {u"| a || b |", TableFormat::markdown, {u"a", u"", u"b"}},
    {u"a,\"b,c\",d", TableFormat::csv, {u"a", u"b,c", u"d"}},
    {u"\"say \"\"hi\"\"\",x", TableFormat::csv, {u"say \"hi\"", u"x"}},
    {u"ab\"c,d\"e", TableFormat::csv, {u"abc,de"}},
    {u"a,\"b,c", TableFormat::csv, {u"a", u"b,c"}},
    {u"a,,b", TableFormat::csv, {u"a", u"", u"b"}},
    {u"\" a \",b", TableFormat::csv, {u"a", u"b"}},
    {u"a;\"b;c\";d,e", TableFormat::semicolon, {u"a", u"b;c", u"d,e"}},
    {u"a\t\tb", TableFormat::tsv, {u"a", u"", u"b"}},
    {u"a\\tb", TableFormat::tsv, {u"a\\tb"}},
    {u" a | b ", TableFormat::html, {u" a | b "}},
};

TEST(TableFormat, splitsRowLinesIntoCells) {
  for (const SplitCase& c : splitCases) {
    SCOPED_TRACE(kf::toUtf8(c.line) + " as " + kf::toUtf8(markup::rawValue(c.format)));
    EXPECT_EQ(markup::splitCells(c.line, c.format), c.cells);
  }
}

TEST(TableFormat, locatesOneRangePerCellOverTheRawText) {
  for (const SplitCase& c : splitCases) {
    SCOPED_TRACE(kf::toUtf8(c.line) + " as " + kf::toUtf8(markup::rawValue(c.format)));
    const auto ranges = markup::cellRanges(c.line, c.format);
    // Empty cells have a range too, so ranges and cells can be paired by index.
    ASSERT_EQ(ranges.size(), c.cells.size());
    for (const kf::Range& range : ranges) {
      EXPECT_GE(range.location, 0);
      EXPECT_LE(range.end(), std::ssize(c.line));
    }
  }
  // The raw text keeps quotes and the spaces around the cell.
  struct Case {
    kf::TextView line;
    TableFormat format;
    std::vector<kf::Range> ranges;
  };
  // Locations count UTF-16 units: the emoji takes two, the tab is unit 2 and the next cell starts
  // at 3. The empty cell after the last comma lies at 8, the end of the line, with length 0.
  const Case cases[] = {
      {u"a |  b  | c", TableFormat::kestrow, {{0, 2}, {3, 5}, {9, 2}}},
      {u"  | a | b |  ", TableFormat::markdown, {{3, 3}, {7, 3}}},
      {u"x,\"y,z\",", TableFormat::csv, {{0, 1}, {2, 5}, {8, 0}}},
      {u"\U0001F600\ta", TableFormat::tsv, {{0, 2}, {3, 1}}},
      {u"<td>x</td>", TableFormat::html, {{0, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line));
    EXPECT_EQ(markup::cellRanges(c.line, c.format), c.ranges);
  }
}

TEST(TableFormat, recognisesSeparatorRowsOfPipeFormatsOnly) {
  struct Case {
    kf::TextView line;
    TableFormat format;
    bool separator;
  };
  // Every cell must hold dashes or colons and nothing else but spaces. The first line fails as
  // kestrow, whose outer pipes add empty cells, and passes as markdown, which drops them.
  const Case cases[] = {
      {u"| --- | :-: |", TableFormat::markdown, true},
      {u"| --- | :-: |", TableFormat::kestrow, false},
      {u"--- | :-:", TableFormat::markdown, true},
      {u"--- | :-:", TableFormat::kestrow, true},
      {u"| :--- | ---: |", TableFormat::markdown, true},
      {u"| : | - |", TableFormat::markdown, true},
      {u"| --- | |", TableFormat::markdown, false},
      {u"| --- | a |", TableFormat::markdown, false},
      {u"---,---", TableFormat::csv, false},
      {u"---", TableFormat::tsv, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line) + " as " + kf::toUtf8(markup::rawValue(c.format)));
    EXPECT_EQ(markup::isSeparatorRow(c.line, c.format), c.separator);
  }
}

TEST(TableFormat, parsesTablesDroppingBlankAndSeparatorLines) {
  EXPECT_EQ(markup::parseTable(u"| A | B |\n| --- | --- |\n\n| 1 | 2 |\n  \n| 3 | 4 |",
                               TableFormat::markdown),
            (markup::TableRows{{u"A", u"B"}, {u"1", u"2"}, {u"3", u"4"}}));
  // In CSV dashes are data, and rows may differ in length: the last keeps its single cell.
  EXPECT_EQ(markup::parseTable(u"a,b\n---,---\nc", TableFormat::csv),
            (markup::TableRows{{u"a", u"b"}, {u"---", u"---"}, {u"c"}}));
  // A CR-LF pair is one character, not a line feed: the text stays one line.
  EXPECT_EQ(markup::parseTable(u"a;b\r\nc;d", TableFormat::semicolon),
            (markup::TableRows{{u"a", u"b\r\nc", u"d"}}));
  EXPECT_TRUE(markup::parseTable(u"\n \n", TableFormat::kestrow).empty());
}

TEST(TableFormat, detectsTheDelimiterThatSplitsEveryLineAlike) {
  struct Case {
    kf::TextView text;
    std::optional<TableFormat> format;
  };
  // A delimiter fits when it splits every non-blank line into the same number of cells, more than
  // one. In the case with a tab on its first line only, tabs give 2 and 1 cells but commas 2 and
  // 2, so the answer is CSV. Where semicolon and comma both fit, semicolon is chosen. Pipes and
  // HTML are not detected.
  const Case cases[] = {
      {u"a\tb\nc\td", TableFormat::tsv},
      {u"a;b,c\nd;e,f", TableFormat::semicolon},
      {u"a,b\nc", std::nullopt},
      {u"x,y", TableFormat::csv},
      {u"a,b\n\n  \nc,d\n", TableFormat::csv},
      {u"a;b;c\nd;e\n", std::nullopt},
      {u"a\tb,c\nd,e", TableFormat::csv},
      {u"a|b", std::nullopt},
      {u"<table><tr><td>x</td></tr></table>", std::nullopt},
      {u" \n\t\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(markup::detectTableFormat(c.text), c.format);
  }
}

TEST(TableFormat, writesRowsAndTables) {
  const markup::TableRows table{{u"A", u"B"}, {u"1", u"2"}};
  EXPECT_EQ(markup::serializeTable(table, TableFormat::markdown),
            u"| A | B |\n| --- | --- |\n| 1 | 2 |");
  EXPECT_EQ(markup::serializeTable(table, TableFormat::kestrow), u"A | B\n1 | 2");
  // The delimiter, a quote or a leading space puts a cell in quotes, and quotes inside it are
  // doubled.
  EXPECT_EQ(markup::serializeRow({u"a,b", u" x", u"say \"hi\"", u"plain"}, TableFormat::csv),
            u"\"a,b\",\" x\",\"say \"\"hi\"\"\",plain");
  // The delimiter that matters is the format's own, so c,d stays bare between semicolons.
  EXPECT_EQ(markup::serializeRow({u"a;b", u"c,d"}, TableFormat::semicolon), u"\"a;b\";c,d");
  // TSV cells are not quoted: a tab inside one becomes a space, and reading back cannot restore
  // it.
  EXPECT_EQ(markup::serializeRow({u"a\tb", u"c"}, TableFormat::tsv), u"a b\tc");
  EXPECT_EQ(markup::serializeRow({u"line\nbreak"}, TableFormat::csv), u"\"line\nbreak\"");
  EXPECT_EQ(markup::serializeTable({}, TableFormat::csv), u"");
  EXPECT_EQ(markup::serializeTable({}, TableFormat::html), u"<table></table>");
}

TEST(TableFormat, delimitedRowsSurviveAWriteAndReadBack) {
  // No cell begins or ends with a space, since splitting trims even quoted cells and the rows
  // would then differ.
  const markup::TableRow row{u"a,b", u"say \"hi\"", u"", u"x;y", u"plain"};
  for (TableFormat format : {TableFormat::csv, TableFormat::semicolon}) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(format)));
    EXPECT_EQ(markup::splitCells(markup::serializeRow(row, format), format), row);
  }
}

TEST(TableFormat, rewritesChosenCellsInPlace) {
  struct Case {
    kf::TextView line;
    Cells newCells;
    // Zero-based indexes of the cells to write; one past the last cell, such as 3 in a row of
    // three, gives no result.
    std::set<std::size_t> columns;
    TableFormat format;
    std::optional<kf::Text> result;
  };
  // The new cells form a full row, so a different cell count gives no result. Text around the
  // chosen cells stays as it was, spaces included, and in a blank cell the new text follows the
  // spaces. A pipe or a leading space in a kestrow cell, or a tab in a TSV cell, also gives no
  // result, whereas CSV quotes a value that holds its delimiter.
  const Case cases[] = {
      {u"a |  b  | c", {u"a", u"B2", u"c"}, {1}, TableFormat::kestrow, u"a |  B2  | c"},
      {u"a |  b  | c", {u"a", u"x|y", u"c"}, {1}, TableFormat::kestrow, std::nullopt},
      {u"a |  b  | c", {u"a", u"b", u"c"}, {3}, TableFormat::kestrow, std::nullopt},
      {u"a |  b  | c", {u"a", u"b"}, {1}, TableFormat::kestrow, std::nullopt},
      {u"a |  b  | c", {u"a", u" b2", u"c"}, {1}, TableFormat::kestrow, std::nullopt},
      // An empty set returns the line unchanged, even though the cells differ from the line.
      {u"a |  b  | c", {u"x", u"y", u"z"}, {}, TableFormat::kestrow, u"a |  b  | c"},
      {u"| 1 | 2 |   |", {u"1", u"20", u"30"}, {1, 2}, TableFormat::markdown, u"| 1 | 20 |   30|"},
      {u"a, b ,c", {u"a", u"x,y", u"c"}, {1}, TableFormat::csv, u"a, \"x,y\" ,c"},
      {u"a;\"b\";c", {u"a", u"q", u"c"}, {1}, TableFormat::semicolon, u"a;q;c"},
      {u"a\tb\tc", {u"A", u"b", u"C"}, {0, 2}, TableFormat::tsv, u"A\tb\tC"},
      {u"a\tb", {u"a", u"x\ty"}, {1}, TableFormat::tsv, std::nullopt},
      {u"[[x|y]] | 5", {u"[[x|y]]", u"6"}, {1}, TableFormat::kestrow, u"[[x|y]] | 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line));
    EXPECT_EQ(markup::replacingCells(c.line, c.newCells, c.columns, c.format), c.result);
  }
}

TEST(TableFormatHtml, readsTheFirstTableOfPastedHtml) {
  struct Case {
    kf::TextView html;
    markup::TableRows rows;
  };
  const Case cases[] = {
      {u"<tr><td>a</td></tr>", {}},
      {u"<table><tr><td><b>A &amp; B</b></td><td>&lt;x&gt; &quot;q&quot; &#39;s&apos;</td></tr>"
       u"</table>",
       {{u"A & B", u"<x> \"q\" 's'"}}},
      {u"<TABLE><TR><TD>x</TD></TR></TABLE>", {{u"x"}}},
      {u"<table class=\"t\">\n<tr>\n<th>H1</th><th>H2</td>\n</tr>\n<tr></tr>\n"
       u"<tr><td>1<br/>\n</td><td><a href=\"u\">2</a>&nbsp;</th></tr>\n</table>"
       u"<table><tr><td>later</td></tr></table>",
       {{u"H1", u"H2"}, {u"1", u"2"}}},
      {u"<table><tr><td>&amp;lt;&copy;</td></tr>", {{u"&lt;&copy;"}}},
      // White space collapses to one space as HTML shows it; a line break tag is a space.
      {u"<table><tr><td>first\n  line</td><td>a<br>b<BR />c</td><td>x \t\r\ny</td>"
       u"<td><bread>loaf</bread></td></tr></table>",
       {{u"first line", u"a b c", u"x y", u"loaf"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.html));
    EXPECT_EQ(markup::parseTable(c.html, TableFormat::html), c.rows);
  }
}

TEST(TableFormatHtml, writesHeadAndBodyWithEscapedCells) {
  // The first row becomes the head and the others the body. Ampersands and angle brackets are
  // escaped, double quotes are not.
  EXPECT_EQ(markup::serializeTable({{u"A&B", u"<i>"}, {u"1", u"\"2\""}}, TableFormat::html),
            u"<table>\n<thead><tr><th>A&amp;B</th><th>&lt;i&gt;</th></tr></thead>\n<tbody>\n"
            u"<tr><td>1</td><td>\"2\"</td></tr>\n</tbody>\n</table>");
  // A lone header row still gets an empty body.
  EXPECT_EQ(markup::serializeTable({{u"H"}}, TableFormat::html),
            u"<table>\n<thead><tr><th>H</th></tr></thead>\n<tbody>\n</tbody>\n</table>");
  const markup::TableRows table{{u"a & b", u"<c>"}, {u"1", u"2"}};
  // Reading back joins head and body into one list of rows and undoes the escapes.
  EXPECT_EQ(markup::parseTable(markup::serializeTable(table, TableFormat::html), TableFormat::html),
            table);
}

// Each "<tr" without a "</tr>" makes the row search rescan the rest of the text: quadratic in
// the paste's length. The matcher's time limit stops the search, and the rows found before it
// remain; without the limit this test would not finish.
TEST(TableFormatHtml, aMalformedHugePasteCannotHangTheReader) {
  kf::Text html = u"<table><tr><td>a</td><td>b</td></tr>";
  // Adds 8 units each time, 480,000 in all, with no closing tag after the first row.
  for (int i = 0; i < 60000; ++i) html += u"<tr><td>";
  EXPECT_EQ(markup::parseTable(html, TableFormat::html), (markup::TableRows{{u"a", u"b"}}));
}

}  // namespace
