#pragma once

#include <optional>

#include "core/formatting/InlineSegment.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

class MarkupParser;

// The embed classifier of the looping-timer migration: a brace text is an embed only when it
// starts with ";" and `parser` (whose timer prefix is ";") reads it, blocks enabled and nothing
// disabled, as a timer line that is neither escaped, a block delimiter nor a named-block opener.
// Every other brace text is no embed for that scan.
std::optional<formatting::InlineEmbedClassification> migrationEmbedClassifier(
    kf::TextView braceText, const MarkupParser& parser);

}  // namespace kestrow::markup
