/*
 * Maps the stored copy settings of code blocks and tables to a pasteboard format; a setting that
 * names no known format counts as matching the document, so the copy falls back instead of
 * failing.
 */
#include "app/rendered/blocks/BlockCopyFormats.h"

namespace kestrow::rendered {

std::optional<CopyFormat> codeCopyFormatOverride(std::string_view codeRaw) {
  const CodeCopyFormat format =
      codeCopyFormatFromRaw(codeRaw).value_or(CodeCopyFormat::matchDocument);
  if (format == CodeCopyFormat::matchDocument) return std::nullopt;
  return CopyFormat::plainText;
}

CopyFormat tableCopyPasteboardFormat(std::string_view tableRaw, std::string_view documentRaw) {
  const std::optional<TableCopyFormat> table = tableCopyFormatFromRaw(tableRaw);
  if (table && *table != TableCopyFormat::matchDocument) return CopyFormat::plainText;
  return copyFormatOrFirst(documentRaw);
}

}  // namespace kestrow::rendered
