#pragma once

#include "app/clipboard/RichText.h"

namespace kestrow::editor {

// Whether styled text carries structure worth keeping; plain styled prose has none.
namespace AttributedStringSemanticProbe {

struct Flags {
  bool hasLists = false;
  bool hasTables = false;
  bool hasAttachments = false;
  // Some paragraph is heading-sized and some is body text.
  bool hasHeadings = false;

  [[nodiscard]] bool any() const { return hasLists || hasTables || hasAttachments || hasHeadings; }
  bool operator==(const Flags&) const = default;
};

[[nodiscard]] Flags probe(const clipboard::RichText& text);

}  // namespace AttributedStringSemanticProbe

}  // namespace kestrow::editor
