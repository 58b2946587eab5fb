#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/document/SharedItem.h"
#include "core/markup/CalloutDefinition.h"
#include "core/markup/ItemType.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::markup {
class CalloutStore;
}
namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered {

// One line of a block drawn as a rich-text block.
struct RichTextBlockRow {
  kf::Text text;
  std::optional<themes::PlatformColor> foregroundColor;  // none: the default text colour
  double fontSize = 0;
  enum class Weight : uint8_t { regular, medium };
  std::optional<Weight> fontWeight;
  bool isItalic = false;
  bool isStrikethrough = false;
  markup::ItemType itemType = markup::ItemType::plainText;
  int64_t itemLineNumber = 0;
  std::optional<kf::Text> itemSectionHeading;
  std::optional<kf::Text> itemBlockName;

  bool operator==(const RichTextBlockRow&) const = default;
};

// How a block's lines are drawn: one rich-text block of rows, or one line view per item.
enum class BlockLines : uint8_t { richTextBlock, lineViews };

// Spacing of card lines, in points.
inline constexpr double cardRowSpacing = 2;

// A callout block's card. `styled` is false for a block whose first item has no definition (an
// unknown callout id, or a deleted highlight or quotation definition): its lines are then drawn
// as plain text, so removing a definition never hides note content.
struct CalloutCardModel {
  bool styled = false;
  bool isCompact = false;  // lines alone, no header and no card
  std::optional<markup::CalloutDefinition> definition;
  themes::PlatformColor accent;
  kf::Text iconName;
  double iconSize = 0;
  kf::Text title;  // upper-cased
  kf::Text spokenTitle;  // as named, what assistive technologies read
  double titleSize = 0;
  BlockLines lines = BlockLines::lineViews;
  // The rich-text rows when `lines` is richTextBlock; otherwise one entry per item, for the line
  // views, with the same text and style.
  std::vector<RichTextBlockRow> rows;

  bool operator==(const CalloutCardModel&) const = default;
};

// The callout card of a block; none for a block without items.
[[nodiscard]] std::optional<CalloutCardModel> calloutCard(
    const std::vector<document::ItemPtr>& items, const std::optional<kf::Text>& name,
    const markup::CalloutStore& calloutStore, const themes::Theme& theme, double renderedFontSize,
    bool isCompactMediaPreview);

// The title of a callout card before upper-casing: the block's name, else the definition's
// name, else the built-in default name of its id (empty for custom ids).
[[nodiscard]] kf::Text calloutCardTitle(const std::optional<kf::Text>& blockName,
                                        const markup::CalloutDefinition& definition);

struct FootnoteCardModel {
  themes::PlatformColor accent;
  std::optional<kf::Text> marker;
  std::optional<kf::Text> headerName;  // upper-cased; none for an unnamed block
  double headerSize = 0;
  BlockLines lines = BlockLines::lineViews;
  std::vector<RichTextBlockRow> rows;

  bool operator==(const FootnoteCardModel&) const = default;
};

[[nodiscard]] FootnoteCardModel footnoteCard(const std::optional<kf::Text>& name,
                                             const std::vector<document::ItemPtr>& items,
                                             const themes::Theme& theme, double renderedFontSize,
                                             bool isCompactMediaPreview);

// Card geometry, in points and opacities.
inline constexpr double footnoteHorizontalPadding = 14;
inline constexpr double footnoteVerticalPadding = 12;
inline constexpr double footnoteCornerRadius = 6;
inline constexpr double footnoteFillOpacity = 0.05;
inline constexpr double footnoteBarWidth = 3;
inline constexpr double footnoteBarOpacity = 0.4;
inline constexpr double calloutCompactPadding = 2;
inline constexpr double cardHeaderBottomPadding = 4;

}  // namespace kestrow::rendered
