#include "app/rendered/exports/TaskExport.h"

#include <algorithm>
#include <iterator>

#include "app/rendered/Chunks.h"
#include "app/rendered/RenderedSection.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "core/document/InlineMetadata.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

const markup::MetadataValues& sectionMetadataOf(const document::ItemNode& item,
                                                const document::DocumentNode& document) {
  const std::optional<int64_t>& line = item.cachedSectionHeadingLine();
  if (!line) return markup::MetadataValues::empty();
  const auto& all = document.sectionMetadata();
  const auto found = all.find(*line);
  return found == all.end() ? markup::MetadataValues::empty() : found->second;
}

TaskExportItem taskItem(const document::ItemNode& task, const document::DocumentNode& document,
                        const std::optional<kf::Text>& blockName) {
  return {.title = exportTitle(task),
          .isCompleted = task.isCompleted(),
          .sectionHeading = task.cachedSectionHeading(),
          .blockName = blockName,
          .subTasks = {},
          .scopedMetadata =
              sectionMetadataOf(task, document).merging(document::inlineMetadata(task.content()))};
}

bool isTab(char16_t unit) { return unit == u' ' || unit == u'\t'; }

}  // namespace

std::vector<TaskExportItem> exportVisibleNodes(const document::DocumentNode& document,
                                               bool includeCompleted,
                                               markup::TableFormat tableFormat) {
  kf::assertMain();
  std::vector<ItemNodePtr> tasks;
  for (const ItemNodePtr& item : sync::SyncEngine::flattenedItems(document)) {
    if (item->type() == markup::ItemType::task && !item->isRemoved()) tasks.push_back(item);
  }
  std::vector<TaskExportItem> exported;
  for (const ChunkValue& chunk : makeChunks(tasks, tableFormat)) {
    if (chunk.kind == ChunkValue::Kind::loose) {
      const document::ItemNode& task = *chunk.items.front();
      if (task.isCompleted() && !includeCompleted) continue;
      exported.push_back(taskItem(task, document, std::nullopt));
    } else if (chunk.kind == ChunkValue::Kind::namedBlock && !chunk.items.empty()) {
      std::vector<TaskExportItem> subTasks;
      for (const ItemNodePtr& task : chunk.items) {
        if (task->isCompleted() && !includeCompleted) continue;
        subTasks.push_back(taskItem(*task, document, chunk.name()));
      }
      if (subTasks.empty()) continue;
      // The block's first task gives the heading and metadata, exported or not.
      const document::ItemNode& first = *chunk.items.front();
      const bool allCompleted = std::all_of(subTasks.begin(), subTasks.end(),
                                            [](const TaskExportItem& t) { return t.isCompleted; });
      exported.push_back({.title = chunk.name().value_or(kf::Text()),
                          .isCompleted = allCompleted,
                          .sectionHeading = first.cachedSectionHeading(),
                          .blockName = chunk.name(),
                          .subTasks = std::move(subTasks),
                          .scopedMetadata = sectionMetadataOf(first, document)});
    }
  }
  return exported;
}

std::vector<TaskExportItem> taskItems(const std::vector<ChunkValue>& chunks,
                                      const std::optional<kf::Text>& sectionHeading,
                                      bool includeCompleted) {
  const auto kept = [includeCompleted](const document::ItemNode& task) {
    return !task.isRemoved() && (includeCompleted || !task.isCompleted());
  };
  const auto itemOf = [&sectionHeading](const document::ItemNode& task,
                                        const std::optional<kf::Text>& blockName) {
    return TaskExportItem{.title = task.contentRawText(),
                          .isCompleted = task.isCompleted(),
                          .sectionHeading = sectionHeading,
                          .blockName = blockName,
                          .subTasks = {},
                          .scopedMetadata = markup::MetadataValues::empty()};
  };
  std::vector<TaskExportItem> items;
  for (const ChunkValue& chunk : chunks) {
    if (chunk.kind == ChunkValue::Kind::loose) {
      if (chunk.items.empty() || !kept(*chunk.items.front())) continue;
      items.push_back(itemOf(*chunk.items.front(), std::nullopt));
    } else if (chunk.kind == ChunkValue::Kind::namedBlock) {
      const std::optional<kf::Text> name = chunk.name();
      std::vector<TaskExportItem> subTasks;
      for (const ItemNodePtr& task : chunk.items) {
        if (kept(*task)) subTasks.push_back(itemOf(*task, name));
      }
      if (subTasks.empty()) continue;
      const bool allCompleted = std::all_of(subTasks.begin(), subTasks.end(),
                                            [](const TaskExportItem& t) { return t.isCompleted; });
      items.push_back({.title = name.value_or(kf::Text()),
                       .isCompleted = allCompleted,
                       .sectionHeading = sectionHeading,
                       .blockName = name,
                       .subTasks = std::move(subTasks),
                       .scopedMetadata = markup::MetadataValues::empty()});
    }
  }
  return items;
}

std::vector<TaskExportItem> sectionTaskItems(
    const std::vector<std::shared_ptr<RenderedSection>>& sections, bool includeCompleted) {
  std::vector<TaskExportItem> items;
  for (const auto& section : sections) {
    if (!section) continue;
    const std::optional<kf::Text> heading = section->heading();
    for (const CategoryGroupPtr& group : section->categoryGroups()) {
      if (!group || group->type() != markup::ItemType::task) continue;
      auto taken = taskItems(group->chunkNodes(), heading, includeCompleted);
      std::move(taken.begin(), taken.end(), std::back_inserter(items));
    }
  }
  return items;
}

kf::Text exportTitle(const document::ItemNode& task) {
  const kf::Text& raw = task.contentRawText();
  std::vector<kf::Range> ranges;
  for (const formatting::InlineSegment& segment : task.content().segmentView()) {
    const auto* metadata = segment.getIf<formatting::InlineMetadataSpan>();
    if (metadata != nullptr) ranges.push_back(metadata->sourceRange);
  }
  if (ranges.empty()) return raw;
  std::sort(ranges.begin(), ranges.end(),
            [](const kf::Range& a, const kf::Range& b) { return a.location > b.location; });
  kf::Text title = raw;
  const auto size = static_cast<int64_t>(title.size());
  for (kf::Range range : ranges) {
    if (!range.isFound() || range.location < 0 || range.location >= size) continue;
    range.length = std::min(range.length, static_cast<int64_t>(title.size()) - range.location);
    if (range.length < 0) continue;
    if (range.location > 0 && title[static_cast<size_t>(range.location - 1)] == u' ') {
      --range.location;
      ++range.length;
    }
    title.erase(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
  }
  size_t start = 0;
  size_t end = title.size();
  while (start < end && isTab(title[start])) ++start;
  while (end > start && isTab(title[end - 1])) --end;
  return title.substr(start, end - start);
}

}  // namespace kestrow::rendered
