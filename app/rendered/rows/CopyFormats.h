#pragma once

#include <optional>
#include <string>
#include <string_view>

// The formats a copy from the rendered pane is written in, and the pasteboard it goes to.
namespace kestrow::rendered {

// Document copy formats, in the order the settings list them; the first is the fallback.
enum class CopyFormat { markdown, plainText, richText, rtfd, html, appleNotes, kestrow };
// Image copy formats; the first is the fallback.
enum class ImageCopyFormat { matchDocument, image, markdown, kestrow, url };

// The stored text of a format ("markdown", "plain", "richText", "rtfd", "html", "appleNotes",
// "kestrow"; images "matchDocument", "image", "markdown", "kestrow", "url").
[[nodiscard]] std::string_view rawValue(CopyFormat format);
[[nodiscard]] std::string_view rawValue(ImageCopyFormat format);
// The format a stored text names (exactly, case included); none for any other text.
[[nodiscard]] std::optional<CopyFormat> copyFormatFromRaw(std::string_view raw);
[[nodiscard]] std::optional<ImageCopyFormat> imageCopyFormatFromRaw(std::string_view raw);
// The same, falling back to the first case.
[[nodiscard]] CopyFormat copyFormatOrFirst(std::string_view raw);
[[nodiscard]] ImageCopyFormat imageCopyFormatOrFirst(std::string_view raw);

// The system clipboard as copies write it. Implemented over the display's clipboard in the
// widget layer; tests use a fake. Main thread.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Replaces whatever the clipboard held with `text` (UTF-8) as plain text.
  virtual void writePlainText(std::string text) = 0;
};

// Installs the clipboard copies go to (the application's at launch; tests their fake). Borrowed:
// it must outlive its installation; nullptr removes it. Main thread.
void setGeneralPasteboard(Pasteboard* pasteboard);
// The installed clipboard, or nullptr.
[[nodiscard]] Pasteboard* generalPasteboard();

// Writes a copy of `text` in `format`. Every format is written as its plain text: the rich
// flavours are not produced yet. Without a pasteboard nothing happens.
void writeCopyToPasteboard(std::string_view text, CopyFormat format, Pasteboard& pasteboard);
void writeCopyToPasteboard(std::string_view text, CopyFormat format);

}  // namespace kestrow::rendered
