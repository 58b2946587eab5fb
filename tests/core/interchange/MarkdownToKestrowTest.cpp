/*
 * Pins the exact text the Markdown converter writes, from single lines to fences, quotes and
 * tables. A small helper supplies the default prefixes and the table format, and the main test
 * feeds it a table of inputs with their full expected output. The other tests vary what the helper
 * fixes: the table format, and a prefix mapping with one entry changed and one removed.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/interchange/MarkdownToKestrow.h"

namespace kestrow::interchange {
namespace {

using markup::PrefixMapping;
using markup::TableFormat;

// Fixes the prefixes to the defaults, so a test that needs its own mapping has to call the
// converter directly.
kf::Text converted(kf::TextView markdown, TableFormat format = TableFormat::kestrow) {
  return MarkdownToKestrow::convert(markdown, PrefixMapping::defaultMapping(), format);
}

TEST(MarkdownToKestrow, convertsEachConstructWithTheDefaultPrefixes) {
  struct Case {
    const char* name;
    kf::Text markdown;
    // Compared in full, so line breaks count: a trailing one stays, a line of only spaces becomes
    // empty, and a lone separator row leaves nothing at all.
    kf::Text expected;
  };
  // Indents of list items come out in steps of two spaces: three spaces give two, and four spaces
  // or a tab give four. A single quoted line gets a prefix, several in a row get a delimited
  // block, and a blank line ends the group. A fence closes only on its own mark at no less than
  // its opening length, so three backticks inside a four-backtick fence remain content. An
  // unclosed fence keeps its trailing blank lines and is closed after them.
  const std::vector<Case> cases{
      {.name = "heading", .markdown = u"## Title", .expected = u"# Title"},
      {.name = "closing hashes", .markdown = u"# Title #", .expected = u"# Title"},
      {.name = "hash ending the text", .markdown = u"# C#", .expected = u"# C"},
      {.name = "empty heading", .markdown = u"#", .expected = u"# "},
      {.name = "hash before a letter", .markdown = u"#tag", .expected = u"#tag"},
      {.name = "seven hashes", .markdown = u"####### x", .expected = u"####### x"},
      {.name = "heading indented four", .markdown = u"    # x", .expected = u"``\n# x\n``"},
      {.name = "setext equals", .markdown = u"Title\n===", .expected = u"# Title"},
      {.name = "setext takes anything", .markdown = u"# Title\n---", .expected = u"# # Title"},
      {.name = "rule after a blank line", .markdown = u"\n---", .expected = u"\n~"},
      {.name = "rules", .markdown = u"---\n\n* * *\n\n___", .expected = u"~\n\n~\n\n~"},
      {.name = "image",
       .markdown = u"  ![alt](https://x.org/a.png)  ",
       .expected = u"@ https://x.org/a.png"},
      {.name = "image without url", .markdown = u"![alt]()", .expected = u"![alt]()"},
      {.name = "image in a sentence",
       .markdown = u"see ![a](b.png)",
       .expected = u"see ![a](b.png)"},
      {.name = "done task", .markdown = u"- [x] done", .expected = u"- done"},
      {.name = "open task", .markdown = u"* [ ] todo", .expected = u"+ todo"},
      {.name = "plus tasks", .markdown = u"+ [X] a\n+ [ ] b", .expected = u"- a\n+ b"},
      {.name = "bullets", .markdown = u"- a\n* b\n+ c", .expected = u"* a\n* b\n* c"},
      {.name = "nested bullets",
       .markdown = u"   - three\n    - four\n\t- tab",
       .expected = u"  * three\n    * four\n    * tab"},
      {.name = "numbered",
       .markdown = u"12. twelve\n  1. nested",
       .expected = u"% twelve\n  % nested"},
      {.name = "other digits", .markdown = u"\u0663. three", .expected = u"% three"},
      {.name = "paren delimiter", .markdown = u"1) one", .expected = u"1) one"},
      {.name = "no space after the dot", .markdown = u"1.5 litres", .expected = u"1.5 litres"},
      {.name = "highlight quote", .markdown = u"> **Note**", .expected = u"! Note"},
      {.name = "four asterisks", .markdown = u"> ****", .expected = u"\" ****"},
      {.name = "nested quote", .markdown = u">> > deep", .expected = u"\" deep"},
      {.name = "quote group takes the first style",
       .markdown = u"> plain\n> **bold**\n\n> after",
       .expected = u"\"\"\nplain\nbold\n\"\"\n\n\" after"},
      {.name = "fenced",
       .markdown = u"```swift\nlet x = 1\n  # not a heading\n```\nafter",
       .expected = u"``swift\nlet x = 1\n  # not a heading\n``\nafter"},
      {.name = "unclosed fence",
       .markdown = u"```swift\nlet x\n\n",
       .expected = u"``swift\nlet x\n\n\n``"},
      {.name = "fence as the last line", .markdown = u"a\n~~~", .expected = u"a\n``\n``"},
      {.name = "longer fence needs a longer close",
       .markdown = u"````\n```\n````  ",
       .expected = u"``\n```\n``"},
      {.name = "tilde fence ignores backticks",
       .markdown = u"~~~\n```\n~~~",
       .expected = u"``\n```\n``"},
      {.name = "indented code loses trailing blanks",
       .markdown = u"    one\n\n\ttwo\n\npara",
       .expected = u"``\none\n\ntwo\n``\npara"},
      {.name = "table",
       .markdown = u"| a | b |\n|---|:-:|\n| 1 | 2 |\nafter",
       .expected = u"&&\na | b\n1 | 2\n&&\nafter"},
      {.name = "lone separator row", .markdown = u"|---|", .expected = u""},
      {.name = "blank lines become empty", .markdown = u"a\n \t\nb\n", .expected = u"a\n\nb\n"},
      {.name = "empty", .markdown = u"", .expected = u""},
      {.name = "inline markup unchanged",
       .markdown = u"**bold** and `code` and [l](u)",
       .expected = u"**bold** and `code` and [l](u)"},
      {.name = "carriage returns stay",
       .markdown = u"# T\r\n- a\r\n",
       .expected = u"# T\r\n* a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(converted(c.markdown), c.expected);
  }
}

// Formats other than the default name themselves after the opening delimiter. The Markdown
// separator row is dropped in all three, including the one that writes Markdown again.
TEST(MarkdownToKestrow, writesTablesInTheGivenFormatWithItsHint) {
  // The cell "x, y" contains a comma, so CSV has to quote it, while the other two formats write it
  // as it is.
  const kf::Text table = u"| a | b |\n| - | - |\n| 1 | x, y |";
  EXPECT_EQ(converted(table, TableFormat::markdown), u"&&markdown\n| a | b |\n| 1 | x, y |\n&&");
  EXPECT_EQ(converted(table, TableFormat::csv), u"&&csv\na,b\n1,\"x, y\"\n&&");
  EXPECT_EQ(converted(table, TableFormat::tsv), u"&&tsv\na\tb\n1\tx, y\n&&");
}

TEST(MarkdownToKestrow, writesWithTheUsersPrefixesAndEmptyOnesForMissingEntries) {
  // A copy, so the edits below leave the shared default mapping alone.
  PrefixMapping::Entries entries = PrefixMapping::defaultMapping().mapping();
  // Entries are keyed by the raw value of the item type, converted to text.
  entries[kf::Text(markup::rawValue(markup::ItemType::heading))] = u"=";
  entries.erase(kf::Text(markup::rawValue(markup::ItemType::bullet)));
  const kf::Text result =
      MarkdownToKestrow::convert(u"# Title\n- item", PrefixMapping(entries), TableFormat::kestrow);
  // A missing entry counts as an empty prefix, but the space after the prefix is still written,
  // hence the leading blank in " item".
  EXPECT_EQ(result, u"= Title\n item");
}

}  // namespace
}  // namespace kestrow::interchange
