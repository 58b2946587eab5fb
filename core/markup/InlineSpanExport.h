#pragma once

#include <memory>

#include "core/formatting/InlineExportContext.h"
#include "core/markup/ItemType.h"

namespace kestrow::markup {

class MarkupParser;

// Gives an export context the markup layer's span scanning: `scanSegments` becomes the inline
// span scanner, and `classifyEmbed` and `classifyMetadata` read brace texts with `parser` (kept
// alive by the context), `lockedTypes` and `blocksDisabled`. The context's other callbacks are
// left as they are.
void installInlineSpanScanner(formatting::InlineExportContext& context,
                              std::shared_ptr<const MarkupParser> parser, ItemTypeSet lockedTypes,
                              bool blocksDisabled);

// The inline span scanner in the shape the export context calls it.
formatting::InlineExportContext::SegmentScanner inlineSpanSegmentScanner();

}  // namespace kestrow::markup
