#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "app/rendered/rows/RowText.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// What a drawn row string shows beyond the glyphs its layout draws: the bars under its
// underlined runs and the symbols and chips its attachment characters stand for. The rich-text
// row and the table grid draw the same marks the same way; pictures (row images, table media)
// are left to the view that holds them.
struct RowMarks {
  struct Underline {
    kf::Range range;
    UnderlineStyle style = UnderlineStyle::single;
    kf::Rgba color;
    bool operator==(const Underline&) const = default;
  };
  // The symbol or chip drawn in place of the U+FFFC at `location`.
  struct Attachment {
    int64_t location = 0;
    std::variant<SymbolAttachment, ChipAttachment> attachment;
    bool operator==(const Attachment&) const = default;
  };
  std::vector<Underline> underlines;
  std::vector<Attachment> attachments;
  bool operator==(const RowMarks&) const = default;
};

// The marks of `text`, each kind in span order: every underline span that covers characters,
// coloured by `underlineBarColor` from the attributes of its first character (link text takes
// `themeLinkColor`), and every symbol and chip attachment.
[[nodiscard]] RowMarks rowMarks(const RowText& text, kf::Rgba themeLinkColor);

}  // namespace kestrow::rendered
