/*
 * Puts copies on the desktop clipboard by two routes. Text copies are handed to the copy dispatch
 * with their format, while a picture with optional text is assembled here as a list of flavours
 * for the installed writer.
 */
#include "app/rendered/section/ui/GdkCopyPasteboard.h"

#include <utility>
#include <vector>

#include "app/clipboard/rich/CopyDispatch.h"
#include "app/media/linux/PictureClipboard.h"

namespace kestrow::rendered::ui {

void GdkCopyPasteboard::write(const kf::Text& text, CopyFormat format) {
  clipboard::writeCopyToPasteboard(kf::toUtf8(text), format);
}

void GdkCopyPasteboard::writePlainText(std::string text) {
  clipboard::writeCopyToPasteboard(text, CopyFormat::plainText);
}

void GdkCopyPasteboard::writeCopy(std::string text, CopyFormat format) {
  clipboard::writeCopyToPasteboard(text, format);
}

void GdkCopyPasteboard::writeImageAndText(std::shared_ptr<const media::MediaPicture> image,
                                          std::optional<std::string> text) {
  clipboard::PasteboardWriter* writer = clipboard::installedPasteboardWriter();
  // With no writer installed the copy is dropped silently.
  if (writer == nullptr) return;
  std::vector<clipboard::PasteboardFlavour> flavours;
  if (image) {
    // A picture that yields no PNG bytes is left out, and the text is still offered.
    if (std::string png = platform::pictureAsPNG(*image); !png.empty()) {
      flavours.push_back({.mimeType = "image/png", .bytes = std::move(png)});
    }
  }
  if (text) {
    flavours.push_back(
        {.mimeType = std::string(clipboard::plainTextMimeType), .bytes = std::move(*text)});
  }
  writer->write(std::move(flavours));
}

}  // namespace kestrow::rendered::ui
