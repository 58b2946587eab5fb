#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/media/MediaPicture.h"
#include "app/rendered/settings/CopyFormat.h"

// The pasteboard copies from the rendered pane go to (formats: app/rendered/settings).
namespace kestrow::rendered {

// The system clipboard as the rows' copies write it. The application's goes through the
// clipboard's copy dispatch (app/clipboard/rich); tests use a fake. Main thread.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Replaces whatever the clipboard held with `text` (UTF-8) as plain text.
  virtual void writePlainText(std::string text) = 0;
  // A copy built in `format`; a pasteboard without richer flavours writes the plain text.
  virtual void writeCopy(std::string text, CopyFormat /*format*/) {
    writePlainText(std::move(text));
  }
  // Replaces whatever the clipboard held with a picture (as PNG) and a plain text, either of
  // them optional, offered in that order. A pasteboard without pictures writes the text alone.
  virtual void writeImageAndText(std::shared_ptr<const media::MediaPicture> image,
                                 std::optional<std::string> text) {
    (void)image;
    if (text) writePlainText(std::move(*text));
  }
};

// Installs the clipboard copies go to (the application's at launch; tests their fake). Borrowed:
// it must outlive its installation; nullptr removes it. Main thread.
void setGeneralPasteboard(Pasteboard* pasteboard);
// The installed clipboard, or nullptr.
[[nodiscard]] Pasteboard* generalPasteboard();

// Hands a copy of `text` in `format` to the installed pasteboard's `writeCopy`. Without a
// pasteboard nothing happens.
void copyToGeneralPasteboard(std::string_view text, CopyFormat format);

}  // namespace kestrow::rendered
