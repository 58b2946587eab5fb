/*
 * Walks an item's segments once and gives up at the first that rules out a lone note link.
 */
#include "app/rendered/RenderInputDigest.h"

#include <variant>

#include "core/document/ItemNode.h"
#include "core/formatting/InlineSegment.h"

namespace kestrow::rendered {

std::optional<SoleNoteLink> soleNoteLink(const document::ItemNode& item) {
  const auto segments = item.content().segmentView();
  std::optional<SoleNoteLink> link;
  for (const auto& segment : segments) {
    if (const auto* literal = segment.getIf<formatting::InlineSegment::Literal>()) {
      if (!formatting::isBlankRun(literal->text)) return std::nullopt;
      continue;
    }
    const auto* span = segment.getIf<formatting::NoteLinkSpan>();
    // A link already held means this span is a second one, which is refused even when both name
    // the same note.
    if (span == nullptr || link) return std::nullopt;
    const auto* resolved =
        std::get_if<formatting::NoteLinkResolution::Resolved>(&span->resolution.value);
    if (resolved == nullptr) return std::nullopt;
    link = SoleNoteLink{.path = resolved->vaultPath, .fragment = span->fragment};
  }
  // Still empty when the item has no segments or only blank ones.
  return link;
}

}  // namespace kestrow::rendered
