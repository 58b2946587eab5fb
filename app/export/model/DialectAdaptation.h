#pragma once

#include "app/export/model/ExportVocabulary.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// The note's markdown as the destination's dialect wants it. `bear` tightens the blank lines
// around headings and collapses runs of blank lines; `ulysses` moves every heading one level
// down, drops the alignment colons of table separator rows and puts blank lines around
// tables. Every other dialect gets the text back byte for byte.
[[nodiscard]] kf::Text adaptForDialect(kf::TextView markdown, ExportDialect dialect);

}  // namespace kestrow::exporting
