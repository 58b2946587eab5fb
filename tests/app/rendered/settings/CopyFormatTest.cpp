/*
 * Checks that copy-format settings translate into what they select: raw setting texts into
 * document formats, image choices into an image flag plus an optional text format, and table
 * choices into an optional markup format. The expectations sit in tables walked by loops, so a
 * newly added enumerator stays untested until it gets a row.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/rendered/settings/CopyFormat.h"
#include "core/markup/TableFormat.h"

namespace kestrow::rendered {
namespace {

TEST(CopyFormats, theImageAndTableFormatsMapToWhatTheyName) {
  EXPECT_EQ(copyFormatFromRaw("plain"), CopyFormat::plainText);
  // The stored spelling can differ from the enumerator's name, and an unknown text gives nullopt
  // instead of a default format.
  EXPECT_EQ(copyFormatFromRaw("plainText"), std::nullopt);

  struct ImageCase {
    ImageCopyFormat format;
    bool includesImageData;
    std::optional<CopyFormat> textFormat;  // for a document copied as rich text
  };
  // matchDocument takes over the document format passed in the loop, here richText. image has no
  // text part, hence nullopt.
  const ImageCase images[] = {
      {ImageCopyFormat::matchDocument, true, CopyFormat::richText},
      {ImageCopyFormat::image, true, std::nullopt},
      {ImageCopyFormat::markdown, false, CopyFormat::markdown},
      {ImageCopyFormat::kestrow, false, CopyFormat::kestrow},
      {ImageCopyFormat::url, false, CopyFormat::plainText},
  };
  for (const ImageCase& c : images) {
    SCOPED_TRACE(std::string(rawValue(c.format)));
    EXPECT_EQ(includesImageData(c.format), c.includesImageData);
    EXPECT_EQ(imageCopyTextFormat(c.format, CopyFormat::richText), c.textFormat);
  }

  using markup::TableFormat;
  // matchDocument expects nullopt because it names no table format of its own.
  const std::pair<TableCopyFormat, std::optional<TableFormat>> tables[] = {
      {TableCopyFormat::matchDocument, std::nullopt},
      {TableCopyFormat::kestrow, TableFormat::kestrow},
      {TableCopyFormat::markdown, TableFormat::markdown},
      {TableCopyFormat::csv, TableFormat::csv},
      {TableCopyFormat::tsv, TableFormat::tsv},
      {TableCopyFormat::semicolon, TableFormat::semicolon},
      {TableCopyFormat::html, TableFormat::html},
  };
  for (const auto& [format, table] : tables) EXPECT_EQ(tableFormat(format), table);
  EXPECT_EQ(tableFormat(*tableCopyFormatFromRaw("kestrow")), TableFormat::kestrow);
}

}  // namespace
}  // namespace kestrow::rendered
