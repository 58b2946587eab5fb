#include "app/editor/paste/AttributedStringSemanticProbe.h"

#include <algorithm>

#include "app/editor/paste/AttributedStringToMarkdown.h"
#include "app/editor/paste/RichTextRunIndex.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor::AttributedStringSemanticProbe {

Flags probe(const clipboard::RichText& text) {
  namespace Convert = AttributedStringToMarkdown;
  Flags flags;
  flags.hasAttachments =
      !text.text.empty() && std::any_of(text.runs.begin(), text.runs.end(),
                                        [](const auto& run) { return run.attachment.has_value(); });
  const RichTextRunIndex index(text);
  bool sawHeading = false;
  bool sawBody = false;
  for (const auto& paragraph : Convert::paragraphs(text)) {
    if (paragraph.length + paragraph.terminatorLength == 0) continue;
    const auto style = text.paragraphStyleAt(paragraph.start);
    if (style.listMarker) flags.hasLists = true;
    if (style.tableCell) flags.hasTables = true;

    const kf::TextView line = kf::TextView(text.text).substr(static_cast<size_t>(paragraph.start),
                                                             static_cast<size_t>(paragraph.length));
    const auto firstVisible = std::find_if_not(
        line.begin(), line.end(), [](char16_t unit) { return kf::isWhitespaceOrNewline(unit); });
    if (firstVisible == line.end()) continue;
    if (Convert::isCodeParagraph(text, index, paragraph)) {
      sawBody = true;
      continue;
    }
    const auto* run = index.at(paragraph.start + (firstVisible - line.begin()));
    if (run && Convert::headingLevel(run->font)) {
      sawHeading = true;
    } else {
      sawBody = true;
    }
  }
  flags.hasHeadings = sawHeading && sawBody;
  return flags;
}

}  // namespace kestrow::editor::AttributedStringSemanticProbe
