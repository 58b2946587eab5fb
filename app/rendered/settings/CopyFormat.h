#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrow::markup {
enum class TableFormat : uint8_t;  // core/markup/TableFormat.h
}

// The formats copies from the rendered pane are written in, as the settings store them.
namespace kestrow::rendered {

// Document copy formats, in the order the settings list them; the first is the fallback. Raw
// values "markdown", "plain", "richText", "rtfd", "html", "appleNotes", "kestrow".
enum class CopyFormat : uint8_t { markdown, plainText, richText, rtfd, html, appleNotes, kestrow };
// Image copy formats; the first is the fallback. Raw values "matchDocument", "image",
// "markdown", "kestrow", "url".
enum class ImageCopyFormat : uint8_t { matchDocument, image, markdown, kestrow, url };
// Code copy formats: "matchDocument", "plain", "markdown".
enum class CodeCopyFormat : uint8_t { matchDocument, plain, markdown };
// Table copy formats: "matchDocument", "kestrow", "markdown", "csv", "tsv", "semicolon",
// "html".
enum class TableCopyFormat : uint8_t {
  matchDocument,
  kestrow,
  markdown,
  csv,
  tsv,
  semicolon,
  html
};

// The stored text of a format.
[[nodiscard]] std::string_view rawValue(CopyFormat format);
[[nodiscard]] std::string_view rawValue(ImageCopyFormat format);
// The format a stored text names (exactly, case included); none for any other text.
[[nodiscard]] std::optional<CopyFormat> copyFormatFromRaw(std::string_view raw);
[[nodiscard]] std::optional<ImageCopyFormat> imageCopyFormatFromRaw(std::string_view raw);
[[nodiscard]] std::optional<CodeCopyFormat> codeCopyFormatFromRaw(std::string_view raw);
[[nodiscard]] std::optional<TableCopyFormat> tableCopyFormatFromRaw(std::string_view raw);
// The same, falling back to the first case (markdown for documents).
[[nodiscard]] CopyFormat copyFormatOrFirst(std::string_view raw);
[[nodiscard]] ImageCopyFormat imageCopyFormatOrFirst(std::string_view raw);

// Whether an image copy in `format` puts the image data: for matchDocument and image.
[[nodiscard]] bool includesImageData(ImageCopyFormat format);
// The table format a table copy format names; none for matchDocument (the table follows the
// document format).
[[nodiscard]] std::optional<markup::TableFormat> tableFormat(TableCopyFormat format);
// The document format a single image's copy text is built in: markdown and kestrow their own,
// url plain text, matchDocument the document's; none for image, which puts the image data (or
// the media's address when there is none).
[[nodiscard]] std::optional<CopyFormat> imageCopyTextFormat(ImageCopyFormat format,
                                                            CopyFormat document);

}  // namespace kestrow::rendered
