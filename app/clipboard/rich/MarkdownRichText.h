#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/clipboard/RichText.h"
#include "platform/base/Text.h"

// Markdown copies as styled text, for the RTF flavour of the clipboard (with pictures for the
// RTFD form). A small line-oriented subset: headings, tasks, bullets, numbered lines, pipe
// tables, quotations, fenced code and "**" bold runs; anything else is a paragraph. Neither
// conversion fails.
namespace kestrow::clipboard {

// The fonts of the conversions: body and bold 14 points, headings 24, 20 and 17 points bold,
// code 12 points fixed pitch.
struct MarkdownRichTextFonts {
  static constexpr RichTextFont body{.pointSize = 14};
  static constexpr RichTextFont bold{.pointSize = 14, .isBold = true};
  static constexpr RichTextFont heading1{.pointSize = 24, .isBold = true};
  static constexpr RichTextFont heading2{.pointSize = 20, .isBold = true};
  static constexpr RichTextFont heading3{.pointSize = 17, .isBold = true};
  static constexpr RichTextFont code{.pointSize = 12, .isFixedPitch = true};
};
// The indent of quotation lines, every line and the first, in points.
inline constexpr double quotationIndent = 20;
// Pictures wider than this many points are shown scaled down to it.
inline constexpr double maxPictureWidth = 600;

// A picture the RTFD conversion embeds: PNG or JPEG data, named "image.png" or "image.jpg",
// and the picture's own size in points.
struct EmbeddedPicture {
  std::string bytes;
  std::string fileName;
  double width = 0;
  double height = 0;
};

// Where the RTFD conversion reads the pictures a "file:///" reference names. Main thread.
class EmbeddedPictureSource {
 public:
  virtual ~EmbeddedPictureSource() = default;
  // The picture of `fileURL` (as written, a "file:///" URL), decoded at the size it is shown
  // at (`shownPictureSize`); none when it cannot or may not be read.
  [[nodiscard]] virtual std::optional<EmbeddedPicture> picture(std::string_view fileURL) const = 0;
};

// The size a picture of `width` by `height` points is shown at: scaled to `maxPictureWidth`
// when wider, else its own.
[[nodiscard]] RichTextSize shownPictureSize(double width, double height);

// Appends `text` in `regular`, every part between a pair of "**" in `bold` without its markers;
// an unpaired "**" stays as text.
void appendBoldRuns(kf::TextView text, RichText& out, const RichTextFont& regular,
                    const RichTextFont& bold);

// The styled text of `markdown`, one output line per input line ("\n" between them, without
// attributes); fence lines give nothing and a pipe-table separator row vanishes with its break.
[[nodiscard]] RichText markdownToRichText(kf::TextView markdown);

// `markdownToRichText` with the pictures of "![…](file:///…)" references outside code blocks
// embedded from `pictures`: each loaded reference becomes a line of its own, the text before
// and after it stays as lines of their own, and a reference that does not load stays text.
[[nodiscard]] RichText markdownToRTFDText(kf::TextView markdown,
                                          const EmbeddedPictureSource& pictures);

}  // namespace kestrow::clipboard
