/*
 * Turns the underline and attachment spans of a row string into two plain lists for drawing,
 * settling each bar's colour on the way.
 */
#include "app/rendered/rows/RowMarks.h"

#include <type_traits>

namespace kestrow::rendered {

RowMarks rowMarks(const RowText& text, kf::Rgba themeLinkColor) {
  RowMarks marks;
  for (const auto& [range, underline] : text.spansOf<RowSpan::Underline>()) {
    // Spans that are empty or reach outside the text are dropped before the attributes of their
    // first character are looked up.
    if (range.length <= 0 || range.location < 0 || range.end() > text.length()) continue;
    const formatting::TextAttributes& first = text.attributed.attributesAt(range.location);
    marks.underlines.push_back({.range = range,
                                .style = underline.style,
                                .color = underlineBarColor(first.link.has_value(),
                                                           first.foregroundColor, themeLinkColor)});
  }
  for (const auto& [range, at] : text.spansOf<RowSpan::AttachmentAt>()) {
    std::visit(
        [&]<class Kind>(const Kind& attachment) {
          // Chosen at compile time because the narrower variant of the mark cannot be built from
          // the other attachment types, which therefore add nothing.
          if constexpr (std::is_same_v<Kind, SymbolAttachment> ||
                        std::is_same_v<Kind, ChipAttachment>) {
            marks.attachments.push_back({.location = range.location, .attachment = attachment});
          }
        },
        at.attachment);
  }
  return marks;
}

}  // namespace kestrow::rendered
