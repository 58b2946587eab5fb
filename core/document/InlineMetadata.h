#pragma once

#include "core/formatting/InlineSegment.h"
#include "core/markup/MetadataValues.h"

namespace kestrow::document {

// The metadata written inline in `content` ("{$ due=2024-05-01}"), read again as metadata-line
// text: unscoped pairs as plain pairs, scoped ones under their lower-cased scope. Embeds are not
// searched. Lives beside the tree rather than with the content type because the metadata values
// belong to the markup layer, which sits above the formatting one.
markup::MetadataValues inlineMetadata(const formatting::InlineContent& content);

}  // namespace kestrow::document
