#pragma once

#include <optional>
#include <string_view>

#include "app/rendered/settings/CopyFormat.h"

namespace kestrow::rendered {

// The pasteboard format a code block's copy forces: none when it follows the document, plain
// text for "plain" and "markdown".
[[nodiscard]] std::optional<CopyFormat> codeCopyFormatOverride(std::string_view codeRaw);
// The pasteboard format of a whole-table copy: plain text when the table copy format is one of
// its own formats, else the document format.
[[nodiscard]] CopyFormat tableCopyPasteboardFormat(std::string_view tableRaw,
                                                   std::string_view documentRaw);

}  // namespace kestrow::rendered
