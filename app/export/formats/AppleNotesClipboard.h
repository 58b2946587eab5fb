#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/dispatch/NotesNativeItem.h"
#include "app/export/model/MediaDrop.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}

namespace kestrow::clipboard {
class PasteboardWriter;
}

// The clipboard forms of a note for the notes application: its rich text (the Shortcut route
// and the automation's copy), and its Notes-native item (the clipboard destination and the
// "Copy for Apple Notes" copy). Main thread.
namespace kestrow::exporting {

// The MIME type the rich text goes as: the platform has no RTFD type, the pictures travel
// inside the RTF.
inline constexpr std::string_view appleNotesRichTextMimeType = "text/rtf";

struct AppleNotesClipboardResult {
  // True exactly when the rich text was made and put on the clipboard.
  bool success = false;
  // The pictures the rich text left out, on success and on failure.
  std::vector<MediaDrop> drops;

  bool operator==(const AppleNotesClipboardResult&) const = default;
};

// Where writeAppleNotesClipboard reads and writes; every member may be left empty for the
// program's own (the clipboard installed at launch, the application's settings, the vault's and
// media folders).
struct AppleNotesClipboardPorts {
  clipboard::PasteboardWriter* pasteboard = nullptr;
  const kf::Defaults* settings = nullptr;
  std::optional<std::vector<std::filesystem::path>> readableRoots;
};

// Replaces the clipboard's contents with the note's rich text (`html`, the rendered body, under
// `title`) and, when "appleNotesDualClipboard" is on, the Notes-native item of `markdown` beside
// it in the same item. When the rich text cannot be made, or there is no clipboard, the
// clipboard is left as it was and the result is a failure.
[[nodiscard]] AppleNotesClipboardResult writeAppleNotesClipboard(kf::TextView title,
                                                                 kf::TextView html,
                                                                 kf::TextView markdown);
[[nodiscard]] AppleNotesClipboardResult writeAppleNotesClipboard(
    kf::TextView title, kf::TextView html, kf::TextView markdown,
    const AppleNotesClipboardPorts& ports);

}  // namespace kestrow::exporting
