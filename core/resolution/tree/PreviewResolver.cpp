/*
 * Resolves a flat list of parsed items in one call, with the line number standing in for a node's
 * identity. The items are sorted and stripped of delimiters, then turned into entries; find
 * directives are collected and applied to those entries before the resolution core runs over them.
 * A second walk over the same sorted items joins each with the core's verdicts for its line into a
 * snapshot. Section headings come from a running walk that is right only in line order, so
 * everything depends on that first sort. All state is local to the call.
 */
#include "core/resolution/tree/PreviewResolver.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/resolution/display/FindDirectiveCollection.h"
#include "core/resolution/run/RunOptions.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"

namespace kestrow::resolution {

namespace {

using markup::ItemType;
using markup::ProcessedItem;
// A preview entry is known by its line.
using PreviewEntry = ResolutionEntry<int64_t>;
using PreviewResult = ResolutionResult<int64_t>;

// The kept items in line order: on a shared line a delimiter sorts first, then it is dropped.
std::vector<ProcessedItem> keptItems(const std::vector<ProcessedItem>& items) {
  std::vector<ProcessedItem> sorted = items;
  std::ranges::stable_sort(sorted, {}, [](const ProcessedItem& item) {
    return std::pair(item.lineNumber, item.isBlockDelimiter ? 0 : 1);
  });
  std::erase_if(sorted, [](const ProcessedItem& item) { return item.isBlockDelimiter; });
  return sorted;
}

// Since the id is the line number, items that share a line also share an id, and each of them
// later reads the same verdicts.
PreviewEntry entryOf(const ProcessedItem& item) {
  return {.id = item.lineNumber,
          .line = entryLine(item.lineNumber),
          .type = item.type,
          .completionTarget = item.completionTarget,
          .directiveScope = item.directiveScope,
          // A block item carries its block's type, so its own type tells the block's kind.
          .compositeBlockInner =
              item.isBlock && item.blockGroupId().has_value() && isCompositeBlockType(item.type),
          .blockGroupId = item.blockGroupId(),
          .content = item.content,
          .rare = EntryRareFields{.blockName = item.blockName(),
                                  .destination = item.moveDestination(),
                                  .scopeLocation = item.scopeLocation()}};
}

// The heading a walk in line order is under: a heading starts its section (and stands in it
// itself), a rule ends it and belongs to none.
class RunningHeading {
 public:
  // Call it once per item, in line order. The reference points at the member, so the next call
  // changes what it shows; a caller that keeps the heading has to copy it.
  const std::optional<kf::Text>& advance(const ProcessedItem& item) {
    if (item.type == ItemType::horizontalRule) {
      heading_.reset();
    } else if (item.type == ItemType::heading) {
      heading_ = item.content;
    }
    return heading_;
  }

 private:
  std::optional<kf::Text> heading_;
};

ResolutionEntryDisplayEnricher::SectionHeadings sectionHeadings(
    const std::vector<ProcessedItem>& items) {
  ResolutionEntryDisplayEnricher::SectionHeadings headings;
  RunningHeading running;
  for (const ProcessedItem& item : items) {
    const auto& heading = running.advance(item);
    if (item.type != ItemType::horizontalRule && heading) {
      headings.emplace(item.lineNumber, *heading);
    }
  }
  return headings;
}

template <class Map>
const typename Map::mapped_type* findIn(const Map& map, int64_t line) {
  const auto found = map.find(line);
  return found == map.end() ? nullptr : &found->second;
}

// A line without a status reads as not completed, not removed and not ignored.
document::ItemSnapshot snapshotOf(const ProcessedItem& item,
                                  const std::optional<kf::Text>& runningHeading,
                                  const PreviewResult& result) {
  const NodeStatus* status = findIn(result.statuses, item.lineNumber);
  const WriteToResolution* writeTo = findIn(result.writeToResolutions, item.lineNumber);
  const SectionOverride* override = findIn(result.sectionOverrides, item.lineNumber);
  // An unmatched write-to keeps the item's own type and ignored flag, yet still decides the
  // heading below.
  const bool writeToMatched = writeTo != nullptr && writeTo->matched;
  // An override or a write-to's destination decides the heading even when it names none.
  std::optional<kf::Text> heading = runningHeading;
  // A section override wins over a write-to on the same line.
  if (override != nullptr) {
    heading = override->heading;
  } else if (writeTo != nullptr) {
    heading = writeTo->destinationHeading;
  }
  return {.lineNumber = item.lineNumber,
          .type = writeToMatched ? writeTo->resolvedType : item.type,
          .contentText = item.content,
          .indentLevel = item.indentLevel,
          .isCompleted = status != nullptr && status->isCompleted,
          .isRemoved = status != nullptr && status->isRemoved,
          // A matched write-to shows as the item it wrote.
          .isIgnored = status != nullptr && status->isIgnored && !writeToMatched,
          .sectionHeading = std::move(heading),
          .blockName = item.blockName(),
          .languageHint = item.languageHint(),
          .calloutId = item.calloutId(),
          .isBlock = item.isBlock,
          .blockGroupId = item.blockGroupId()};
}

}  // namespace

namespace PreviewResolver {

PreviewSyncOutput resolve(const std::vector<ProcessedItem>& items, bool completionDeletesTask,
                          bool inlineFormattingDisabled,
                          const markup::PrefixMapping& prefixMapping) {
  namespace Enricher = ResolutionEntryDisplayEnricher;
  const std::vector<ProcessedItem> kept = keptItems(items);
  std::vector<PreviewEntry> entries;
  entries.reserve(kept.size());
  for (const ProcessedItem& item : kept) entries.push_back(entryOf(item));

  Enricher::FindCollection finds =
      Enricher::collectFindDirectives(entries, prefixMapping, inlineFormattingDisabled);
  if (!finds.directives.empty()) {
    Enricher::SectionHeadings headings;
    // The extra walk is made only when some directive needs a location's heading; otherwise the
    // map passed on is empty.
    if (Enricher::anyLocationHeading(finds.directives)) headings = sectionHeadings(kept);
    Enricher::applyFindDirectives(entries, finds.directives, headings, prefixMapping,
                                  inlineFormattingDisabled);
  }

  // Unlike a document's run, comment lines are not marked ignored.
  const ResolutionCore::RunOptions<int64_t> options{
      .findClauseAsPayloadLines = std::move(finds.findClauseAsPayloadLines),
      .completionDeletesTask = completionDeletesTask,
      .inlineFormattingDisabled = inlineFormattingDisabled,
      .prefixMapping = &prefixMapping,
      .alreadySorted = false,
      .ignoreComments = false};
  PreviewResult result = ResolutionCore::resolve(entries, options);

  PreviewSyncOutput output;
  output.nodes.reserve(kept.size());
  RunningHeading running;
  for (const ProcessedItem& item : kept) {
    // Must come before the write-to resolutions are moved out below, because the snapshot reads
    // its type and heading from them.
    output.nodes.push_back(snapshotOf(item, running.advance(item), result));
  }
  output.completionResults = std::move(result.completionResults);
  output.actionLineStates = std::move(result.actionLineStates);
  output.moveMatches = std::move(result.moveMatches);
  for (auto& [line, resolution] : result.writeToResolutions) {
    output.writeToResolutions.emplace(previewNodeID(line), std::move(resolution));
  }
  return output;
}

}  // namespace PreviewResolver

}  // namespace kestrow::resolution
