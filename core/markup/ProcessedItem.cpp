#include "core/markup/ProcessedItem.h"

#include <utility>

namespace kestrow::markup {

ProcessedItem ProcessedItem::fromLine(const ParsedLine& line) {
  return ProcessedItem{
      .type = line.type,
      .completionTarget = line.completionTarget,
      .directiveScope = line.directiveScope,
      .isEscaped = line.isEscaped,
      .content = line.content,
      .lineNumber = line.lineNumber,
      .languageHint = line.languageHint,
      .moveDestination = line.moveDestination,
      .scopeLocation = line.scopeLocation,
      .indentLevel = line.indentLevel,
      .calloutId = line.calloutId,
  };
}

ProcessedItem ProcessedItem::fromLine(ParsedLine&& line) {
  return ProcessedItem{
      .type = line.type,
      .completionTarget = line.completionTarget,
      .directiveScope = line.directiveScope,
      .isEscaped = line.isEscaped,
      .content = std::move(line.content),
      .lineNumber = line.lineNumber,
      .languageHint = std::move(line.languageHint),
      .moveDestination = std::move(line.moveDestination),
      .scopeLocation = std::move(line.scopeLocation),
      .indentLevel = line.indentLevel,
      .calloutId = std::move(line.calloutId),
  };
}

ProcessedItem ProcessedItem::withResolution(std::optional<int64_t> removedBy,
                                            std::optional<int64_t> completedBy) const {
  ProcessedItem copy = *this;
  copy.removedByLine = removedBy;
  copy.completedByLine = completedBy;
  return copy;
}

ProcessedItem ProcessedItem::withInlineSentinels(
    std::vector<formatting::SentinelToken> sentinels) const {
  ProcessedItem copy = *this;
  copy.inlineSentinels = std::move(sentinels);
  return copy;
}

}  // namespace kestrow::markup
