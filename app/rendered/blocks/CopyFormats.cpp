/*
 * Translates between stored setting texts and copy formats, and combines the code or table setting
 * with the document setting. Each lookup goes through a name table; a text that is not found falls
 * back to the document format, and there to markdown.
 */
#include "app/rendered/blocks/CopyFormats.h"

#include <array>

namespace kestrow::rendered {

namespace {

// The position of the name becomes the enum value, so each table must list its names in the order
// of the enumerators: "html" is at index 4 of copyNames and 4 is CopyFormat::html. Reordering one
// side alone would change what stored texts mean.
template <class Enum, size_t N>
std::optional<Enum> fromRaw(const std::array<std::string_view, N>& names, std::string_view raw) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == raw) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 7> copyNames{"markdown", "plain",      "richText", "rtfd",
                                                    "html",     "appleNotes", "kestrow"};
constexpr std::array<std::string_view, 3> codeNames{"matchDocument", "plain", "markdown"};
constexpr std::array<std::string_view, 7> tableNames{
    "matchDocument", "kestrow", "markdown", "csv", "tsv", "semicolon", "html"};

}  // namespace

std::optional<CopyFormat> copyFormatFromRawValue(std::string_view raw) {
  return fromRaw<CopyFormat>(copyNames, raw);
}
std::optional<CodeCopyFormat> codeCopyFormatFromRawValue(std::string_view raw) {
  return fromRaw<CodeCopyFormat>(codeNames, raw);
}
std::optional<TableCopyFormat> tableCopyFormatFromRawValue(std::string_view raw) {
  return fromRaw<TableCopyFormat>(tableNames, raw);
}
// Uses the same order in reverse; the view refers to a string literal and stays valid.
std::string_view rawValue(CopyFormat format) { return copyNames[static_cast<size_t>(format)]; }

CopyFormat paneCopyFormat(std::string_view raw) {
  return copyFormatFromRawValue(raw).value_or(CopyFormat::markdown);
}

CopyFormat effectiveCodeCopyFormat(std::string_view codeRaw, std::string_view documentRaw) {
  switch (codeCopyFormatFromRawValue(codeRaw).value_or(CodeCopyFormat::matchDocument)) {
    case CodeCopyFormat::plain:
      return CopyFormat::plainText;
    case CodeCopyFormat::markdown:
      return CopyFormat::markdown;
    case CodeCopyFormat::matchDocument:
      break;
  }
  return paneCopyFormat(documentRaw);
}

std::optional<CopyFormat> codeCopyFormatOverride(std::string_view codeRaw) {
  const CodeCopyFormat format =
      codeCopyFormatFromRawValue(codeRaw).value_or(CodeCopyFormat::matchDocument);
  if (format == CodeCopyFormat::matchDocument) return std::nullopt;
  // "markdown" ends here too, while effectiveCodeCopyFormat gives CopyFormat::markdown for it.
  return CopyFormat::plainText;
}

CopyFormat tableCopyPasteboardFormat(std::string_view tableRaw, std::string_view documentRaw) {
  const std::optional<TableCopyFormat> table = tableCopyFormatFromRawValue(tableRaw);
  // With the document set to "html", "csv" gives plain text, while an unknown text gives html.
  if (table && *table != TableCopyFormat::matchDocument) return CopyFormat::plainText;
  return paneCopyFormat(documentRaw);
}

}  // namespace kestrow::rendered
