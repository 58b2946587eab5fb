#pragma once

#include "platform/base/Text.h"

namespace kestrow::formatting {

// The complete page a note's HTML is handed to other applications in (the clipboard's HTML
// flavour, exports): a doctype line, the head with the built-in stylesheet, the escaped title
// as "<h1>" when it is not empty, `body` unchanged, and the closing line, joined with "\n"
// (none at the end). Pure; any thread.
// The built-in style sheet of those pages (1073 characters, no final line feed).
[[nodiscard]] kf::TextView htmlDocumentStyleSheet();

[[nodiscard]] kf::Text wrapHTMLDocument(kf::TextView title, kf::TextView body);

}  // namespace kestrow::formatting
