#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "app/rendered/settings/CopyFormat.h"

// The pasteboard copies from the rendered pane go to (formats: app/rendered/settings).
namespace kestrow::rendered {

// The system clipboard as copies write it. Implemented over the display's clipboard in the
// widget layer; tests use a fake. Main thread.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Replaces whatever the clipboard held with `text` (UTF-8) as plain text.
  virtual void writePlainText(std::string text) = 0;
  // A copy built in `format`; a pasteboard without richer flavours writes the plain text.
  virtual void writeCopy(std::string text, CopyFormat /*format*/) {
    writePlainText(std::move(text));
  }
};

// Installs the clipboard copies go to (the application's at launch; tests their fake). Borrowed:
// it must outlive its installation; nullptr removes it. Main thread.
void setGeneralPasteboard(Pasteboard* pasteboard);
// The installed clipboard, or nullptr.
[[nodiscard]] Pasteboard* generalPasteboard();

// Writes a copy of `text` in `format` through the pasteboard's `writeCopy`. Without a
// pasteboard nothing happens.
void writeCopyToPasteboard(std::string_view text, CopyFormat format, Pasteboard& pasteboard);
void writeCopyToPasteboard(std::string_view text, CopyFormat format);

}  // namespace kestrow::rendered
