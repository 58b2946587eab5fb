#include <algorithm>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "core/document/ItemNode.h"
#include "core/markup/TableFormat.h"
#include "platform/base/MainThread.h"

// The note's timers as the pane and the rebuild ask for them: cached per revision of the
// sections, dropped only when an edit really touched a timer.
namespace kestrow::rendered {

namespace {

using markup::TimerMode;

template <class Visit>
void forEachGroup(const std::vector<RenderedSectionPtr>& sections, Visit visit) {
  for (const RenderedSectionPtr& section : sections) {
    for (const CategoryGroupPtr& group : section->categoryGroups()) visit(*group);
  }
}

const formatting::InlineEmbedSpan* timerEmbed(const formatting::InlineSegment& segment) {
  const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
  return embed != nullptr && embed->type == formatting::InlineEmbedType::timer ? embed : nullptr;
}

std::vector<kf::Text> inlineTimerEmbedContents(const formatting::InlineContent& content) {
  std::vector<kf::Text> contents;
  for (const formatting::InlineSegment& segment : content.segments) {
    if (const auto* embed = timerEmbed(segment)) contents.push_back(embed->content.rawText);
  }
  return contents;
}

using ModeMap = std::map<TableInlineTimerDescriptor, NoteRenderInstance::InlineTimerMode>;

NoteRenderInstance::InlineTimerMode merged(const NoteRenderInstance::InlineTimerMode& stored,
                                           const NoteRenderInstance::InlineTimerMode& fresh) {
  for (const TimerMode strong : {TimerMode::alarm, TimerMode::since}) {
    if (stored.mode == strong) return stored;
    if (fresh.mode == strong) return fresh;
  }
  if (stored.mode == TimerMode::once) return stored;
  if (fresh.mode == TimerMode::once) return fresh;
  if (stored.repeatCycles == fresh.repeatCycles) return stored;
  return {TimerMode::repeating, std::nullopt};
}

// The same text on the same line counts as one timer: the strongest mode wins (alarm, since,
// then once), and repeating counts that disagree leave the count open.
void collectInlineTimerModes(const std::vector<formatting::InlineSegment>& segments, int64_t line,
                             const std::set<TableInlineTimerDescriptor>& wanted, ModeMap& result) {
  for (const formatting::InlineSegment& segment : segments) {
    const auto* embed = timerEmbed(segment);
    if (embed == nullptr) continue;
    const TableInlineTimerDescriptor key{line, embed->content.rawText};
    if (!wanted.contains(key)) continue;
    const std::optional<kf::TextView> hint =
        embed->languageHint ? std::optional<kf::TextView>(*embed->languageHint) : std::nullopt;
    const TimerMode mode = markup::TimerModeVocabulary::modeForKeyword(hint);
    std::optional<int64_t> count;
    if (mode == TimerMode::repeating) {
      if (const auto repeat = markup::TimerModeVocabulary::repeatCount(hint)) count = *repeat;
    }
    const NoteRenderInstance::InlineTimerMode fresh{mode, count};
    const auto found = result.find(key);
    if (found == result.end()) {
      result.emplace(key, fresh);
      continue;
    }
    found->second = merged(found->second, fresh);
  }
}

}  // namespace

const std::vector<ItemNodePtr>& NoteRenderInstance::timerNodes() {
  kf::assertMain();
  if (cachedTimerNodes && cachedTimerNodes->sectionRevision == timerSectionRevision.get()) {
    return cachedTimerNodes->value;
  }
  std::vector<ItemNodePtr> timers;
  forEachGroup(sections.get(), [&](const CategoryGroup& group) {
    for (const ItemNodePtr& node : group.nodes()) {
      if (node->type() == markup::ItemType::timer) timers.push_back(node);
    }
  });
  std::stable_sort(timers.begin(), timers.end(), [](const ItemNodePtr& a, const ItemNodePtr& b) {
    return a->lineNumber() < b->lineNumber();
  });
  cachedTimerNodes = TimerNodesCache{timerSectionRevision.get(), std::move(timers)};
  return cachedTimerNodes->value;
}

const std::vector<TableInlineTimerDescriptor>& NoteRenderInstance::inlineTimerDescriptors() {
  kf::assertMain();
  if (cachedInlineTimerDescriptors &&
      cachedInlineTimerDescriptors->sectionRevision == timerSectionRevision.get()) {
    return cachedInlineTimerDescriptors->value;
  }
  std::vector<TableInlineTimerDescriptor> descriptors;
  const markup::PrefixMapping mapping = currentPrefixMapping();
  forEachGroup(sections.get(), [&](const CategoryGroup& group) {
    for (const ItemNodePtr& node : group.nodes()) {
      for (kf::Text& content : inlineTimerEmbedContents(node->content())) {
        descriptors.push_back({node->lineNumber(), std::move(content)});
      }
    }
    for (const ChunkValue& chunk : group.chunkNodes()) {
      if (chunk.kind != ChunkValue::Kind::tableBlock || tableCells == nullptr) continue;
      if (!tableCells->mayContainInlineTimers(chunk.items, chunk.columns(), mapping,
                                              findDirectives.get())) {
        continue;
      }
      const ResolvedTableCells table = resolveTable(chunk, chunk.items, chunk.columns());
      descriptors.insert(descriptors.end(), table.timers.begin(), table.timers.end());
    }
  });
  cachedInlineTimerDescriptors =
      InlineDescriptorsCache{timerSectionRevision.get(), std::move(descriptors)};
  return cachedInlineTimerDescriptors->value;
}

const std::map<TableInlineTimerDescriptor, NoteRenderInstance::InlineTimerMode>&
NoteRenderInstance::inlineTimerModes(const std::vector<TableInlineTimerDescriptor>& descriptors) {
  kf::assertMain();
  if (cachedInlineTimerModes &&
      cachedInlineTimerModes->sectionRevision == timerSectionRevision.get()) {
    return cachedInlineTimerModes->value;
  }
  ModeMap result;
  if (!descriptors.empty()) {
    const std::set<TableInlineTimerDescriptor> wanted(descriptors.begin(), descriptors.end());
    std::set<int64_t> wantedLines;
    for (const auto& descriptor : descriptors) wantedLines.insert(descriptor.lineNumber);
    forEachGroup(sections.get(), [&](const CategoryGroup& group) {
      for (const ItemNodePtr& node : group.nodes()) {
        collectInlineTimerModes(node->content().segments, node->lineNumber(), wanted, result);
      }
      for (const ChunkValue& chunk : group.chunkNodes()) {
        if (chunk.kind != ChunkValue::Kind::tableBlock || tableCells == nullptr ||
            chunk.items.empty()) {
          continue;
        }
        const bool holdsWanted = std::any_of(
            chunk.items.begin(), chunk.items.end(),
            [&](const ItemNodePtr& item) { return wantedLines.contains(item->lineNumber()); });
        if (!holdsWanted) continue;
        const ResolvedTableCells table = resolveTable(chunk, chunk.items, chunk.columns());
        const int64_t headerLine = chunk.items.front()->lineNumber();
        for (const auto& cell : table.headerCells) {
          collectInlineTimerModes(cell, headerLine, wanted, result);
        }
        for (const ResolvedTableCells::Row& row : table.rows) {
          if (!row.item) continue;
          for (const auto& cell : row.cells) {
            collectInlineTimerModes(cell, row.item->lineNumber(), wanted, result);
          }
        }
      }
    });
  }
  cachedInlineTimerModes = InlineModesCache{timerSectionRevision.get(), std::move(result)};
  return cachedInlineTimerModes->value;
}

void NoteRenderInstance::invalidateTimerCaches() {
  timerSectionRevision.set(timerSectionRevision.get() + 1);
  cachedTimerNodes.reset();
  cachedInlineTimerDescriptors.reset();
  cachedInlineTimerModes.reset();
}

std::vector<TableInlineTimerDescriptor> NoteRenderInstance::descriptorsOfNode(
    const ItemNodePtr& node, int64_t line, bool oldEmpty) const {
  if (node->type() != markup::ItemType::table || !node->isInBlock()) {
    std::vector<TableInlineTimerDescriptor> descriptors;
    for (kf::Text& content : inlineTimerEmbedContents(node->content())) {
      descriptors.push_back({line, std::move(content)});
    }
    return descriptors;
  }
  if (oldEmpty && node->contentRawText().find(u'{') == kf::Text::npos) return {};
  if (tableCells == nullptr) return {};
  for (const RenderedSectionPtr& section : sections.get()) {
    for (const CategoryGroupPtr& group : section->categoryGroups()) {
      for (const ChunkValue& chunk : group->chunkNodes()) {
        if (chunk.kind != ChunkValue::Kind::tableBlock || chunk.items.empty()) continue;
        const bool holds =
            std::any_of(chunk.items.begin(), chunk.items.end(),
                        [&](const ItemNodePtr& item) { return item->id() == node->id(); });
        if (!holds) continue;
        std::vector<ItemNodePtr> items;
        std::vector<kf::Text> columns;
        if (chunk.items.front()->id() == node->id()) {
          // The header row: a table of that row alone, its own cells as columns.
          items = {node};
          columns = markup::splitCells(node->contentRawText(), chunk.format);
        } else {
          items = {chunk.items.front(), node};
        }
        if (!tableCells->mayContainInlineTimers(items, columns, currentPrefixMapping(),
                                                findDirectives.get())) {
          return {};
        }
        std::vector<TableInlineTimerDescriptor> descriptors;
        for (const auto& descriptor : resolveTable(chunk, items, columns).timers) {
          if (descriptor.lineNumber == line) descriptors.push_back(descriptor);
        }
        return descriptors;
      }
    }
  }
  return {};
}

void NoteRenderInstance::updateTimerCaches(const std::set<int64_t>& touchedLines,
                                           const std::vector<ItemNodePtr>& nodes,
                                           bool checkTimerItems) {
  if (touchedLines.empty()) return;
  bool watchTimers = checkTimerItems && cachedTimerNodes.has_value();
  if (!watchTimers && !cachedInlineTimerDescriptors) return;

  if (cachedTimerNodes) {
    const bool touchedTimer = std::any_of(
        cachedTimerNodes->value.begin(), cachedTimerNodes->value.end(),
        [&](const ItemNodePtr& node) { return touchedLines.contains(node->lineNumber()); });
    if (touchedTimer) {
      cachedTimerNodes.reset();
      watchTimers = false;
      if (!cachedInlineTimerDescriptors) return;
    }
  }

  const auto nodeOfLine = [&](int64_t line) -> ItemNodePtr {
    if (line >= 0 && line < std::ssize(nodes) && nodes[line]->lineNumber() == line) {
      return nodes[line];
    }
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const ItemNodePtr& node) {
      return node->lineNumber() == line;
    });
    return found == nodes.end() ? nullptr : *found;
  };

  for (const int64_t line : touchedLines) {
    if (!watchTimers && !cachedInlineTimerDescriptors) return;
    const ItemNodePtr node = nodeOfLine(line);
    if (watchTimers && node && node->type() == markup::ItemType::timer) {
      cachedTimerNodes.reset();
      watchTimers = false;
      if (!cachedInlineTimerDescriptors) return;
    }
    if (!cachedInlineTimerDescriptors) continue;
    std::vector<TableInlineTimerDescriptor> old;
    for (const auto& descriptor : cachedInlineTimerDescriptors->value) {
      if (descriptor.lineNumber == line) old.push_back(descriptor);
    }
    if (!node) {
      if (!old.empty()) {
        invalidateTimerCaches();
        return;
      }
      continue;
    }
    if (descriptorsOfNode(node, line, old.empty()) != old) {
      invalidateTimerCaches();
      return;
    }
  }
}

void NoteRenderInstance::reconcileInlineTimerCache(
    const std::vector<ItemNodePtr>& nodes, int64_t itemsHash,
    const std::optional<document::TouchedCategories>& touched) {
  if (!cachedInlineTimerDescriptors || itemsHash == lastItemsHash) return;
  if (touched && !touched->lineStructureChanged && !touched->fellBackToFullRebuild &&
      !touched->touchedLines.empty()) {
    updateTimerCaches(touched->touchedLines, nodes, false);
    return;
  }
  cachedInlineTimerDescriptors.reset();
  cachedInlineTimerModes.reset();
}

void NoteRenderInstance::applyEditEvents(const std::set<int64_t>& touchedLines) {
  kf::assertMain();
  if (touchedLines.empty()) return;
  if (lastNodes) updateTimerCaches(touchedLines, *lastNodes, true);
  if (const auto hooks = pane.lock(); hooks && hooks->hasScrollView() && hooks->hasListLayout()) {
    hooks->remeasureRows(touchedLines);
  }
}

}  // namespace kestrow::rendered
