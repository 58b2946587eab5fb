#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/clipboard/notes/NotesClipboardPayload.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}

namespace kestrow::exporting {

using clipboard::NotesClipboardPayload;

// The Notes-native clipboard item of a note: the payload built from `markdown` (pictures read
// from `readableRoots` when `includeImages`; tables as native tables when `nativeTables`) and
// the keyed archive of its pasteboard object, the bytes offered as "com.apple.notes.richtext".
struct NotesNativeItem {
  NotesClipboardPayload payload;
  std::string archive;
};
[[nodiscard]] NotesNativeItem notesNativeItem(
    kf::TextView title, kf::TextView markdown, bool includeImages, bool nativeTables,
    const std::vector<std::filesystem::path>& readableRoots);

// Whether "appleNotesRobustExport" asks for the richer Notes payload: its Boolean value; true
// when it is absent or holds no Boolean.
[[nodiscard]] bool appleNotesRobustExport(const kf::Defaults& settings);

}  // namespace kestrow::exporting
