#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/rendered/itemviews/ItemText.h"
#include "app/themes/ReservedKeyPresentation.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// The seven single-item rows of the rendered pane.
enum class ItemRowKind : uint8_t {
  task,
  bullet,
  numbered,
  plainText,
  footnoteDefinition,
  footnoteBlockLine,
  horizontalRule,
};

// Markers and text sit in a row 8 apart, aligned to the top; nested lists indent 20 a level.
inline constexpr double itemRowSpacing = 8;
inline constexpr double itemIndentStep = 20;
inline constexpr double taskCheckboxScale = 0.8;
inline constexpr double footnoteTextScale = 0.88;
inline constexpr double completedTaskOpacity = 0.45;
inline constexpr double completionFadeSeconds = 0.2;

// The space above and below a row of that kind.
[[nodiscard]] double itemRowVerticalPadding(ItemRowKind kind);
// The leading indent of a row: bullets and numbered items step in by their level.
[[nodiscard]] double itemRowIndent(ItemRowKind kind, int64_t indentLevel);
// Plain text and the two footnote rows take no space at all when their text is empty.
[[nodiscard]] bool itemRowCollapsesWhenEmpty(ItemRowKind kind);

// How a task looks in one completion state.
struct TaskPresentation {
  std::string symbol;                                // "checkmark.circle.fill" or "circle"
  themes::ThemeColorField symbolColor;               // completionSuccess or task
  std::optional<themes::ThemeColorField> textColor;  // secondary when completed
  bool strikethrough = false;
  double opacity = 1;
  bool operator==(const TaskPresentation&) const = default;
};
[[nodiscard]] TaskPresentation taskPresentation(bool isCompleted);

// The bullet by indent level (no cycling): filled circle, ring, then squares.
enum class BulletGlyph : uint8_t { filledCircle, strokedCircle, filledSquare };
struct BulletMarker {
  BulletGlyph glyph = BulletGlyph::filledCircle;
  double side = 5;  // the glyph's width and height
  bool operator==(const BulletMarker&) const = default;
};
[[nodiscard]] BulletMarker bulletMarker(int64_t indentLevel);

// "12.": the decimal digits without grouping, then a full stop.
[[nodiscard]] kf::Text numberMarker(int64_t displayNumber);

// The style a row gives its text; colours come from the theme fields the row names.
struct ItemRowTextStyle {
  std::optional<themes::ThemeColorField> color;
  bool strikethrough = false;
  double fontScale = 1;  // of the rendered font size; 1 means no override
  markup::ItemType itemType = markup::ItemType::plainText;
  bool operator==(const ItemRowTextStyle&) const = default;
};
[[nodiscard]] ItemRowTextStyle itemRowTextStyle(ItemRowKind kind, bool isCompleted);

// Accessibility of the rows that combine into one element (none for the others).
struct ItemRowAccessibility {
  kf::Text label;
  std::optional<kf::Text> value;
  bool operator==(const ItemRowAccessibility&) const = default;
};
[[nodiscard]] std::optional<ItemRowAccessibility> itemRowAccessibility(ItemRowKind kind,
                                                                       const kf::Text& text,
                                                                       bool isCompleted,
                                                                       int64_t displayNumber);

// The text a footnote block line shows: the override when given, else the item's text; and
// whether the content's segments go along (never with an override or display content).
struct FootnoteLineText {
  kf::Text text;
  bool withSegments = false;
};
[[nodiscard]] FootnoteLineText footnoteLineText(const document::ItemNode& node,
                                                const std::optional<kf::Text>& textOverride);

}  // namespace kestrow::rendered
