#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/document/SharedItem.h"
#include "core/markup/CalloutDefinition.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::markup {
class CalloutStore;
}

namespace kestrow::rendered {

// Which of the item views draws an item. The order fixes each branch's identity: a view is
// rebuilt, losing its transient state, exactly when its item's branch or view changes.
enum class ItemViewBranch : uint8_t {
  task,
  highlight,
  quotation,
  callout,
  bullet,
  numbered,
  code,
  plainText,
  escape,
  media,
  math,
  timer,
  table,
  horizontalRule,
  heading,
  comment,
  metadata,
  footnoteDefinition,
  directive,
};

// The view inside a branch: a branch with a condition holds two.
enum class ItemViewKind : uint8_t {
  taskItem,
  calloutItem,
  bulletItem,
  numberedItem,
  codeBlock,
  plainTextItem,
  mediaItem,
  mathItem,
  timerItem,
  horizontalRule,
  compactHeadingRow,
  compactDirectiveRow,
  compactMetadataRow,
  footnoteDefinitionItem,
  empty,
};

// The view chosen for one item, with the inputs it is built from.
struct ItemViewChoice {
  ItemViewBranch branch = ItemViewBranch::plainText;
  ItemViewKind kind = ItemViewKind::plainTextItem;
  // calloutItem: the definition that styles the item.
  std::optional<markup::CalloutDefinition> definition;
  // numberedItem: the ordinal shown; 0 for every other view.
  int64_t displayNumber = 0;
  // timerItem: the timer starts again when it runs out.
  bool loops = false;
  // horizontalRule: the raw text of the item's content, untrimmed.
  kf::Text label;

  bool operator==(const ItemViewChoice&) const = default;
};

// Picks the view of an item from its type, the compact-preview flag and the stored callout
// definitions. Main thread (reads the node).
[[nodiscard]] ItemViewChoice dispatchItemView(const document::ItemNode& node, int64_t displayNumber,
                                              bool isCompactMediaPreview,
                                              const markup::CalloutStore& calloutStore);

// The definition that styles an item: a callout's own id, the built-in ids for highlight and
// quotation items, looked up in `calloutStore` only; none for every other item.
[[nodiscard]] std::optional<markup::CalloutDefinition> calloutDefinitionFor(
    const document::ItemNode& node, const markup::CalloutStore& calloutStore);

// Whether a block's lines may be drawn as one rich-text block: no item without cached display
// text holds a note link, an embed or inline metadata (those need views of their own).
[[nodiscard]] bool canRenderAsRichTextBlock(const std::vector<document::ItemPtr>& nodes);

struct FootnoteMarkerSplit {
  kf::Text marker;
  kf::Text text;
  bool operator==(const FootnoteMarkerSplit&) const = default;
};

// A leading footnote marker (superscript digits and the superscript x) and the text after the
// first space; none when the text does not start with a marker followed by a space.
[[nodiscard]] std::optional<FootnoteMarkerSplit> splitFootnoteMarker(kf::TextView text);

}  // namespace kestrow::rendered
