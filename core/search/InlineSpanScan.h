#pragma once

#include <vector>

#include "core/formatting/InlineSegment.h"
#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class MarkupParser;
}

// The opaque inline spans of an item text (note links, brace embeds, inline metadata), each with
// its source range, in text order and never overlapping. Braces are read as one line through
// `parser` with the locked types and the blocks switch, so embeds follow the user's prefixes; a
// brace starting with ":" is always read with the default prefixes (timer embeds). A span lying
// wholly inside a code span is no span. Text runs between the spans are not reported. Pure and
// safe on any thread.
namespace kestrow::search::InlineSpanScan {

[[nodiscard]] std::vector<formatting::InlineSegment> opaqueSpans(kf::TextView text,
                                                                 const markup::MarkupParser& parser,
                                                                 markup::ItemTypeSet lockedTypes,
                                                                 bool blocksDisabled);

// What a brace text (between the braces) is as an embed, or nothing.
[[nodiscard]] std::optional<formatting::InlineEmbedClassification> classifyEmbed(
    kf::TextView braceText, const markup::MarkupParser& parser, markup::ItemTypeSet lockedTypes,
    bool blocksDisabled);

// What a brace text is as inline metadata ("$ key=value; key=value"), or nothing.
[[nodiscard]] std::optional<formatting::InlineMetadataClassification> classifyMetadata(
    kf::TextView braceText, const markup::MarkupParser& parser, markup::ItemTypeSet lockedTypes,
    bool blocksDisabled);

}  // namespace kestrow::search::InlineSpanScan
