#pragma once

#include <vector>

#include "core/markup/MetadataValues.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

enum class HashtagMarkup { plainText, html };

// Shapes the text an export sends. Pure functions, no state.
class ExportDestinationService {
 public:
  // The note's metadata as a visible list: "**Metadata**", one "- key: value" line per value
  // (reserved keys in their fixed order, then custom pairs and free lines as written) and a
  // closing "\n\n---". Empty when the note has none of them.
  [[nodiscard]] static kf::Text metadataListBlock(const markup::MetadataValues& metadata);

  // The body followed by the tags as "#tag" words (spaces in a tag become "-"): after a blank
  // line in plain text, as a "<p>" paragraph in HTML. The body unchanged when no tag remains.
  [[nodiscard]] static kf::Text appendHashtags(kf::TextView body, const std::vector<kf::Text>& tags,
                                               HashtagMarkup markup);

  // Without the Markdown images that point at "file://" targets, which cannot travel in a URL:
  // a line holding only such images goes, with a bold caption line right above a block of
  // them; an image inside other text leaves its alt text. Runs of blank lines left behind
  // shrink to one.
  [[nodiscard]] static kf::Text stripLocalFileImages(kf::TextView text);
};

}  // namespace kestrow::exporting
