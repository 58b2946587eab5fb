/*
 * Gathers the key and value pairs of a content's metadata spans as "key=value" entries, each with
 * its span's scope, and has MetadataValues parse them together.
 */
#include "core/document/InlineMetadata.h"

#include <variant>
#include <vector>

#include "core/formatting/TextConcat.h"

namespace kestrow::document {

markup::MetadataValues inlineMetadata(const formatting::InlineContent& content) {
  std::vector<markup::MetadataEntry> entries;
  for (const formatting::InlineSegment& segment : content.segmentView()) {
    const auto* metadata = segment.getIf<formatting::InlineMetadataSpan>();
    // Other kinds of segment are passed over, whatever they contain.
    if (metadata == nullptr) continue;
    for (const formatting::InlineMetadataPair& pair : metadata->pairs) {
      entries.push_back(
          {.scope = metadata->scope, .text = formatting::concat({pair.key, u"=", pair.value})});
    }
  }
  if (entries.empty()) return markup::MetadataValues::empty();
  return markup::MetadataValues::parse(entries);
}

}  // namespace kestrow::document
