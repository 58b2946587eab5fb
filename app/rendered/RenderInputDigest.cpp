#include "app/rendered/RenderInputDigest.h"

#include <algorithm>
#include <variant>

#include "core/document/ItemNode.h"

namespace kestrow::rendered {

namespace {

bool isBlank(kf::TextView text) {
  // Only space separators and tabs count: a line feed inside a literal is content.
  return std::all_of(text.begin(), text.end(), [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\u1680' ||
           (c >= u'\u2000' && c <= u'\u200A') || c == u'\u202F' || c == u'\u205F' || c == u'\u3000';
  });
}

}  // namespace

std::optional<SoleNoteLink> soleNoteLink(const document::ItemNode& item) {
  const auto& segments = item.content().segments;
  std::optional<SoleNoteLink> link;
  for (const auto& segment : segments) {
    if (const auto* literal = segment.getIf<formatting::InlineSegment::Literal>()) {
      if (!isBlank(literal->text)) return std::nullopt;
      continue;
    }
    const auto* span = segment.getIf<formatting::NoteLinkSpan>();
    if (span == nullptr || link) return std::nullopt;
    const auto* resolved =
        std::get_if<formatting::NoteLinkResolution::Resolved>(&span->resolution.value);
    if (resolved == nullptr) return std::nullopt;
    link = SoleNoteLink{.path = resolved->vaultPath, .fragment = span->fragment};
  }
  return link;
}

}  // namespace kestrow::rendered
