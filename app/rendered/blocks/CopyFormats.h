#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrow::rendered {

// The document copy formats; raw values "markdown", "plain", "richText", "rtfd", "html",
// "appleNotes", "kestrow".
enum class CopyFormat : uint8_t { markdown, plainText, richText, rtfd, html, appleNotes, kestrow };
// The code copy formats: "matchDocument", "plain", "markdown".
enum class CodeCopyFormat : uint8_t { matchDocument, plain, markdown };
// The table copy formats: "matchDocument", "kestrow", "markdown", "csv", "tsv", "semicolon",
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

// Exact, case-sensitive; none for any other text.
[[nodiscard]] std::optional<CopyFormat> copyFormatFromRawValue(std::string_view raw);
[[nodiscard]] std::optional<CodeCopyFormat> codeCopyFormatFromRawValue(std::string_view raw);
[[nodiscard]] std::optional<TableCopyFormat> tableCopyFormatFromRawValue(std::string_view raw);
[[nodiscard]] std::string_view rawValue(CopyFormat format);

// The document format the rendered pane's copies use: a stored text that names no format reads
// as markdown.
[[nodiscard]] CopyFormat paneCopyFormat(std::string_view raw);
// The format a code block copies in: "plain" as plain text, "markdown" as Markdown,
// "matchDocument" (or an unknown text) as the document format.
[[nodiscard]] CopyFormat effectiveCodeCopyFormat(std::string_view codeRaw,
                                                 std::string_view documentRaw);
// The pasteboard format a code block's copy forces: none when it follows the document, plain
// text for "plain" and "markdown".
[[nodiscard]] std::optional<CopyFormat> codeCopyFormatOverride(std::string_view codeRaw);
// The pasteboard format of a whole-table copy: plain text when the table copy format is one of
// its own formats, else the document format.
[[nodiscard]] CopyFormat tableCopyPasteboardFormat(std::string_view tableRaw,
                                                   std::string_view documentRaw);

}  // namespace kestrow::rendered
