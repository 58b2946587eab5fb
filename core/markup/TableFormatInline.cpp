// Inline content of table cells: the one table operation that needs the markup parser.

#include "core/markup/InlineSpanScanner.h"
#include "core/markup/TableFormat.h"

namespace kestrow::markup {

std::vector<formatting::InlineContent> inlineCells(kf::TextView line, const MarkupParser& parser,
                                                   ItemTypeSet lockedTypes, bool blocksDisabled,
                                                   TableFormat format) {
  // The lambda captures by reference, so it must not be used after this call returns. It works
  // with the same parser, lockedTypes and blocksDisabled as the scan below, which keeps text in
  // braces under the same limits as the rest of the cell.
  const InlineSpanScanner::MetadataClassifier classifyMetadata = [&](kf::TextView braceText) {
    return InlineSpanScanner::metadataPairsOfLine(braceText, parser, lockedTypes, blocksDisabled);
  };
  std::vector<formatting::InlineContent> contents;
  for (kf::Text& cell : splitCells(line, format)) {
    // The scan has to come before the move into rawText, because afterwards cell no longer
    // reliably holds its text.
    auto segments = InlineSpanScanner::segmentsUsingFormatCache(cell, classifyMetadata, parser,
                                                                lockedTypes, blocksDisabled);
    contents.push_back({.rawText = std::move(cell), .segments = std::move(segments)});
  }
  return contents;
}

}  // namespace kestrow::markup
