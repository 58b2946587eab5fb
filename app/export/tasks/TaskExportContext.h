#pragma once

#include <optional>
#include <vector>

#include "app/rendered/exports/TaskExport.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

using rendered::TaskExportItem;

// What every task mapper of one export is told about the note and the destination.
struct TaskExportContext {
  kf::Text noteTitle;
  // What the link back into the program names the note by; no link without it.
  std::optional<kf::Text> noteLinkName;
  // Section headings become the destination's own structure instead of a notes line.
  bool groupBySection = true;
  // The notes of each task start with the block naming the note it came from.
  bool includeBacklink = true;

  bool operator==(const TaskExportContext&) const = default;
};

// The metadata one task is mapped against: the export's, with the task's own on top. A
// sub-task takes the export's again, never its parent's own values.
[[nodiscard]] markup::MetadataValues effectiveTaskMetadata(const markup::MetadataValues& metadata,
                                                           const TaskExportItem& task);

// "From: <title>", "Section: <heading>" (only with `includeSectionLine`) and the
// "kestrow://open?name=" link, the lines present joined by "\n"; nothing when backlinks are off
// or no line is present.
[[nodiscard]] std::optional<kf::Text> makeBacklinkBlock(
    kf::TextView noteTitle, const std::optional<kf::Text>& sectionHeading,
    const std::optional<kf::Text>& noteLinkName, bool includeBacklink, bool includeSectionLine);

// The backlink block and "Source: <source>", joined by a blank line; nothing when neither is
// present. `effectiveMetadata` is the task's (for its "source").
[[nodiscard]] std::optional<kf::Text> makeTaskNotes(const TaskExportItem& task,
                                                    kf::TextView noteTitle,
                                                    const std::optional<kf::Text>& noteLinkName,
                                                    const markup::MetadataValues& effectiveMetadata,
                                                    bool includeBacklink, bool includeSectionLine);

// The notes of a task as the context asks for them (the section line only when not grouping
// by section).
[[nodiscard]] std::optional<kf::Text> makeTaskNotes(
    const TaskExportItem& task, const TaskExportContext& context,
    const markup::MetadataValues& effectiveMetadata);

// Both lists in order, each tag trimmed of spaces and tabs, empty ones skipped, and a tag whose
// lower-cased form came before dropped (the first spelling stays).
[[nodiscard]] std::vector<kf::Text> combineTaskTags(const std::vector<kf::Text>& first,
                                                    const std::vector<kf::Text>& second);

}  // namespace kestrow::exporting
