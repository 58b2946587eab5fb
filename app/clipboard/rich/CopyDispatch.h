#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/rendered/settings/CopyFormat.h"

// Puts a finished copy text on the desktop clipboard in the flavours its document format calls
// for: the rich flavour first (RTF, with pictures for RTFD, or a whole HTML document), the
// text itself always last.
namespace kestrow::clipboard {

class EmbeddedPictureSource;

using rendered::CopyFormat;

// The MIME types of the flavours. Linux has no RTFD type: RTFD copies go as RTF with the
// pictures inside.
inline constexpr std::string_view rtfMimeType = "text/rtf";
inline constexpr std::string_view htmlMimeType = "text/html";
inline constexpr std::string_view plainTextMimeType = "text/plain;charset=utf-8";

// One representation of a copy: a MIME type and its bytes (text flavours in UTF-8).
struct PasteboardFlavour {
  std::string mimeType;
  std::string bytes;

  bool operator==(const PasteboardFlavour&) const = default;
};

// The clipboard copies replace. The application's writes to the display's clipboard; tests
// record. Main thread.
class PasteboardWriter {
 public:
  virtual ~PasteboardWriter() = default;
  // Replaces the clipboard's contents with `flavours`, offered in this order.
  virtual void write(std::vector<PasteboardFlavour> flavours) = 0;
};

// The flavours of a copy of `text` (UTF-8) in `format`: richText RTF then the text, rtfd RTF
// with the pictures `pictures` reads then the text (without a source, RTF without pictures),
// html a whole HTML document (no title) then the text, every other format the text only.
[[nodiscard]] std::vector<PasteboardFlavour> copyFlavours(std::string_view text, CopyFormat format,
                                                          const EmbeddedPictureSource* pictures);

// Replaces the clipboard's contents with the flavours of the copy. Main thread.
void writeCopyToPasteboard(std::string_view text, CopyFormat format, PasteboardWriter& writer,
                           const EmbeddedPictureSource* pictures);
// The same through the clipboard installed at launch; nothing happens without one.
void writeCopyToPasteboard(std::string_view text, CopyFormat format);

// Installs the clipboard and picture source copies go through (the application's at launch,
// tests their fakes). Borrowed: both must outlive their installation; nullptr removes them.
void installCopyPasteboard(PasteboardWriter* writer, const EmbeddedPictureSource* pictures);
[[nodiscard]] PasteboardWriter* installedPasteboardWriter();

}  // namespace kestrow::clipboard
