/*
 * Turns a note's tasks into export items by two routes: exportVisibleNodes starts from the parsed
 * document, while sectionTaskItems and taskItems start from chunks already rendered. Both cut
 * inline metadata out of the titles with cutMetadata, but only the document route lowers footnotes
 * and fills in the metadata in scope. That route works out the titles for the whole note first,
 * keyed by line number, and looks them up while it walks the chunks. On both routes a named block
 * becomes a parent whose completion is derived from the sub-tasks that were kept.
 */
#include "app/rendered/exports/TaskExport.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <variant>

#include "app/rendered/Chunks.h"
#include "app/rendered/RenderedSection.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "core/document/InlineMetadata.h"
#include "core/document/ItemFootnotes.h"
#include "core/document/ItemNode.h"
#include "core/interchange/FootnoteLowering.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

// Looks the metadata up by the line of the task's section heading. A task under no heading, or
// under a heading without metadata, gets the empty value. The result is a reference, to be used
// while the document is still there.
const markup::MetadataValues& sectionMetadataOf(const document::ItemNode& item,
                                                const document::DocumentNode& document) {
  const std::optional<int64_t>& line = item.cachedSectionHeadingLine();
  if (!line) return markup::MetadataValues::empty();
  const auto& all = document.sectionMetadata();
  const auto found = all.find(*line);
  return found == all.end() ? markup::MetadataValues::empty() : found->second;
}

// Builds a loose task or a sub-task, never a block's parent: the sub-tasks stay empty, and
// `blockName` is set only for a task inside a named block.
TaskExportItem taskItem(const document::ItemNode& task, kf::Text title,
                        const document::DocumentNode& document,
                        const std::optional<kf::Text>& blockName) {
  return {.title = std::move(title),
          .isCompleted = task.isCompleted(),
          .sectionHeading = task.cachedSectionHeading(),
          .blockName = blockName,
          .subTasks = {},
          .scopedMetadata =
              sectionMetadataOf(task, document).merging(document::inlineMetadata(task.content()))};
}

// True for a space as well as a tab. Line feeds and other white space do not count, so trimming
// leaves them in place.
bool isTab(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// Moves both ends inwards. In a text of nothing but spaces and tabs the first loop runs to the
// end, the second does nothing, and the result is empty.
kf::Text trimmed(kf::TextView text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && isTab(text[start])) ++start;
  while (end > start && isTab(text[end - 1])) --end;
  return kf::Text(text.substr(start, end - start));
}

// A task's text without its inline metadata spans (each with one space before it), untrimmed,
// with the raw offset of every unit kept (ascending), so that offsets into the raw text, such
// as the footnote sentinels', can follow the cut.
struct TitleCut {
  kf::Text text;
  // Runs parallel to `text`, one entry per unit. The binary search in offsetOf depends on the
  // ascending order.
  std::vector<int64_t> rawOffsets;
  bool hasMetadata = false;

  // The title of a text made from this cut: trimmed only when metadata was cut out, since a
  // text without any goes as it is written.
  kf::Text title(kf::TextView lowered) const {
    return hasMetadata ? trimmed(lowered) : kf::Text(lowered);
  }

  // Maps a raw offset to its place in the cut text. With kept offsets 0, 1, 6, 7, 8, raw offset 7
  // gives 3, while 4 finds 6 instead and gives nothing, since that unit was cut. An offset just
  // past the raw text has no unit either and gives nothing.
  std::optional<int64_t> offsetOf(int64_t rawOffset) const {
    const auto found = std::lower_bound(rawOffsets.begin(), rawOffsets.end(), rawOffset);
    if (found == rawOffsets.end() || *found != rawOffset) return std::nullopt;
    return found - rawOffsets.begin();
  }
};

// Marks the units to drop first and copies the rest afterwards, so overlapping spans or spans in
// any order do no harm and the raw offsets stay valid throughout. In "ab {m} cd" with a span at 3
// of length 3, units 2 to 5 are dropped, which leaves "ab cd" with raw offsets 0, 1, 6, 7, 8.
TitleCut cutMetadata(const document::ItemNode& task) {
  const kf::Text& raw = task.contentRawText();
  const auto size = static_cast<int64_t>(raw.size());
  std::vector<bool> erased(raw.size(), false);
  TitleCut cut;
  for (const formatting::InlineSegment& segment : task.content().segmentView()) {
    const auto* metadata = segment.getIf<formatting::InlineMetadataSpan>();
    if (metadata == nullptr) continue;
    cut.hasMetadata = true;
    kf::Range range = metadata->sourceRange;
    if (!range.isFound() || range.location < 0 || range.location >= size) continue;
    // Keeps the span inside the text: at location 8 of a text of 10 units, a length of 5 becomes
    // 2. Without this the fill below would run past the end of `erased`.
    range.length = std::min(range.length, size - range.location);
    if (range.length < 0) continue;
    // Takes one space along with the span, so that a span between two words does not leave two
    // spaces behind.
    if (range.location > 0 && raw[static_cast<size_t>(range.location - 1)] == u' ') {
      --range.location;
      ++range.length;
    }
    std::fill_n(erased.begin() + range.location, range.length, true);
  }
  for (int64_t offset = 0; offset < size; ++offset) {
    if (erased[static_cast<size_t>(offset)]) continue;
    cut.text.push_back(raw[static_cast<size_t>(offset)]);
    cut.rawOffsets.push_back(offset);
  }
  return cut;
}

// The export title of every kept task of `items` (the note's items in document order) by its
// line, its footnotes lowered under `policy`. Lowering reads the whole note, since a task's
// sentinels are numbered among all the note's and paired with its definition lines; a task's
// text and sentinels enter it already cut of metadata, the pairs following the cut.
std::map<int64_t, kf::Text> exportTitles(const std::vector<ItemNodePtr>& items,
                                         const interchange::FootnoteLoweringPolicy& policy) {
  using Lowerable = interchange::FootnoteLowerable<document::ItemPtr>;
  // `index` is the task's position in `items`, and so also in `views` and `plan.items` below; the
  // three must keep the same length and order. The sentinels' offsets count in the cut text, not
  // the raw one.
  struct CutTask {
    size_t index = 0;
    TitleCut cut;
    std::vector<formatting::SentinelToken> sentinels;
  };
  // Keyed by line because footnote pairs name their sentinel by line number. Should two tasks
  // share a line, emplace keeps the first.
  std::map<int64_t, CutTask> tasks;
  for (size_t index = 0; index < items.size(); ++index) {
    const document::ItemNode& item = *items[index];
    if (item.type() != markup::ItemType::task || item.isRemoved()) continue;
    CutTask task{.index = index, .cut = cutMetadata(item), .sentinels = {}};
    for (const formatting::SentinelToken& sentinel : item.contentSentinels()) {
      // A sentinel inside a cut span has no place in the title and is left out.
      if (const auto offset = task.cut.offsetOf(sentinel.charOffset)) {
        task.sentinels.push_back({.charOffset = *offset});
      }
    }
    tasks.emplace(item.lineNumber(), std::move(task));
  }

  std::vector<document::ItemNode*> nodes;
  nodes.reserve(items.size());
  for (const ItemNodePtr& item : items) nodes.push_back(item.get());
  // Paired on the uncut items, so the sentinel offsets are still raw here and are moved to the cut
  // text further down, before planning.
  std::vector<search::FootnotePair> pairs = document::FootnotePairing::pairsOnly(nodes);
  const bool lowers =
      !pairs.empty() &&
      !std::holds_alternative<interchange::FootnoteLoweringPolicy::Passthrough>(policy.value);

  std::map<int64_t, kf::Text> titles;
  // With no pairs or the passthrough policy there is nothing to rewrite, so the cut texts become
  // the titles directly.
  if (!lowers) {
    for (const auto& [line, task] : tasks) titles.emplace(line, task.cut.title(task.cut.text));
    return titles;
  }
  std::vector<interchange::FootnoteItemView> views;
  views.reserve(items.size());
  // Every item gets a view, removed tasks and other types included, so that positions match
  // `items`. Only the kept tasks are then overwritten with their cut text.
  for (const ItemNodePtr& item : items) views.push_back(Lowerable::read(item));
  for (const auto& [line, task] : tasks) {
    views[task.index].text = task.cut.text;
    views[task.index].sentinels = task.sentinels;
  }
  // Pairs whose sentinel lies outside the kept tasks keep their raw offsets, which fits their
  // views, as those were not cut.
  for (search::FootnotePair& pair : pairs) {
    const auto task = tasks.find(pair.sentinelLineNumber);
    if (task == tasks.end()) continue;
    // A sentinel inside a metadata span left with the span: its pair names no sentinel now.
    pair.sentinelCharOffset = task->second.cut.offsetOf(pair.sentinelCharOffset).value_or(-1);
  }
  const interchange::FootnoteLoweringPlan plan =
      interchange::FootnoteLowering::plan(views, pairs, policy);
  for (const auto& [line, task] : tasks) {
    const interchange::FootnoteLoweringPlan::ItemFate& fate = plan.items[task.index];
    // Any other fate keeps the cut text, so each kept task ends up with a title.
    const bool rewritten = fate.fate == interchange::FootnoteLoweringPlan::Fate::rewrite;
    titles.emplace(line, task.cut.title(rewritten ? fate.text : task.cut.text));
  }
  return titles;
}

}  // namespace

std::vector<TaskExportItem> exportVisibleNodes(
    const document::DocumentNode& document, bool includeCompleted,
    const interchange::FootnoteLoweringPolicy& footnotePolicy, markup::TableFormat tableFormat) {
  kf::assertMain();
  const std::vector<ItemNodePtr> items = sync::SyncEngine::flattenedItems(document);
  std::vector<ItemNodePtr> tasks;
  for (const ItemNodePtr& item : items) {
    // Completed tasks stay in until the chunks are made. Dropping them here would change what
    // makeChunks sees and could cut the blocks differently.
    if (item->type() == markup::ItemType::task && !item->isRemoved()) tasks.push_back(item);
  }
  const std::map<int64_t, kf::Text> titles = exportTitles(items, footnotePolicy);
  const auto titleOf = [&titles](const document::ItemNode& task) {
    const auto found = titles.find(task.lineNumber());
    // The fallback cuts metadata but lowers no footnotes.
    return found == titles.end() ? exportTitle(task) : found->second;
  };
  std::vector<TaskExportItem> exported;
  for (const ChunkValue& chunk : makeChunks(tasks, tableFormat)) {
    if (chunk.kind == ChunkValue::Kind::loose) {
      const document::ItemNode& task = *chunk.items.front();
      if (task.isCompleted() && !includeCompleted) continue;
      exported.push_back(taskItem(task, titleOf(task), document, std::nullopt));
    } else if (chunk.kind == ChunkValue::Kind::namedBlock && !chunk.items.empty()) {
      std::vector<TaskExportItem> subTasks;
      for (const ItemNodePtr& task : chunk.items) {
        if (task->isCompleted() && !includeCompleted) continue;
        subTasks.push_back(taskItem(*task, titleOf(*task), document, chunk.name()));
      }
      // A block with no kept task gives no parent. This must come before the completion test,
      // since all_of is true for an empty list.
      if (subTasks.empty()) continue;
      // The block's first task gives the heading and metadata, exported or not.
      const document::ItemNode& first = *chunk.items.front();
      // Looks at the kept sub-tasks only. A block of two completed tasks and one open one gives an
      // open parent either way, with three sub-tasks or, without completed ones, with one.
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
  // Removed tasks are tested for here because the chunks come from the caller and are not filtered
  // beforehand, unlike those in exportVisibleNodes.
  const auto kept = [includeCompleted](const document::ItemNode& task) {
    return !task.isRemoved() && (includeCompleted || !task.isCompleted());
  };
  const auto itemOf = [&sectionHeading](const document::ItemNode& task,
                                        const std::optional<kf::Text>& blockName) {
    // Titled as from the document, without the inline metadata; the metadata in scope needs
    // the document and stays empty here.
    return TaskExportItem{.title = exportTitle(task),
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
      // A block without a name still becomes a parent, with an empty title and no block name.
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

// Passes each section's heading on to its tasks, which have none when the section has none. Null
// sections and null groups are skipped.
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

// Shares its cut with the document route, so both give the same title for a task when no footnote
// is lowered.
kf::Text exportTitle(const document::ItemNode& task) {
  const TitleCut cut = cutMetadata(task);
  return cut.title(cut.text);
}

}  // namespace kestrow::rendered
