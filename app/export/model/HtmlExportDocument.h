#pragma once

#include "platform/base/Text.h"

namespace kestrow::exporting {

// The style sheet of every exported HTML page (1073 characters, no final line feed).
[[nodiscard]] kf::TextView htmlExportStylesheet();

// A complete UTF-8 HTML page around `body` (inserted as it is): the doctype, the head with the
// style sheet, an "<h1>" of the escaped title unless the title is empty, the body and the
// closing tags, one per line, without a final line feed.
[[nodiscard]] kf::Text wrapHTMLDocument(kf::TextView title, kf::TextView body);

}  // namespace kestrow::exporting
