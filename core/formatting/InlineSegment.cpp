#include "core/formatting/InlineSegment.h"

#include "core/formatting/TextConcat.h"

namespace kestrow::formatting {

kf::Text NoteLinkSpan::displayLabel() const {
  if (displayText && !displayText->empty()) return *displayText;
  if (fragment) return concat({target, u"#", *fragment});
  return target;
}

std::optional<kf::Range> InlineSegment::spanSourceRange() const {
  if (const auto* link = std::get_if<NoteLinkSpan>(&value)) return link->sourceRange;
  if (const auto* embed = std::get_if<InlineEmbedSpan>(&value)) return embed->sourceRange;
  if (const auto* metadata = std::get_if<InlineMetadataSpan>(&value)) return metadata->sourceRange;
  return std::nullopt;
}

}  // namespace kestrow::formatting
