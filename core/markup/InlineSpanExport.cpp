/*
 * Fills three callbacks of an export context so that its span scanning runs through
 * InlineSpanScanner, with both classifiers bound to the same parser, locked types and block
 * setting.
 */
#include "core/markup/InlineSpanExport.h"

#include "core/markup/InlineSpanScanner.h"

namespace kestrow::markup {

formatting::InlineExportContext::SegmentScanner inlineSpanSegmentScanner() {
  return [](kf::TextView text, const formatting::InlineExportContext::EmbedClassifier& embed,
            const formatting::InlineExportContext::MetadataClassifier& metadata) {
    return InlineSpanScanner::segments(text, embed, metadata);
  };
}

void installInlineSpanScanner(formatting::InlineExportContext& context,
                              std::shared_ptr<const MarkupParser> parser, ItemTypeSet lockedTypes,
                              bool blocksDisabled) {
  // This call copies the shared pointer and the next one moves it; moving it here would leave the
  // metadata classifier with null.
  context.classifyEmbed = InlineSpanScanner::embedClassifier(parser, lockedTypes, blocksDisabled);
  context.classifyMetadata =
      InlineSpanScanner::metadataClassifier(std::move(parser), lockedTypes, blocksDisabled);
  context.scanSegments = inlineSpanSegmentScanner();
}

}  // namespace kestrow::markup
