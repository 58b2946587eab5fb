#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/interchange/FootnoteLoweringPolicy.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::rendered {

struct ChunkValue;
class RenderedSection;

// A task handed to task applications. A named block of tasks becomes one parent whose
// sub-tasks are the block's tasks.
struct TaskExportItem {
  kf::Text title;
  bool isCompleted = false;
  std::optional<kf::Text> sectionHeading;
  std::optional<kf::Text> blockName;
  std::vector<TaskExportItem> subTasks;
  // The section's metadata merged with the task's inline metadata (the parent: the section
  // metadata of the block's first task).
  markup::MetadataValues scopedMetadata;

  bool operator==(const TaskExportItem&) const = default;
};

// The note's tasks that are not removed, in note order, cut into loose tasks and named blocks
// as the rendered pane cuts them; completed tasks only when `includeCompleted`. The titles'
// footnotes are lowered under `footnotePolicy` with the note's own pairs. `tableFormat` is the
// default table format ("defaultTableFormat"). Main thread.
[[nodiscard]] std::vector<TaskExportItem> exportVisibleNodes(
    const document::DocumentNode& document, bool includeCompleted,
    const interchange::FootnoteLoweringPolicy& footnotePolicy =
        interchange::FootnoteLoweringPolicy::passthrough(),
    markup::TableFormat tableFormat = markup::TableFormat::kestrow);

// The tasks of one task group's chunks under a section heading, in chunk order, as the rendered
// pane shows them: a loose task gives one item titled with its raw text, a named block one
// parent with its kept tasks as sub-tasks (completed when they all are). Removed tasks are left
// out, and completed ones unless `includeCompleted`; other chunks give nothing. No metadata is
// read: a rendered chunk carries none of the section's.
[[nodiscard]] std::vector<TaskExportItem> taskItems(const std::vector<ChunkValue>& chunks,
                                                    const std::optional<kf::Text>& sectionHeading,
                                                    bool includeCompleted);

// The tasks of every task group of the sections, in section and group order: what a task
// export sends when the note has no parsed document. The titles are the sections' texts: the
// sections of an export were built with its footnotes lowered already.
[[nodiscard]] std::vector<TaskExportItem> sectionTaskItems(
    const std::vector<std::shared_ptr<RenderedSection>>& sections, bool includeCompleted);

// The task's text without its inline metadata spans (each with one space before it), trimmed
// of spaces and tabs; the raw text unchanged when it has none.
[[nodiscard]] kf::Text exportTitle(const document::ItemNode& task);

}  // namespace kestrow::rendered
