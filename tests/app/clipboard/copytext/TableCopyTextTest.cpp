/*
 * Checks how a table block copies in the table formats and, when the table follows the document,
 * in the document formats. The tests write a table as note markup and pass it through tableCopy(),
 * which loads the note, finds its first table and copies that. The main question is whether a
 * formula cell copies as its source or as its result; the last test covers rows whose length does
 * not match the columns.
 */
#include "app/clipboard/copytext/TableCopyText.h"

#include <gtest/gtest.h>

#include "app/rendered/tables/TableCellProjection.h"
#include "tests/app/clipboard/copytext/CopyTextTesting.h"

namespace kestrow::clipboard {
namespace {

using test::utf8;

// Returns a reference into the given vector, so the caller must keep the vector alive. A note
// without a table throws, which fails the test instead of comparing nothing.
const rendered::ChunkValue& firstTable(const std::vector<rendered::ChunkValue>& chunks) {
  for (const auto& chunk : chunks) {
    if (chunk.kind == rendered::ChunkValue::Kind::tableBlock) return chunk;
  }
  throw std::runtime_error("no table");
}

// The note and its chunks are held in locals, because the table refers to them until the copy is
// made.
std::string tableCopy(kf::TextView note, TableCopyFormat tableFormat, CopyFormat format,
                      const std::optional<kf::Text>& name = std::nullopt, bool deeper = false) {
  const auto loaded = test::loadNote(note);
  const auto chunks = test::chunksOf(loaded);
  const auto& table = firstTable(chunks);
  return utf8(tableBlockCopyText(table.items, table.columns(), name, table.format, tableFormat,
                                 deeper, loaded.instance->findDirectives.get(), std::nullopt,
                                 format));
}

// The formula multiplies the Qty of its own row: 3 * 2 = 6. A copy with 6 holds results, one with
// the braces holds sources.
constexpr char16_t formulas[] = u"&&\nItem | Qty | Total\nPear | 3 | {=Qty * 2}\n&&";

TEST(TableBlockCopyText, tableFormatsChooseSourcesOrResults) {
  const test::CopySettings settings;
  EXPECT_EQ(tableCopy(formulas, TableCopyFormat::csv, CopyFormat::markdown),
            "Item,Qty,Total\nPear,3,6");
  const std::string native = tableCopy(formulas, TableCopyFormat::kestrow, CopyFormat::markdown);
  EXPECT_NE(native.find("{=Qty * 2}"), std::string::npos) << native;
  // The table's own format wins over plain text here, and the given name is left out.
  const std::string markdown =
      tableCopy(formulas, TableCopyFormat::markdown, CopyFormat::plainText, u"Named");
  EXPECT_NE(markdown.find("{=Qty * 2}"), std::string::npos) << markdown;
  EXPECT_EQ(markdown.find("Named"), std::string::npos) << markdown;
}

TEST(TableBlockCopyText, followsTheDocumentFormat) {
  const test::CopySettings settings;
  EXPECT_EQ(tableCopy(formulas, TableCopyFormat::matchDocument, CopyFormat::plainText, u"Fruit"),
            "Fruit\nItem\tQty\tTotal\nPear\t3\t6");
  // Markdown keeps the formula's source, while html, with the same table layout, and plain text
  // write the result.
  EXPECT_EQ(tableCopy(formulas, TableCopyFormat::matchDocument, CopyFormat::markdown, u"Fruit"),
            "## Fruit\n| Item | Qty | Total |\n| --- | --- | --- |\n| Pear | 3 | {=Qty * 2} |");
  EXPECT_EQ(tableCopy(formulas, TableCopyFormat::matchDocument, CopyFormat::html, u"Fruit", true),
            "### Fruit\n| Item | Qty | Total |\n| --- | --- | --- |\n| Pear | 3 | 6 |");
  const std::string native =
      tableCopy(formulas, TableCopyFormat::matchDocument, CopyFormat::kestrow);
  EXPECT_TRUE(native.starts_with("&&\n") && native.ends_with("\n&&")) << native;
}

TEST(TableBlockCopyText, dataRowsAreFittedToTheColumns) {
  const test::CopySettings settings;
  // The row "1" is filled up with an empty cell, and the row with three cells loses its third.
  EXPECT_EQ(tableCopy(u"&&\na | b\n1\n2 | 3 | 4\n&&", TableCopyFormat::matchDocument,
                      CopyFormat::markdown),
            "| a | b |\n| --- | --- |\n| 1 |  |\n| 2 | 3 |");
  // A table with only a header still gets its separator line.
  EXPECT_EQ(tableCopy(u"&&\na | b\n&&", TableCopyFormat::matchDocument, CopyFormat::markdown),
            "| a | b |\n| --- | --- |");

  // A cell made by hand with two different texts, which shows which one each function reads.
  rendered::tables::TableFormulaSourceProjector::Cell x;
  x.resolution.bakedSource = u"{=1+1}";
  x.projectedSource = u"2";
  const std::vector<kf::Text> columns{u"a", u"b"};
  // One cell for two columns is padded with an empty text; below, three cells are cut to two.
  EXPECT_EQ(tableRowBakedSources({x}, columns), (std::vector<kf::Text>{u"{=1+1}", u""}));
  EXPECT_EQ(tableRowProjectedSources({x, x, x}, columns), (std::vector<kf::Text>{u"2", u"2"}));
}

}  // namespace
}  // namespace kestrow::clipboard
