#pragma once

#include <optional>
#include <vector>

#include "app/export/model/ExportVocabulary.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// A destination's configured tags text split at ",", pieces trimmed of spaces and tabs, empty
// ones dropped; duplicates kept.
[[nodiscard]] std::vector<kf::Text> parseConfiguredTags(const std::optional<kf::Text>& text);
// Trimmed tags without empty ones and without case-insensitive repeats (the first spelling
// stays).
[[nodiscard]] std::vector<kf::Text> dedupeTags(const std::vector<kf::Text>& tags);
// The tags one export sends, joined by "," without spaces: the note's and the configured ones
// as `mode` says.
[[nodiscard]] kf::Text mergeTags(TagMergeMode mode, const std::vector<kf::Text>& noteTags,
                                 const std::optional<kf::Text>& configured);

}  // namespace kestrow::exporting
