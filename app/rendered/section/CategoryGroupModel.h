#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "app/rendered/Chunks.h"
#include "app/rendered/RenderedSection.h"
#include "app/rendered/section/ItemDispatch.h"
#include "app/rendered/settings/CopyFormat.h"
#include "core/document/NodeID.h"
#include "core/document/SharedItem.h"
#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "platform/base/PlistValue.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kf {
class NotificationCenter;
}

namespace kestrow::rendered {

// A contiguous run of a group's chunks, [lower, upper).
struct ChunkRange {
  int64_t lower = 0;
  int64_t upper = 0;

  bool operator==(const ChunkRange&) const = default;
  [[nodiscard]] bool isEmpty() const { return upper <= lower; }
};

// The chunks a group view draws out of `count`: all without a range; otherwise the range
// clamped to the chunks (a negative lower bound counts as 0, an upper bound past the end as the
// count), empty when nothing is left.
[[nodiscard]] ChunkRange visibleChunkRange(int64_t count, std::optional<ChunkRange> requested);
[[nodiscard]] std::span<const IndexedChunk> visibleChunks(const GroupNumbering& numbering,
                                                          std::optional<ChunkRange> requested);

// Preview cards show in the pane when the user allows them, and always in compact previews.
[[nodiscard]] bool previewsShown(bool allowLinkPreviews, bool isCompactMediaPreview);
// The lines whose loose item a card replaces; nothing is hidden while cards are not shown.
[[nodiscard]] std::set<int64_t> previewLinesInForce(const GroupNumbering& numbering,
                                                    bool allowLinkPreviews,
                                                    bool isCompactMediaPreview);

// What a chunk becomes in a group view.
enum class ChunkViewKind : uint8_t {
  empty,  // draws nothing and takes no room
  itemRow,
  namedBlock,
  codeBlock,
  tableBlock,
  mathBlock,
  calloutBlock,
  footnoteBlock,
  mediaGallery,
  linkPreview,
  notePreview,
};

// A chunk's view with its identity (a view lives while the identity holds) and the line whose
// top edge it publishes for scroll anchoring.
struct ChunkPresentation {
  ChunkViewKind kind = ChunkViewKind::empty;
  kf::Text identity;
  int64_t anchorLine = 0;

  bool operator==(const ChunkPresentation&) const = default;
};

[[nodiscard]] ChunkPresentation chunkPresentation(const ChunkValue& chunk,
                                                  const std::set<int64_t>& previewLines,
                                                  bool previewsAreShown);

// Loose code, media and timer items carry their own copy handling; every other item row is
// wrapped for click-to-copy.
[[nodiscard]] bool wrapsInCopyable(markup::ItemType type);

// The ordinal of a named block's line: that of the first item of the block with the line's id,
// the first ordinal when none has it (0 for an empty list).
[[nodiscard]] int64_t namedBlockDisplayNumber(const std::vector<int64_t>& ordinals,
                                              const std::vector<document::ItemPtr>& items,
                                              document::NodeID lineID);

// Copied blocks use "##" for the inline tier's groups and "###" for the others.
[[nodiscard]] bool usesDeepHeading(SortTier tier);

// How a table block is shown and copied.
struct TableBlockInputs {
  std::vector<kf::Text> shownColumns;
  TableCopyFormat tableCopyFormat = TableCopyFormat::matchDocument;
  CopyFormat clipboardFormat = CopyFormat::markdown;

  bool operator==(const TableBlockInputs&) const = default;
};
[[nodiscard]] TableBlockInputs tableBlockInputs(const ChunkValue& chunk,
                                                std::string_view tableCopyFormatRaw,
                                                CopyFormat documentFormat);

// ---- Task toggling

// Finds the node of an item by its line in the shown note (the completion that completed a
// task); none when no item stands there. Supplied by the pane, which knows the whole note.
using NodeAtLine = std::function<std::optional<document::NodeID>(int64_t line)>;

// A lookup over a list of items: the first completion item on the line.
[[nodiscard]] NodeAtLine completionNodeLookup(std::vector<document::ItemPtr> nodes);

// Whether a row's click toggles its task: only a loose task in a note with a known path.
enum class RowPlace : bool { loose, namedBlock };
[[nodiscard]] bool togglesTask(const document::ItemNode& item, RowPlace place,
                               const std::optional<kf::Text>& vaultPath);

// How far across its row an item's content is drawn: where a click on the item counts.
enum class ContentSpan : uint8_t {
  // The marker, the gap and the words: the blank rest of a short text's row, which stretches
  // to the pane's width, is not the item.
  text,
  // A card, a rule or a compact row drawn across the whole width: all of it is the item.
  fullRow,
};

// The span of the content an item view of `kind` draws; in a compact preview callouts and math
// items are their bare line, without the card that spans the row.
[[nodiscard]] ContentSpan contentSpan(ItemViewKind kind, bool isCompactMediaPreview);

// Where the parts of an item's row lie across it, in points from the row's left edge.
struct ItemRowGeometry {
  ContentSpan span = ContentSpan::text;
  double textStart = 0;        // where the text's box begins, after the indent, marker and gap
  double textBoxWidth = 0;     // the width the row gave the text
  double lineWidth = 0;        // the text laid out on one line
  bool isRightToLeft = false;  // the text starts at its box's right edge

  bool operator==(const ItemRowGeometry&) const = default;
};

// Whether a click `x` points across an item's row lands on the item. A row drawn full width
// takes it anywhere; a text row over its indent, marker and gap and the text as laid out (a text
// that wraps fills its box).
[[nodiscard]] bool itemRowTakesClick(const ItemRowGeometry& row, double x);

// The toggle request of a task, read from the item as it stands now: "vaultPath", "taskLine",
// "taskText", "isCompleted", "taskNodeID", and "completedByLine" with "completionNodeID" when
// the task records its completion (the node id only when `nodeAtLine` finds it), so the window
// can check the lines before it edits them.
[[nodiscard]] kf::PlistDictionary taskToggleUserInfo(const document::ItemNode& task,
                                                     kf::TextView vaultPath,
                                                     const NodeAtLine& nodeAtLine);

inline constexpr std::string_view taskToggleNotification = "kestrowToggleTaskCompletion";

// Posts the toggle request synchronously on `center`.
void postTaskToggle(kf::NotificationCenter& center, const document::ItemNode& task,
                    kf::TextView vaultPath, const NodeAtLine& nodeAtLine);

}  // namespace kestrow::rendered
