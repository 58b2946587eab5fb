/*
 * Gathers an item node's own fields and those of the block around it into one flat value.
 */
#include "core/document/ItemSnapshot.h"

#include "core/document/ItemNode.h"

namespace kestrow::document {

ItemSnapshot ItemSnapshot::of(const ItemNode& node) {
  // Designated initializers have to follow the order in which the struct declares its fields, so a
  // field that is added or moved there takes the same place here.
  return {.lineNumber = node.range().start.line,
          .type = node.type(),
          .contentText = node.content().rawText,
          .indentLevel = node.indentLevel(),
          .isCompleted = node.isCompleted(),
          .isRemoved = node.isRemoved(),
          .isIgnored = node.isIgnored(),
          .sectionHeading = node.cachedSectionHeading(),
          .blockName = node.parentBlockName(),
          .languageHint = node.parentBlockLanguageHint(),
          .calloutId = node.calloutId(),
          .isBlock = node.parentBlockId().has_value(),
          .blockGroupId = node.parentBlockGroupId(),
          .cachedMediaAspectRatio = node.cachedMediaAspectRatio()};
}

}  // namespace kestrow::document
