#pragma once

#include "core/formatting/InlineExportContext.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {

// `text` safe inside HTML text and attribute values: the double quote, "&", "<" and ">" become
// entities, every scalar from U+0080 up a decimal character reference ("é" → "&#233;"); the
// apostrophe and the rest of ASCII stay. A lone surrogate becomes "&#65533;".
[[nodiscard]] kf::Text htmlEscaped(kf::TextView text);

}  // namespace kestrow::formatting

// HTML fragments (no document or wrapper) of an item text, for copies and exports.
namespace kestrow::formatting::InlineFormatter {

// Emphasis and code only; a format lying inside text already written adds nothing, so nested
// and crossing formats never produce overlapping tags.
[[nodiscard]] kf::Text toHTMLLegacy(kf::TextView text);

// Formats, note links (anchors of class "note-link") and embeds by their type; inline metadata
// is dropped.
[[nodiscard]] kf::Text toHTML(kf::TextView text, const InlineExportContext& context);

// For inline formatting switched off: the raw text escaped, markers shown as typed, with only
// note links and embeds rendered and metadata dropped.
[[nodiscard]] kf::Text spansOnlyHTML(kf::TextView text, const InlineExportContext& context);

}  // namespace kestrow::formatting::InlineFormatter
