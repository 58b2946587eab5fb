/*
 * Decides what a category group shows and how its rows react to clicks, without drawing anything.
 * A requested range is clamped to a span of numbered chunks, and each chunk is then mapped to a
 * view kind, an identity and an anchor line. Whether preview cards are shown has to be answered
 * once and used for both the replaced lines and the cards. For clicks, one set of functions
 * decides whether a point hits an item and whether its task toggles, and another builds and posts
 * the toggle request.
 */
#include "app/rendered/section/CategoryGroupModel.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/document/ItemNode.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::rendered {

namespace {

int64_t firstLine(const ChunkValue& chunk) {
  return chunk.items.empty() ? 0 : chunk.items.front()->lineNumber();
}

kf::Text decimal(int64_t value) { return kf::toUtf16(std::to_string(value)); }

// Loose and preview chunks are handled in chunkPresentation before this is reached, so a new block
// kind needs its own case here or it draws nothing.
ChunkViewKind blockKind(ChunkValue::Kind kind) {
  switch (kind) {
    case ChunkValue::Kind::namedBlock:
      return ChunkViewKind::namedBlock;
    case ChunkValue::Kind::codeBlock:
      return ChunkViewKind::codeBlock;
    case ChunkValue::Kind::tableBlock:
      return ChunkViewKind::tableBlock;
    case ChunkValue::Kind::mathBlock:
      return ChunkViewKind::mathBlock;
    case ChunkValue::Kind::calloutBlock:
      return ChunkViewKind::calloutBlock;
    case ChunkValue::Kind::footnoteBlock:
      return ChunkViewKind::footnoteBlock;
    case ChunkValue::Kind::mediaGallery:
      return ChunkViewKind::mediaGallery;
    default:
      return ChunkViewKind::empty;
  }
}

}  // namespace

ChunkRange visibleChunkRange(int64_t count, std::optional<ChunkRange> requested) {
  if (!requested) return {.lower = 0, .upper = count};
  const int64_t lower = std::max<int64_t>(requested->lower, 0);
  const int64_t upper = std::min(requested->upper, count);
  // With 5 chunks, a request for [-2, 3) becomes [0, 3), while [7, 9) leaves lower 7 above upper 5
  // and becomes [0, 0). Resetting both bounds matters because visibleChunks uses lower as a
  // subspan offset, which must not pass the end.
  if (upper <= lower) return {.lower = 0, .upper = 0};
  return {.lower = lower, .upper = upper};
}

// The span points into `numbering.indexed`, so the numbering must outlive it and stay unmodified
// while it is in use.
std::span<const IndexedChunk> visibleChunks(const GroupNumbering& numbering,
                                            std::optional<ChunkRange> requested) {
  const auto range = visibleChunkRange(static_cast<int64_t>(numbering.indexed.size()), requested);
  return std::span<const IndexedChunk>(numbering.indexed)
      .subspan(static_cast<size_t>(range.lower), static_cast<size_t>(range.upper - range.lower));
}

bool previewsShown(bool allowLinkPreviews, bool isCompactMediaPreview) {
  return allowLinkPreviews || isCompactMediaPreview;
}

std::set<int64_t> previewLinesInForce(const GroupNumbering& numbering, bool allowLinkPreviews,
                                      bool isCompactMediaPreview) {
  // Pass this set to chunkPresentation with the same previewsShown answer. Lines in force without
  // cards would leave both the loose item and its card empty, and the content would vanish.
  if (!previewsShown(allowLinkPreviews, isCompactMediaPreview)) return {};
  return numbering.previewLines;
}

ChunkPresentation chunkPresentation(const ChunkValue& chunk, const std::set<int64_t>& previewLines,
                                    bool previewsAreShown) {
  switch (chunk.kind) {
    case ChunkValue::Kind::loose: {
      const int64_t line = firstLine(chunk);
      const bool replaced = previewLines.contains(line);
      // A replaced line keeps its identity and anchor; only its kind changes.
      return {.kind = replaced ? ChunkViewKind::empty : ChunkViewKind::itemRow,
              .identity = decimal(line),
              .anchorLine = line};
    }
    case ChunkValue::Kind::linkPreview:
      return {.kind = previewsAreShown ? ChunkViewKind::linkPreview : ChunkViewKind::empty,
              .identity = u"linkpreview-" + decimal(chunk.lineNumber),
              .anchorLine = chunk.lineNumber};
    case ChunkValue::Kind::notePreview:
      return {.kind = previewsAreShown ? ChunkViewKind::notePreview : ChunkViewKind::empty,
              .identity = u"notepreview-" + decimal(chunk.lineNumber),
              .anchorLine = chunk.lineNumber};
    default: {
      const int64_t line = firstLine(chunk);
      return {.kind = blockKind(chunk.kind), .identity = decimal(line), .anchorLine = line};
    }
  }
}

bool wrapsInCopyable(markup::ItemType type) {
  return type != markup::ItemType::code && type != markup::ItemType::media &&
         type != markup::ItemType::timer;
}

int64_t namedBlockDisplayNumber(const std::vector<int64_t>& ordinals,
                                const std::vector<document::ItemPtr>& items,
                                document::NodeID lineID) {
  // Position 0 doubles as the fallback for an unknown id. With ordinals 4 and 5, the second item
  // gives 5, an unknown id gives 4, and a third item, which has no ordinal, gives 0.
  size_t position = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]->id() == lineID) {
      position = i;
      break;
    }
  }
  return position < ordinals.size() ? ordinals[position] : 0;
}

bool usesDeepHeading(SortTier tier) { return tier != SortTier::inline_; }

TableBlockInputs tableBlockInputs(const ChunkValue& chunk, std::string_view tableCopyFormatRaw,
                                  CopyFormat documentFormat) {
  // An unreadable setting follows the document. resolvedTableCopyFormat and tableClipboardFormat
  // apply the same two rules, so change them together.
  const TableCopyFormat table =
      tableCopyFormatFromRaw(tableCopyFormatRaw).value_or(TableCopyFormat::matchDocument);
  return {.shownColumns = chunk.shownColumns(),
          .tableCopyFormat = table,
          // A table-specific format is already the text it copies.
          .clipboardFormat =
              table == TableCopyFormat::matchDocument ? documentFormat : CopyFormat::plainText};
}

NodeAtLine completionNodeLookup(std::vector<document::ItemPtr> nodes) {
  // The closure owns the moved list, so it does not depend on the caller's vector. Types, lines
  // and ids are read at each call by a linear scan, not captured when the lookup is built.
  return [nodes = std::move(nodes)](int64_t line) -> std::optional<document::NodeID> {
    for (const auto& node : nodes) {
      if (node->type() == markup::ItemType::completion && node->lineNumber() == line) {
        return node->id();
      }
    }
    return std::nullopt;
  };
}

// Only the presence of the path is tested, so an empty string still allows toggling.
bool togglesTask(const document::ItemNode& item, RowPlace place,
                 const std::optional<kf::Text>& vaultPath) {
  return item.type() == markup::ItemType::task && place == RowPlace::loose && vaultPath.has_value();
}

ContentSpan contentSpan(ItemViewKind kind, bool isCompactMediaPreview) {
  switch (kind) {
    case ItemViewKind::taskItem:
    case ItemViewKind::bulletItem:
    case ItemViewKind::numberedItem:
    case ItemViewKind::plainTextItem:
    case ItemViewKind::footnoteDefinitionItem:
      return ContentSpan::text;
    case ItemViewKind::calloutItem:
    case ItemViewKind::mathItem:
      return isCompactMediaPreview ? ContentSpan::text : ContentSpan::fullRow;
    case ItemViewKind::codeBlock:
    case ItemViewKind::horizontalRule:
    case ItemViewKind::compactHeadingRow:
    case ItemViewKind::compactDirectiveRow:
    case ItemViewKind::compactMetadataRow:
    // Media and timers carry their own click handling; the empty view draws nothing.
    case ItemViewKind::mediaItem:
    case ItemViewKind::timerItem:
    case ItemViewKind::empty:
      return ContentSpan::fullRow;
  }
  // Reached only by a value outside the listed kinds; such a row takes clicks across its full
  // width.
  return ContentSpan::fullRow;
}

bool itemRowTakesClick(const ItemRowGeometry& row, double x) {
  if (row.span == ContentSpan::fullRow || x < row.textStart) return true;
  // A line wider than its box wraps, so the box width is the limit. With textStart 20, a box of
  // 200 and a line of 50, left-to-right text takes clicks up to 70 and right-to-left text from 170
  // on; the indent and marker before 20 count in both cases.
  const double text = std::min(row.lineWidth, row.textBoxWidth);
  if (row.isRightToLeft) return x >= row.textStart + row.textBoxWidth - text;
  return x < row.textStart + text;
}

kf::PlistDictionary taskToggleUserInfo(const document::ItemNode& task, kf::TextView vaultPath,
                                       const NodeAtLine& nodeAtLine) {
  // Text goes in as UTF-8 and the node id as a signed 64-bit integer, so a receiver has to convert
  // them back.
  kf::PlistDictionary info{
      {"vaultPath", kf::toUtf8(vaultPath)},
      {"taskLine", task.lineNumber()},
      {"taskText", kf::toUtf8(task.contentRawText())},
      {"isCompleted", task.isCompleted()},
      {"taskNodeID", static_cast<int64_t>(task.id().raw)},
  };
  if (const auto& completedBy = task.completedByLine()) {
    info.insert_or_assign("completedByLine", *completedBy);
    // Calling an empty std::function throws, hence the test. Without a lookup, or when it finds
    // nothing, only "completionNodeID" is left out and "completedByLine" stays.
    if (nodeAtLine) {
      if (const auto completion = nodeAtLine(*completedBy)) {
        info.insert_or_assign("completionNodeID", static_cast<int64_t>(completion->raw));
      }
    }
  }
  return info;
}

// The task itself is not changed here: "isCompleted" in the request is its state at the time of
// posting.
void postTaskToggle(kf::NotificationCenter& center, const document::ItemNode& task,
                    kf::TextView vaultPath, const NodeAtLine& nodeAtLine) {
  center.post(std::string(taskToggleNotification), taskToggleUserInfo(task, vaultPath, nodeAtLine));
}

}  // namespace kestrow::rendered
