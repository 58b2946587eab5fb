#pragma once

#include <string>
#include <vector>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetBlocks.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/ReservedMetadataKey.h"

// The "Escape", comments-and-rules and "Metadata" sections, written with the user's prefixes.
namespace kestrow::cheatsheet {

[[nodiscard]] SectionBlocks escapeSection(const CheatSheetView& view);
[[nodiscard]] SectionBlocks commentsAndBreaksSection(const CheatSheetView& view);

// One row of the metadata section's key reference.
struct MetadataKeyEntry {
  markup::ReservedMetadataKey::Semantic semantic;
  kf::Text name;
  kf::Text description;
};
// tags, source, due, status and priority, described in the language of the first use.
[[nodiscard]] const std::vector<MetadataKeyEntry>& commonMetadataKeys();
// The first example's note metadata: its tags, source and due date and one free-form line.
[[nodiscard]] const markup::MetadataValues& sampleNoteMetadata();
// The sample address of the metadata and media examples.
[[nodiscard]] std::string sampleSourceAddress();
// The address the key reference link opens; none when the guide's address is no valid URL.
[[nodiscard]] std::optional<std::string> keyReferenceAddress(std::string_view address);
// The guide to metadata keys on the project's site.
inline constexpr char metadataGuideAddress[] = "https://norv.com/kestrow/metadata";

[[nodiscard]] SectionBlocks metadataSection(const CheatSheetView& view);

}  // namespace kestrow::cheatsheet
