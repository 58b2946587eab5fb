#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/rendered/Chunks.h"
#include "app/rendered/RenderedSection.h"
#include "app/rendered/settings/CopyFormat.h"
#include "core/markup/FindDirective.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class CalloutStore;
}

// The copy texts of the rendered note's larger parts: a whole note, a section, a category group
// and the walk over a group's chunks. They take the sections, groups and chunks as the rendered
// model holds them; whether a section is collapsed plays no part. Pictures are addressed as the
// pane finds them: in the media folder of `vault` (the open vault's folder), then the
// application's. Main thread.
namespace kestrow::clipboard {

using rendered::CategoryGroup;
using rendered::ChunkValue;
using rendered::CopyFormat;
using rendered::RenderedSection;
using rendered::RenderedSectionPtr;

// Every section's text that is not empty, one empty line between them.
[[nodiscard]] kf::Text noteCopyText(const std::vector<RenderedSectionPtr>& sections,
                                    const std::vector<markup::FindDirective>& findDirectives,
                                    const std::optional<std::filesystem::path>& vault,
                                    CopyFormat format);

// The section's native markup for `kestrow`; otherwise its heading ("# heading", the bare
// heading in plain text) and an empty line, then each group's text followed by an empty line
// when the group has items, empty lines at the end dropped.
[[nodiscard]] kf::Text sectionCopyText(const RenderedSection& section,
                                       const std::vector<markup::FindDirective>& findDirectives,
                                       const std::optional<std::filesystem::path>& vault,
                                       CopyFormat format);

// The group's header title ("## title", the bare title in plain text) when it shows one, then
// the lines of its chunks, empty lines at the end dropped.
[[nodiscard]] kf::Text categoryGroupCopyText(
    const CategoryGroup& group, const std::vector<markup::FindDirective>& findDirectives,
    const std::optional<std::filesystem::path>& vault, const markup::CalloutStore& calloutStore,
    CopyFormat format);

// The lines of a group's chunks: loose items numbered per indent level (deeper counts dropped
// when the indent goes back), named blocks and galleries under their name line ("##", "###"
// when `deeper`) with their items indented two spaces, blocks as one multi-line entry each,
// previews nothing.
[[nodiscard]] std::vector<kf::Text> chunkCopyLines(
    const std::vector<ChunkValue>& chunks, bool deeper,
    const std::vector<markup::FindDirective>& findDirectives,
    const std::optional<std::filesystem::path>& vault, const markup::CalloutStore& calloutStore,
    CopyFormat format);

// The callout definitions copies use: the stored "calloutDefinitions", else the built-in ones.
[[nodiscard]] markup::CalloutStore copyCalloutStore();

}  // namespace kestrow::clipboard
