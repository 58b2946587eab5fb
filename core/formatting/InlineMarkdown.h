#pragma once

#include <functional>

#include "core/formatting/InlineExportContext.h"
#include "platform/base/Text.h"

// Lowering of an item text's own inline constructs for other programs: note links, embeds and
// metadata become Markdown (or plain text), and everything between them goes through the
// caller's transform, which therefore never sees, and never alters, a lowered span.
namespace kestrow::formatting::InlineFormatter {

// A piece of text between spans, and whether it runs to the end of the text → its output.
using MarkdownGapTransform = std::function<kf::Text(kf::TextView piece, bool runsToEnd)>;
using PlainTextGapTransform = std::function<kf::Text(kf::TextView piece)>;

// Note links become "[label](href)", code embeds code spans, media embeds images (with
// `includeMedia`), math and timer embeds their shown results (math as written with
// `preserveMathSource`), metadata nothing. A text without spans goes whole to `gapTransform`.
[[nodiscard]] kf::Text markdownInline(kf::TextView text, const InlineExportContext& context,
                                      const MarkdownGapTransform& gapTransform);

// Note links become their labels, math and timer embeds their shown results, other embeds their
// content, metadata nothing.
[[nodiscard]] kf::Text plainTextInline(kf::TextView text, const InlineExportContext& context,
                                       const PlainTextGapTransform& gapTransform);

// `text` with a backslash before every "\", "[" and "]", for Markdown link text.
[[nodiscard]] kf::Text mdLinkDisplayEscape(kf::TextView text);

}  // namespace kestrow::formatting::InlineFormatter
