/*
 * Maps the kind of a single-item row, with its completion state, number or indent level, to the
 * plain values a view needs to draw it. The functions hold no state and touch no view; a row asks
 * each one for the part it needs, in any order. itemRowTextStyle takes the task colour from
 * taskPresentation, and itemRowAccessibility builds numbered labels with numberMarker, so one
 * definition serves both callers in each case.
 */
#include "app/rendered/itemviews/ItemRows.h"

#include <string>

#include "core/document/ItemNode.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

double itemRowVerticalPadding(ItemRowKind kind) {
  switch (kind) {
    case ItemRowKind::task:
      return 4;
    case ItemRowKind::bullet:
    case ItemRowKind::numbered:
      return 2;
    case ItemRowKind::plainText:
      return 3;
    case ItemRowKind::footnoteDefinition:
    case ItemRowKind::footnoteBlockLine:
      return 1;
    case ItemRowKind::horizontalRule:
      return 8;
  }
  // Reached just for a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new kind is added without a padding.
  return 0;
}

double itemRowIndent(ItemRowKind kind, int64_t indentLevel) {
  if (kind != ItemRowKind::bullet && kind != ItemRowKind::numbered) return 0;
  // A negative level counts as 0, so a row never steps out to the left: level 3 gives 3 * 20 = 60,
  // level -1 gives 0.
  return static_cast<double>(std::max<int64_t>(indentLevel, 0)) * itemIndentStep;
}

bool itemRowCollapsesWhenEmpty(ItemRowKind kind) {
  return kind == ItemRowKind::plainText || kind == ItemRowKind::footnoteDefinition ||
         kind == ItemRowKind::footnoteBlockLine;
}

TaskPresentation taskPresentation(bool isCompleted) {
  if (isCompleted) {
    return {.symbol = "checkmark.circle.fill",
            .symbolColor = themes::ThemeColorField::completionSuccess,
            .textColor = themes::ThemeColorField::secondary,
            .strikethrough = true,
            .opacity = completedTaskOpacity};
  }
  // An open task leaves textColor unset, and itemRowTextStyle passes that on as no colour of its
  // own.
  return {.symbol = "circle", .symbolColor = themes::ThemeColorField::task};
}

BulletMarker bulletMarker(int64_t indentLevel) {
  if (indentLevel <= 0) return {.glyph = BulletGlyph::filledCircle, .side = 5};
  if (indentLevel == 1) return {.glyph = BulletGlyph::strokedCircle, .side = 5};
  return {.glyph = BulletGlyph::filledSquare, .side = 4};
}

kf::Text numberMarker(int64_t displayNumber) {
  return kf::toUtf16(std::to_string(displayNumber)) + u".";
}

ItemRowTextStyle itemRowTextStyle(ItemRowKind kind, bool isCompleted) {
  switch (kind) {
    case ItemRowKind::task:
      return {.color = taskPresentation(isCompleted).textColor,
              .strikethrough = isCompleted,
              .itemType = markup::ItemType::task};
    case ItemRowKind::bullet:
      return {.itemType = markup::ItemType::bullet};
    case ItemRowKind::numbered:
      return {.itemType = markup::ItemType::numbered};
    case ItemRowKind::footnoteDefinition:
    case ItemRowKind::footnoteBlockLine:
      return {.color = themes::ThemeColorField::secondary,
              .fontScale = footnoteTextScale,
              .itemType = markup::ItemType::footnoteDefinition};
    case ItemRowKind::plainText:
    case ItemRowKind::horizontalRule:
      break;
  }
  return {};
}

std::optional<ItemRowAccessibility> itemRowAccessibility(ItemRowKind kind, const kf::Text& text,
                                                         bool isCompleted, int64_t displayNumber) {
  switch (kind) {
    case ItemRowKind::task:
      return ItemRowAccessibility{
          .label = kf::trf("Task: %@", "Accessibility label of a task row; %@ is its text", text),
          .value = isCompleted ? kf::tr("Completed", "Accessibility value of a completed task")
                               : kf::tr("Pending", "Accessibility value of an open task")};
    case ItemRowKind::bullet:
      return ItemRowAccessibility{.label = text};
    case ItemRowKind::numbered:
      return ItemRowAccessibility{.label = numberMarker(displayNumber) + u" " + text};
    default:
      // Because of this default, a new kind gets no combined element until it is given a case
      // above.
      return std::nullopt;
  }
}

FootnoteLineText footnoteLineText(const document::ItemNode& node,
                                  const std::optional<kf::Text>& textOverride) {
  if (textOverride) return {.text = *textOverride};
  // Segments describe the item's content. Display content replaces that text in itemText, so the
  // segments would no longer fit the string shown.
  return {.text = itemText(node), .withSegments = !node.displayContent().has_value()};
}

}  // namespace kestrow::rendered
