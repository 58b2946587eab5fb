#pragma once

#include "platform/base/Text.h"

// Markdown copies as an HTML fragment for the HTML flavour of the clipboard: one element per
// line of the same subset the styled-text conversion reads, every text escaped, no wrapper.
namespace kestrow::clipboard {

// The fragment of `markdown`: headings, list items (tasks with a disabled checkbox), quotations,
// table rows ("<tr>", without a table element), code blocks ("<pre><code>", with the fence's
// language as class "language-…") and paragraphs, joined with "\n"; blank lines and table
// separator rows give nothing, and an unclosed code block is closed at the end.
[[nodiscard]] kf::Text markdownToHTML(kf::TextView markdown);

// The content of a quotation line (the text after "> "): its emphasis markers removed in pairs,
// escaped, in "<strong>" when "**" pairs occurred, then in "<em>" when "*" pairs did.
[[nodiscard]] kf::Text quoteLineHTML(kf::TextView text);

}  // namespace kestrow::clipboard
