#pragma once

#include <cstdint>
#include <optional>

namespace kestrow::exporting {

// What the Notion API accepts in one request, as far as the block builders need it.
struct NotionLimits {
  // Characters (grapheme clusters) in one rich text item.
  std::optional<int64_t> maxRichTextLength = 2000;
  // The deepest heading type ("heading_1" … "heading_4").
  std::optional<int64_t> maxHeadingLevel = 4;

  // The one record, made on first use.
  [[nodiscard]] static const NotionLimits& shared();

  // The two limits with their fallbacks (2000 and 4) when a record has none.
  [[nodiscard]] int64_t richTextLength() const;
  [[nodiscard]] int64_t headingLevel() const;
};

}  // namespace kestrow::exporting
