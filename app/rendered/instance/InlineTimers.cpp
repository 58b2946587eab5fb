#include <algorithm>
#include <cassert>
#include <optional>
#include <span>
#include <utility>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/mathtimers/FindDisplay.h"
#include "core/document/ItemNode.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/DurationParser.h"
#include "core/markup/TableFormat.h"
#include "core/markup/TimerInstantSpec.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

// The note's timers as the pane and the rebuild ask for them: cached per revision of the
// sections, dropped only when an edit really touched a timer.
namespace kestrow::rendered {

namespace {

using markup::TimerMode;

template <class Visit>
void forEachGroup(const std::vector<RenderedSectionPtr>& sections, Visit visit) {
  for (const RenderedSectionPtr& section : sections) {
    for (const CategoryGroupPtr& group : section->categoryGroups()) visit(group);
  }
}

// The item of `line` among `nodes`. The items mostly run by line: it is found by halving, else
// looked for from the first item on.
ItemNodePtr nodeOfLine(const std::vector<ItemNodePtr>& nodes, int64_t line) {
  if (line >= 0 && line < std::ssize(nodes) && nodes[line]->lineNumber() == line) {
    return nodes[line];
  }
  for (size_t low = 0, high = nodes.size(); low < high;) {
    const size_t middle = low + (high - low) / 2;
    const int64_t at = nodes[middle]->lineNumber();
    if (at == line) {
      assert(std::find_if(nodes.begin(), nodes.end(),
                          [&](const ItemNodePtr& node) { return node->lineNumber() == line; }) ==
                 nodes.begin() + static_cast<std::ptrdiff_t>(middle) &&
             "no two items have the same line");
      return nodes[middle];
    }
    if (at < line) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const ItemNodePtr& node) {
    return node->lineNumber() == line;
  });
  return found == nodes.end() ? nullptr : *found;
}

const formatting::InlineEmbedSpan* timerEmbed(const formatting::InlineSegment& segment) {
  const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
  return embed != nullptr && embed->type == formatting::InlineEmbedType::timer ? embed : nullptr;
}

bool holdsTimerEmbed(const formatting::InlineContent& content) {
  return std::ranges::any_of(content.segmentView(), [](const formatting::InlineSegment& segment) {
    return timerEmbed(segment) != nullptr;
  });
}

std::vector<kf::Text> inlineTimerEmbedContents(const formatting::InlineContent& content) {
  std::vector<kf::Text> contents;
  for (const formatting::InlineSegment& segment : content.segmentView()) {
    if (const auto* embed = timerEmbed(segment)) contents.push_back(embed->content.rawText);
  }
  return contents;
}

// The timers a section's heading draws. The heading's row is placed apart from the groups, and
// keys its timers by the heading's own line, as an item's row keys those of the item's words.
void appendHeadingTimers(const RenderedSection& section,
                         std::vector<TableInlineTimerDescriptor>& descriptors) {
  const HeadingSegments& segments = section.headingSegments();
  const std::optional<int64_t> line = section.sectionLineNumber();
  if (!segments.has_value() || !line) return;
  for (const formatting::InlineSegment& segment : *segments) {
    if (const auto* embed = timerEmbed(segment)) {
      descriptors.push_back({*line, embed->content.rawText});
    }
  }
}

// The timers a heading item's section draws in its heading: the section shows the heading's own
// segments only while no find projection gives the heading display words.
std::vector<kf::Text> headingItemTimerContents(const document::ItemNode& heading) {
  if (heading.displayContent()) return {};
  return inlineTimerEmbedContents(heading.content());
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
void collectInlineTimerModes(std::span<const formatting::InlineSegment> segments, int64_t line,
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

const ItemNodePtr& itemAt(const CategoryGroup& group,
                          NoteRenderInstance::GroupTimerRows::ItemPlace place) {
  return group.chunkNodes()[place.chunk].items[place.item];
}

// Where the group's items and table blocks hold timers, read from every item.
NoteRenderInstance::GroupTimerRows readTimerRows(const CategoryGroup& group) {
  NoteRenderInstance::GroupTimerRows rows;
  const std::vector<ChunkValue>& chunks = group.chunkNodes();
  for (size_t j = 0; j < chunks.size(); ++j) {
    const ChunkItems& items = chunks[j].items;
    for (size_t i = 0; i < items.size(); ++i) {
      const document::ItemNode& node = *items[i];
      const NoteRenderInstance::GroupTimerRows::ItemPlace place{static_cast<uint32_t>(j),
                                                                static_cast<uint32_t>(i)};
      if (node.type() == markup::ItemType::timer) rows.timerItems.push_back(place);
      if (holdsTimerEmbed(node.content())) rows.inlineHolders.push_back(place);
    }
  }
  for (size_t j = 0; j < chunks.size(); ++j) {
    if (chunks[j].kind != ChunkValue::Kind::tableBlock) continue;
    const std::vector<ItemNodePtr>& items = chunks[j].items;
    const bool inLineOrder =
        std::is_sorted(items.begin(), items.end(), [](const ItemNodePtr& a, const ItemNodePtr& b) {
          return a->lineNumber() < b->lineNumber();
        });
    rows.tables.push_back({.chunk = static_cast<uint32_t>(j), .inLineOrder = inLineOrder});
  }
  return rows;
}

#ifndef NDEBUG
// What was kept of the group covers what a read of it now finds: items that stopped being timers
// or holding inline timers in place may stay listed, as the readers skip them.
bool coversWhatAReadFinds(const NoteRenderInstance::GroupTimerRows* kept,
                          const CategoryGroup& group) {
  const NoteRenderInstance::GroupTimerRows now = readTimerRows(group);
  if (kept == nullptr) {
    return now.timerItems.empty() && now.inlineHolders.empty() && now.tables.empty();
  }
  using Places = std::vector<NoteRenderInstance::GroupTimerRows::ItemPlace>;
  const auto covers = [](const Places& all, const Places& some) {
    return std::includes(all.begin(), all.end(), some.begin(), some.end());
  };
  const bool sameTables = std::equal(kept->tables.begin(), kept->tables.end(), now.tables.begin(),
                                     now.tables.end(), [](const auto& a, const auto& b) {
                                       return a.chunk == b.chunk && a.inLineOrder == b.inLineOrder;
                                     });
  return covers(kept->timerItems, now.timerItems) &&
         covers(kept->inlineHolders, now.inlineHolders) && sameTables;
}
#endif

}  // namespace

NoteRenderInstance::GroupTimerRows* NoteRenderInstance::timerRowsOf(const CategoryGroupPtr& group) {
  // A fact the group kept since it was last read and since the items may last have changed in
  // place tells whether it holds timers, and which entry tells where.
  const CategoryGroup::DerivedFact fact = group->derivedFact();
  if (fact.stamp > timerRows.epoch) {
    if (!fact.bit) return nullptr;
    const auto found = timerRows.groups.find(group.get());
    if (found != timerRows.groups.end() && found->second.stamp == fact.stamp &&
        !found->second.group.owner_before(group) && !group.owner_before(found->second.group)) {
      found->second.seen = timerRows.assemblies;
      return &found->second;
    }
  }
  ++timerRows.reads;
  GroupTimerRows rows = readTimerRows(*group);
  rows.group = group;
  rows.stamp = CategoryGroup::nextStamp();
  rows.seen = timerRows.assemblies;
  const bool holds =
      !rows.timerItems.empty() || !rows.inlineHolders.empty() || !rows.tables.empty();
  group->setDerivedFact({.stamp = rows.stamp, .bit = holds});
  if (!holds) {
    if (timerRows.groups.erase(group.get()) > 0) timerRows.heldChanged = true;
    return nullptr;
  }
  timerRows.heldChanged = true;
  GroupTimerRows& kept = timerRows.groups[group.get()];
  kept = std::move(rows);
  return &kept;
}

const std::vector<NoteRenderInstance::ShownTimerGroup>& NoteRenderInstance::shownTimerGroups() {
  if (timerRows.shownRevision == timerSectionRevision.get()) return timerRows.shown;
  ++timerRows.assemblies;
  timerRows.shown.clear();
  forEachGroup(sections.get(), [&](const CategoryGroupPtr& group) {
    GroupTimerRows* rows = timerRowsOf(group);
    assert(coversWhatAReadFinds(rows, *group) &&
           "what the groups told of their timers is what a walk of their items finds");
    if (rows) timerRows.shown.push_back({group, rows});
  });
  timerRows.shownRevision = timerSectionRevision.get();
  if (timerRows.shown.size() != timerRows.groups.size()) {
    // Groups no longer shown are let go, and with them the items they held.
    std::erase_if(timerRows.groups,
                  [&](const auto& entry) { return entry.second.seen != timerRows.assemblies; });
    timerRows.heldChanged = true;
  }
  if (timerRows.heldChanged) {
    timerRows.heldChanged = false;
    timerRows.timerItems.clear();
    timerRows.inlineHolders.clear();
    for (const auto& [group, rows] : timerRows.shown) {
      for (const GroupTimerRows::ItemPlace place : rows->timerItems) {
        timerRows.timerItems.insert(itemAt(*group, place)->id());
      }
      for (const GroupTimerRows::ItemPlace place : rows->inlineHolders) {
        timerRows.inlineHolders.insert(itemAt(*group, place)->id());
      }
    }
  }
  return timerRows.shown;
}

void NoteRenderInstance::checkTableContext(bool always) {
  TimerRows::TableContext context{.cells = tableCells,
                                  .mapping = currentPrefixMapping().rawValue()};
  if (!always && context == timerRows.tableContext) return;
  timerRows.tableContext = std::move(context);
  for (auto& [key, rows] : timerRows.groups) {
    for (GroupTimerRows::TableTimers& table : rows.tables) table.rowsMayHoldTimers.reset();
  }
}

bool NoteRenderInstance::tableMayHoldTimers(GroupTimerRows::TableTimers& table,
                                            const ChunkValue& chunk,
                                            const markup::PrefixMapping& mapping,
                                            bool directivesMay) {
  if (directivesMay) return true;
  if (!table.rowsMayHoldTimers) {
    table.rowsMayHoldTimers =
        tableCells->mayContainInlineTimers(chunk.items, chunk.columns(), mapping, {});
  }
  assert(*table.rowsMayHoldTimers ==
             tableCells->mayContainInlineTimers(chunk.items, chunk.columns(), mapping, {}) &&
         "what a table's rows told of timers is what a look at them tells now");
  return *table.rowsMayHoldTimers;
}

const std::vector<ItemNodePtr>& NoteRenderInstance::timerNodes() {
  kf::assertMain();
  if (cachedTimerNodes && cachedTimerNodes->sectionRevision == timerSectionRevision.get()) {
    return cachedTimerNodes->value;
  }
  std::vector<ItemNodePtr> timers;
  for (const auto& [group, rows] : shownTimerGroups()) {
    for (const GroupTimerRows::ItemPlace place : rows->timerItems) {
      const ItemNodePtr& node = itemAt(*group, place);
      // An item's type changed in place drops out here; one that became a timer in place made
      // the groups be read again.
      if (node->type() == markup::ItemType::timer) timers.push_back(node);
    }
  }
  std::stable_sort(timers.begin(), timers.end(), [](const ItemNodePtr& a, const ItemNodePtr& b) {
    return a->lineNumber() < b->lineNumber();
  });
  cachedTimerNodes = TimerNodesCache{timerSectionRevision.get(), std::move(timers)};
  ++timerListsBuilt;
  ++timerItemListsMade;
  return cachedTimerNodes->value;
}

std::vector<ItemNodePtr> NoteRenderInstance::shownTimerNodes() {
  const std::vector<ItemNodePtr>& timers = timerNodes();
  const std::vector<markup::FindDirective>& directives = findDirectives.get();
  if (directives.empty()) return timers;
  const markup::PrefixMapping mapping = currentPrefixMapping();
  const FindDisplayReading reading{.directives = directives,
                                   .prefixMapping = mapping,
                                   .inlineFormattingDisabled = inlineFormattingDisabled()};
  std::vector<ItemNodePtr> shown;
  shown.reserve(timers.size());
  for (const ItemNodePtr& timer : timers) shown.push_back(timerDisplayNode(timer, reading));
  return shown;
}

const std::vector<TableInlineTimerDescriptor>& NoteRenderInstance::inlineTimerDescriptors() {
  kf::assertMain();
  if (cachedInlineTimerDescriptors &&
      cachedInlineTimerDescriptors->sectionRevision == timerSectionRevision.get()) {
    return cachedInlineTimerDescriptors->value;
  }
  checkTableContext();
  std::vector<TableInlineTimerDescriptor> descriptors;
  const markup::PrefixMapping mapping = currentPrefixMapping();
  // The directives looked at once for all the tables.
  const bool directivesMay = tableCells != nullptr && tableCells->mayContainInlineTimers(
                                                          {}, {}, mapping, findDirectives.get());
  for (const auto& [group, rows] : shownTimerGroups()) {
    for (const GroupTimerRows::ItemPlace place : rows->inlineHolders) {
      const ItemNodePtr& node = itemAt(*group, place);
      for (kf::Text& content : inlineTimerEmbedContents(node->content())) {
        descriptors.push_back({node->lineNumber(), std::move(content)});
      }
    }
    if (tableCells == nullptr) continue;
    for (GroupTimerRows::TableTimers& table : rows->tables) {
      const ChunkValue& chunk = group->chunkNodes()[table.chunk];
      if (!tableMayHoldTimers(table, chunk, mapping, directivesMay)) continue;
      const ResolvedTableCells resolved = resolveTable(chunk, chunk.items, chunk.columns());
      descriptors.insert(descriptors.end(), resolved.timers.begin(), resolved.timers.end());
    }
  }
  for (const RenderedSectionPtr& section : sections.get()) {
    appendHeadingTimers(*section, descriptors);
  }
  cachedInlineTimerDescriptors =
      InlineDescriptorsCache{timerSectionRevision.get(), std::move(descriptors)};
  ++timerListsBuilt;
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
    for (const auto& [group, rows] : shownTimerGroups()) {
      for (const GroupTimerRows::ItemPlace place : rows->inlineHolders) {
        const ItemNodePtr& node = itemAt(*group, place);
        collectInlineTimerModes(node->content().segmentView(), node->lineNumber(), wanted, result);
      }
      for (const GroupTimerRows::TableTimers& table : rows->tables) {
        const ChunkValue& chunk = group->chunkNodes()[table.chunk];
        if (tableCells == nullptr || chunk.items.empty()) continue;
        // Lines in order: none wanted between the first and the last, none among them.
        if (table.inLineOrder) {
          const auto next = wantedLines.lower_bound(chunk.items.front()->lineNumber());
          if (next == wantedLines.end() || *next > chunk.items.back()->lineNumber()) continue;
        }
        const bool holdsWanted = std::any_of(
            chunk.items.begin(), chunk.items.end(),
            [&](const ItemNodePtr& item) { return wantedLines.contains(item->lineNumber()); });
        if (!holdsWanted) continue;
        const ResolvedTableCells resolved = resolveTable(chunk, chunk.items, chunk.columns());
        const int64_t headerLine = chunk.items.front()->lineNumber();
        for (const auto& cell : resolved.headerCells) {
          collectInlineTimerModes(cell, headerLine, wanted, result);
        }
        for (const ResolvedTableCells::Row& row : resolved.rows) {
          if (!row.item) continue;
          for (const auto& cell : row.cells) {
            collectInlineTimerModes(cell, row.item->lineNumber(), wanted, result);
          }
        }
      }
    }
    for (const RenderedSectionPtr& section : sections.get()) {
      const HeadingSegments& segments = section->headingSegments();
      const std::optional<int64_t> line = section->sectionLineNumber();
      if (!segments.has_value() || !line || !wantedLines.contains(*line)) continue;
      collectInlineTimerModes(*segments, *line, wanted, result);
    }
  }
  cachedInlineTimerModes = InlineModesCache{timerSectionRevision.get(), std::move(result)};
  return cachedInlineTimerModes->value;
}

void NoteRenderInstance::forgetTimerRows() {
  timerRows.shown.clear();
  timerRows.shownRevision.reset();
  timerRows.epoch = CategoryGroup::nextStamp();
  timerRows.groups.clear();
  timerRows.timerItems.clear();
  timerRows.inlineHolders.clear();
}

void NoteRenderInstance::checkTouchedTimerRows(const std::set<int64_t>& touchedLines,
                                               const std::vector<ItemNodePtr>& nodes) {
  for (const int64_t line : touchedLines) {
    const ItemNodePtr found = nodeOfLine(nodes, line);
    if (!found) {
      forgetTimerRows();
      return;
    }
    const document::ItemNode& node = *found;
    // A table's cells are read again when asked.
    if (node.type() == markup::ItemType::table) checkTableContext(true);
    // A heading is no group's item: its timers are read from its section.
    if ((node.type() == markup::ItemType::timer && !timerRows.timerItems.contains(node.id())) ||
        (node.type() != markup::ItemType::heading && holdsTimerEmbed(node.content()) &&
         !timerRows.inlineHolders.contains(node.id()))) {
      forgetTimerRows();
      return;
    }
  }
}

struct NoteRenderInstance::TimerReading {
  // What a timer's mode, notification and tick read of its item. The content is held, not its
  // text: a content is never changed once made, so the item still holding it reads the same
  // words without the words being compared.
  struct Item {
    markup::ItemType type = markup::ItemType::timer;
    int64_t lineNumber = 0;
    formatting::SharedContent content;
    std::optional<kf::Text> ownHint;
    std::optional<kf::Text> blockHint;
    std::optional<std::vector<markup::Phase>> phases;
    std::optional<markup::TimerInstantSpec> instant;

    [[nodiscard]] bool isReadFrom(const document::ItemNode& item) const {
      return lineNumber == item.lineNumber() && readsAsBesideLine(item);
    }
    // All but the line read the same.
    [[nodiscard]] bool readsAsBesideLine(const document::ItemNode& item) const {
      return type == item.type() &&
             (content.get() == &item.content() ||
              (content && content->rawText == item.contentRawText())) &&
             ownHint == item.ownLanguageHint() && blockHint == item.parentBlockLanguageHint() &&
             phases == item.parsedPhases() && instant == item.parsedInstant();
    }
    // Copied over the fields read before, which keeps their room.
    void readFrom(const document::ItemNode& item) {
      type = item.type();
      lineNumber = item.lineNumber();
      content = item.sharedContent();
      ownHint = item.ownLanguageHint();
      blockHint = item.parentBlockLanguageHint();
      phases = item.parsedPhases();
      instant = item.parsedInstant();
    }
  };
  int64_t generation = 0;
  // The number of the last reading in which anything but the lines changed: readings of the same
  // number here differ at most in the lines their timers stand on.
  int64_t besideLines = 0;
  std::vector<Item> items;
  std::vector<TableInlineTimerDescriptor> inlines;
  // The timer items' list the items were read from (`timerItemListsMade`).
  uint64_t itemList = 0;
  // The rebuild whose items the items read as (`rebuildsBegun`), none when read since one of
  // them may have changed in place.
  uint64_t rebuild = 0;

  // Whether every item reads as the timer in its place does.
  [[nodiscard]] bool readsAs(const std::vector<ItemNodePtr>& timers) const {
    return items.size() == timers.size() &&
           std::equal(
               items.begin(), items.end(), timers.begin(),
               [](const Item& item, const ItemNodePtr& timer) { return item.isReadFrom(*timer); });
  }
};

void NoteRenderInstance::vouchForTimerItems(const RebuildInput& input,
                                            std::optional<SplicedLineSpan> moved) {
  timerItemsVouch.reset();
  if (!lastTimerReading || !input.touched || input.touched->fellBackToFullRebuild ||
      input.changedBesideTouched == nullptr || !cachedTimerNodes ||
      cachedTimerNodes->sectionRevision != timerSectionRevision.get()) {
    return;
  }
  const TimerReading& reading = *lastTimerReading;
  if (reading.generation == 0 || reading.itemList != timerItemListsMade || reading.rebuild == 0 ||
      reading.rebuild + 1 != rebuildsBegun) {
    return;
  }
  // The lines the timers stand on now, rising as the items do: the span moves every line off
  // the lines it replaced by one count, and a timer on those lines is not vouched for.
  std::vector<int64_t> lines;
  lines.reserve(reading.items.size());
  for (const TimerReading::Item& item : reading.items) {
    const std::optional<int64_t> line = moved ? moved->movedLine(item.lineNumber) : item.lineNumber;
    if (!line) return;
    lines.push_back(*line);
  }
  if (!std::is_sorted(lines.begin(), lines.end())) return;
  // The timers on lines the edit touched or resolved anew are read again. The lines resolved
  // anew name every line of a moved directive's status after a line-count edit, thousands in a
  // long note: only those between the first timer's line and the last are walked, beside the
  // timers' lines, unless they are so many that looking each timer's line up costs less.
  std::vector<uint32_t> toRead;
  const auto readAt = [&](int64_t line) {
    const auto at = std::lower_bound(lines.begin(), lines.end(), line);
    for (auto i = at; i != lines.end() && *i == line; ++i) {
      toRead.push_back(static_cast<uint32_t>(i - lines.begin()));
    }
  };
  for (const int64_t line : input.touched->touchedLines) readAt(line);
  const std::set<int64_t>& resolved = *input.changedBesideTouched;
  if (lines.empty()) {
    // No timer to read.
  } else if (resolved.size() > 8 * lines.size()) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (resolved.contains(lines[i])) toRead.push_back(static_cast<uint32_t>(i));
    }
  } else {
    size_t i = 0;
    for (auto at = resolved.lower_bound(lines.front()); at != resolved.end() && i < lines.size();
         ++at) {
      while (i < lines.size() && lines[i] < *at) ++i;
      for (size_t j = i; j < lines.size() && lines[j] == *at; ++j) {
        toRead.push_back(static_cast<uint32_t>(j));
      }
    }
  }
  std::sort(toRead.begin(), toRead.end());
  toRead.erase(std::unique(toRead.begin(), toRead.end()), toRead.end());
  timerItemsVouch = TimerItemsVouch{.rebuild = rebuildsBegun,
                                    .itemList = timerItemListsMade,
                                    .moved = moved,
                                    .toRead = std::move(toRead)};
}

int64_t NoteRenderInstance::timerReadingGeneration() {
  kf::assertMain();
  static int64_t lastGeneration = 0;
  const std::vector<ItemNodePtr>& timers = timerNodes();
  const std::vector<TableInlineTimerDescriptor>& inlines = inlineTimerDescriptors();
  if (isRebuilding && rebuildTimerReading && rebuildTimerReading->listsBuilt == timerListsBuilt) {
    return rebuildTimerReading->generation;
  }
  ++timerReadingWalks;
  if (!lastTimerReading) lastTimerReading = std::make_shared<TimerReading>();
  TimerReading& reading = *lastTimerReading;
  bool changed = reading.generation == 0 || reading.items.size() != timers.size();
  bool changedBesideLines = changed || reading.inlines.size() != inlines.size();
  // No item changes in place while a rebuild runs: read from the same list in it, the items read
  // as they did. Read in the last rebuild, they read so but for the lines the rebuild's vouch
  // moves and the items it names to be read, where it vouches for them.
  const bool sameList = !changed && reading.itemList == timerItemListsMade;
  const bool readInThisRebuild = isRebuilding && reading.rebuild == rebuildsBegun;
  const bool vouched = isRebuilding && timerItemsVouch &&
                       timerItemsVouch->rebuild == rebuildsBegun &&
                       timerItemsVouch->itemList == timerItemListsMade && reading.rebuild != 0 &&
                       reading.rebuild + 1 == rebuildsBegun;
  if (sameList && (readInThisRebuild || vouched)) {
    if (!readInThisRebuild) {
      ++timerReadingsVouched;
      if (const std::optional<SplicedLineSpan>& moved = timerItemsVouch->moved) {
        for (TimerReading::Item& read : reading.items) {
          const int64_t line = *moved->movedLine(read.lineNumber);
          changed = changed || line != read.lineNumber;
          read.lineNumber = line;
        }
      }
      for (const uint32_t i : timerItemsVouch->toRead) {
        TimerReading::Item& read = reading.items[i];
        if (read.isReadFrom(*timers[i])) continue;
        changed = true;
        changedBesideLines = changedBesideLines || !read.readsAsBesideLine(*timers[i]);
        read.readFrom(*timers[i]);
      }
    }
    assert(reading.readsAs(timers) && "the timer items read as a walk of them reads");
  } else {
    // Brought up to date in place, in one pass: a Return below the timers' first line moves
    // every line under it, and a reading made anew would copy every item's fields.
    reading.items.resize(timers.size());
    for (std::size_t i = 0; i < timers.size(); ++i) {
      TimerReading::Item& read = reading.items[i];
      if (read.isReadFrom(*timers[i])) continue;
      changed = true;
      // Moved with its line alone, as below a Return: only the line is read again.
      if (read.readsAsBesideLine(*timers[i])) {
        read.lineNumber = timers[i]->lineNumber();
        continue;
      }
      changedBesideLines = true;
      read.readFrom(*timers[i]);
    }
  }
  // Read outside a rebuild, the items read as in the last one while none of them changed.
  if (isRebuilding) {
    reading.rebuild = rebuildsBegun;
  } else if (changed || !sameList) {
    reading.rebuild = 0;
  }
  reading.itemList = timerItemListsMade;
  if (reading.inlines != inlines) {
    for (std::size_t i = 0; i < inlines.size() && !changedBesideLines; ++i) {
      changedBesideLines = reading.inlines[i].content != inlines[i].content;
    }
    reading.inlines = inlines;
    changed = true;
  }
  if (changed) reading.generation = ++lastGeneration;
  if (changedBesideLines) reading.besideLines = reading.generation;
  if (isRebuilding) {
    rebuildTimerReading =
        RebuildTimerReading{.listsBuilt = timerListsBuilt, .generation = reading.generation};
  }
  return reading.generation;
}

std::optional<timers::TimerWordsStamp> NoteRenderInstance::timerWordsStamp() const {
  if (!lastTimerReading || lastTimerReading->generation == 0 ||
      lastTimerReading->itemList != timerItemListsMade || !cachedTimerNodes ||
      cachedTimerNodes->sectionRevision != timerSectionRevision.get()) {
    return std::nullopt;
  }
  // An item of the list whose type changed in place stays in it until it is made again, where
  // the pane's input, of the timer items alone, no longer has an entry of it.
  const std::vector<TimerReading::Item>& items = lastTimerReading->items;
  if (!std::all_of(items.begin(), items.end(), [](const TimerReading::Item& item) {
        return item.type == markup::ItemType::timer;
      })) {
    return std::nullopt;
  }
  return timers::TimerWordsStamp{.besideLines = lastTimerReading->besideLines,
                                 .itemList = lastTimerReading->itemList};
}

std::vector<int64_t> NoteRenderInstance::timerLines() const {
  std::vector<int64_t> lines;
  if (!lastTimerReading) return lines;
  lines.reserve(lastTimerReading->items.size());
  for (const TimerReading::Item& item : lastTimerReading->items) lines.push_back(item.lineNumber);
  return lines;
}

void NoteRenderInstance::keepTimerLines(TimerSync& sync) const {
  sync.itemLines.clear();
  sync.inlineLines.clear();
  if (!lastTimerReading) return;
  const TimerReading& reading = *lastTimerReading;
  sync.readingBesideLines = reading.besideLines;
  sync.itemLines.reserve(reading.items.size());
  sync.inlineLines.reserve(reading.inlines.size());
  for (const TimerReading::Item& item : reading.items) sync.itemLines.push_back(item.lineNumber);
  for (const auto& descriptor : reading.inlines) sync.inlineLines.push_back(descriptor.lineNumber);
}

bool NoteRenderInstance::timersOnlyMovedSinceSync(const SplicedLineSpan& moved) {
  if (!lastTimerSync || !lastTimerReading) return false;
  const TimerSync& sync = *lastTimerSync;
  const TimerReading& reading = *lastTimerReading;
  if (reading.besideLines != sync.readingBesideLines ||
      reading.items.size() != sync.itemLines.size() ||
      reading.inlines.size() != sync.inlineLines.size()) {
    return false;
  }
  const auto movedTo = [&](int64_t was, int64_t now) { return moved.movedLine(was) == now; };
  for (std::size_t i = 0; i < reading.items.size(); ++i) {
    if (!movedTo(sync.itemLines[i], reading.items[i].lineNumber)) return false;
  }
  for (std::size_t i = 0; i < reading.inlines.size(); ++i) {
    if (!movedTo(sync.inlineLines[i], reading.inlines[i].lineNumber)) return false;
  }
  const auto& modes = inlineTimerModes(inlineTimerDescriptors());
  if (modes.size() != sync.modes.size()) return false;
  return std::equal(modes.begin(), modes.end(), sync.modes.begin(),
                    [&](const auto& now, const auto& was) {
                      return now.second == was.second && now.first.content == was.first.content &&
                             movedTo(was.first.lineNumber, now.first.lineNumber);
                    }) &&
         std::all_of(sync.sent.begin(), sync.sent.end(),
                     [&](const TimerNotificationDescriptor& sent) {
                       return moved.movedLine(sent.lineNumber).has_value();
                     });
}

void NoteRenderInstance::invalidateTimerCaches() {
  forgetTimerRows();
  timerSectionsChanged();
}

void NoteRenderInstance::timerSectionsChanged() {
  // Dropped before the revision tells: those who read the timers when it does put them together
  // once for all.
  cachedTimerNodes.reset();
  cachedInlineTimerDescriptors.reset();
  cachedInlineTimerModes.reset();
  setAsideInlineTimerDescriptors.reset();
  setAsideInlineTimerModes.reset();
  timerSectionRevision.set(timerSectionRevision.get() + 1);
}

void NoteRenderInstance::timerSectionsMoved(const SplicedLineSpan& edit) {
  const int64_t revision = timerSectionRevision.get();
  const int64_t next = revision + 1;
  const auto moved = [&](int64_t line) { return line >= edit.oldEnd ? line + edit.delta : line; };
  // Kept before the revision tells, as those who read the timers then find them. The timer
  // items are the same objects, whose lines are read live. The inline ones are those set aside
  // at the start of the rebuild, read at the lines of the last build; any read since, while the
  // sections changed, is let go.
  if (cachedTimerNodes && cachedTimerNodes->sectionRevision == revision) {
    cachedTimerNodes->sectionRevision = next;
  }
  cachedInlineTimerDescriptors = std::exchange(setAsideInlineTimerDescriptors, std::nullopt);
  cachedInlineTimerModes = std::exchange(setAsideInlineTimerModes, std::nullopt);
  if (cachedInlineTimerDescriptors && cachedInlineTimerDescriptors->sectionRevision == revision) {
    for (TableInlineTimerDescriptor& descriptor : cachedInlineTimerDescriptors->value) {
      descriptor.lineNumber = moved(descriptor.lineNumber);
    }
    cachedInlineTimerDescriptors->sectionRevision = next;
  }
  ++timerListsBuilt;
  if (cachedInlineTimerModes && cachedInlineTimerModes->sectionRevision == revision) {
    // The lines keep their order: those below all move by one count past the edited ones.
    ModeMap modes;
    for (auto& [descriptor, mode] : cachedInlineTimerModes->value) {
      modes.emplace_hint(
          modes.end(), TableInlineTimerDescriptor{moved(descriptor.lineNumber), descriptor.content},
          mode);
    }
    cachedInlineTimerModes = InlineModesCache{next, std::move(modes)};
  }
  // Those of another revision are no longer of these sections.
  if (cachedInlineTimerDescriptors && cachedInlineTimerDescriptors->sectionRevision != next) {
    cachedInlineTimerDescriptors.reset();
  }
  if (cachedInlineTimerModes && cachedInlineTimerModes->sectionRevision != next) {
    cachedInlineTimerModes.reset();
  }
  if (cachedTimerNodes && cachedTimerNodes->sectionRevision != next) cachedTimerNodes.reset();
  ++timerCachesMoved;
  timerSectionRevision.set(next);
}

void NoteRenderInstance::timerSectionsKept(bool groupsStay) {
  const int64_t revision = timerSectionRevision.get();
  const int64_t next = revision + 1;
  const auto keep = [&](auto& cache) {
    if (cache && cache->sectionRevision == revision) {
      cache->sectionRevision = next;
    } else {
      cache.reset();
    }
  };
  keep(cachedTimerNodes);
  keep(cachedInlineTimerDescriptors);
  keep(cachedInlineTimerModes);
  setAsideInlineTimerDescriptors.reset();
  setAsideInlineTimerModes.reset();
  if (groupsStay && timerRows.shownRevision == revision) {
    timerRows.shownRevision = next;
  } else {
    timerRows.shownRevision.reset();
  }
  ++timerCachesMoved;
  timerSectionRevision.set(next);
}

bool NoteRenderInstance::bearsOnTimers(const document::ItemNode& item) {
  return item.type() == markup::ItemType::timer || item.type() == markup::ItemType::table ||
         holdsTimerEmbed(item.content());
}

std::vector<TableInlineTimerDescriptor> NoteRenderInstance::descriptorsOfNode(
    const ItemNodePtr& node, int64_t line, bool oldEmpty) const {
  if (node->type() != markup::ItemType::table || !node->isInBlock()) {
    std::vector<TableInlineTimerDescriptor> descriptors;
    for (kf::Text& content : node->type() == markup::ItemType::heading
                                 ? headingItemTimerContents(*node)
                                 : inlineTimerEmbedContents(node->content())) {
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
      timerRows.shownRevision.reset();
      watchTimers = false;
      if (!cachedInlineTimerDescriptors) return;
    }
  }

  for (const int64_t line : touchedLines) {
    if (!watchTimers && !cachedInlineTimerDescriptors) return;
    const ItemNodePtr node = nodeOfLine(nodes, line);
    if (watchTimers && node && node->type() == markup::ItemType::timer) {
      cachedTimerNodes.reset();
      timerRows.shownRevision.reset();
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
  setAsideInlineTimerDescriptors.reset();
  setAsideInlineTimerModes.reset();
  if (itemsHash == lastItemsHash) return;
  // Items changed in place are told by their lines; without them any may have.
  if (!touched || touched->fellBackToFullRebuild) {
    forgetTimerRows();
  } else {
    checkTouchedTimerRows(touched->touchedLines, nodes);
  }
  if (!cachedInlineTimerDescriptors) return;
  if (touched && !touched->lineStructureChanged && !touched->fellBackToFullRebuild &&
      !touched->touchedLines.empty()) {
    updateTimerCaches(touched->touchedLines, nodes, false);
    return;
  }
  setAsideInlineTimerDescriptors = std::exchange(cachedInlineTimerDescriptors, std::nullopt);
  setAsideInlineTimerModes = std::exchange(cachedInlineTimerModes, std::nullopt);
  timerRows.shownRevision.reset();
}

void NoteRenderInstance::applyEditEvents(const std::set<int64_t>& touchedLines) {
  kf::assertMain();
  if (touchedLines.empty()) return;
  if (lastNodes) {
    checkTouchedTimerRows(touchedLines, *lastNodes);
    updateTimerCaches(touchedLines, *lastNodes, true);
  }
  RowsRemeasured remeasured = RowsRemeasured::asked;
  if (const auto hooks = pane.lock(); hooks && hooks->hasScrollView() && hooks->hasListLayout()) {
    remeasured = hooks->remeasureRows(touchedLines);
  }
  // The rows edited in place are up to date, for timing typing from outside the program; rows
  // that draw what they drew were up to date at the edit that changed them.
  if (remeasured == RowsRemeasured::drawnAsBefore) return;
  static const kf::Logger log("NoteRenderInstance");
  kf::Signpost::event(log, "PaneRowsEdited");
}

}  // namespace kestrow::rendered
