#include "core/markup/ProcessedItem.h"

#include <utility>

namespace kestrow::markup {

// Every row below an edit that adds or removes lines is moved, and a long note keeps one per line.
static_assert(sizeof(ProcessedItem) <= 40, "a processed row stays within 40 bytes");
static_assert(sizeof(ProcessedItem::Extras) <= 88, "boxed, the extras take 96 bytes");

const kf::BoxedOptional<kf::Text> ProcessedItem::noText;
const std::vector<formatting::SentinelToken> ProcessedItem::noSentinels;

bool ProcessedItem::Extras::isEmpty() const {
  return !blockGroupId && !blockName && !languageHint && !moveDestination && !scopeLocation &&
         !calloutId && inlineSentinels.empty() && !removedByLine && !completedByLine;
}

kf::BoxedOptional<ProcessedItem::Extras> ProcessedItem::boxedExtras(Extras extras) {
  if (extras.isEmpty()) return std::nullopt;
  return kf::BoxedOptional<Extras>(std::move(extras));
}

namespace {

// Whether a line carries none of the texts a row keeps in its extras: most lines, which are
// then made without building extras at all.
bool hasNoExtras(const ParsedLine& line) {
  return !line.languageHint && !line.moveDestination && !line.scopeLocation && !line.calloutId;
}

}  // namespace

ProcessedItem ProcessedItem::fromLine(const ParsedLine& line) {
  ProcessedItem item{
      .type = line.type,
      .completionTarget = line.completionTarget,
      .directiveScope = line.directiveScope,
      .isEscaped = line.isEscaped,
      .indentLevel = line.indentLevel,
      .content = line.content,
      .lineNumber = line.lineNumber,
  };
  if (!hasNoExtras(line)) {
    item.extras = Extras{.languageHint = line.languageHint,
                         .moveDestination = line.moveDestination,
                         .scopeLocation = line.scopeLocation,
                         .calloutId = line.calloutId};
  }
  return item;
}

ProcessedItem ProcessedItem::fromLine(ParsedLine&& line) {
  ProcessedItem item{
      .type = line.type,
      .completionTarget = line.completionTarget,
      .directiveScope = line.directiveScope,
      .isEscaped = line.isEscaped,
      .indentLevel = line.indentLevel,
      .content = std::move(line.content),
      .lineNumber = line.lineNumber,
  };
  if (!hasNoExtras(line)) {
    item.extras = Extras{.languageHint = std::move(line.languageHint),
                         .moveDestination = std::move(line.moveDestination),
                         .scopeLocation = std::move(line.scopeLocation),
                         .calloutId = std::move(line.calloutId)};
  }
  return item;
}

ProcessedItem ProcessedItem::withResolution(std::optional<int64_t> removedBy,
                                            std::optional<int64_t> completedBy) const {
  ProcessedItem copy = *this;
  copy.setResolution(removedBy, completedBy);
  return copy;
}

void ProcessedItem::setBlockGroupId(kf::BoxedOptional<kf::Text> id) {
  // The rows of a block keep sharing their extras while their group stays.
  if (blockGroupId() == id) return;
  Extras changed = extras ? *extras : Extras{};
  changed.blockGroupId = std::move(id);
  extras = boxedExtras(std::move(changed));
}

void ProcessedItem::setResolution(OptionalLine removedBy, OptionalLine completedBy) {
  // A row whose lines stay keeps its extras shared with the rows that hold them.
  if (removedByLine() == removedBy && completedByLine() == completedBy) return;
  // A box no other row holds is written where it lies: the rows below an edit that moved lines
  // take their directives' moved lines, and each would otherwise copy its extras into a new box
  // and free the old one.
  if (Extras* own = extras.writableWhenHeldBy(1)) {
    own->removedByLine = removedBy;
    own->completedByLine = completedBy;
    if (own->isEmpty()) extras.reset();
    return;
  }
  Extras changed = extras ? *extras : Extras{};
  changed.removedByLine = removedBy;
  changed.completedByLine = completedBy;
  extras = boxedExtras(std::move(changed));
}

ProcessedItem ProcessedItem::withInlineSentinels(
    std::vector<formatting::SentinelToken> sentinels) const {
  ProcessedItem copy = *this;
  // The extras of a row without sentinels stay shared with the rows that hold them.
  if (sentinels.empty() && inlineSentinels().empty()) return copy;
  Extras extras = this->extras ? *this->extras : Extras{};
  extras.inlineSentinels = std::move(sentinels);
  copy.extras = boxedExtras(std::move(extras));
  return copy;
}

}  // namespace kestrow::markup
