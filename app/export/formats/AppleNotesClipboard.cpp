/*
 * Builds a note's clipboard flavours and replaces the clipboard with them in a single write. Ports
 * left empty fall back to the application's own roots, pasteboard and settings. The rich text is
 * made first because everything else depends on it: without it the clipboard is not touched.
 */
#include "app/export/formats/AppleNotesClipboard.h"

#include <utility>

#include "app/clipboard/rich/CopyDispatch.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/folder/ExportReadableFile.h"
#include "app/export/formats/AppleNotesRichText.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Defaults.h"

namespace kestrow::exporting {

AppleNotesClipboardResult writeAppleNotesClipboard(kf::TextView title, kf::TextView html,
                                                   kf::TextView markdown,
                                                   const AppleNotesClipboardPorts& ports) {
  const std::vector<std::filesystem::path> roots =
      ports.readableRoots ? *ports.readableRoots : exportReadableRoots();
  AppleNotesRichText rich = appleNotesRTFD(title, html, roots);
  // The drops are taken before the check for data, so a failed result reports them too.
  AppleNotesClipboardResult result{.drops = std::move(rich.drops)};
  clipboard::PasteboardWriter* pasteboard =
      ports.pasteboard != nullptr ? ports.pasteboard : clipboard::installedPasteboardWriter();
  if (!rich.data || pasteboard == nullptr) return result;
  std::vector<clipboard::PasteboardFlavour> flavours;
  flavours.push_back(
      {.mimeType = std::string(appleNotesRichTextMimeType), .bytes = std::move(*rich.data)});
  const kf::Defaults& settings =
      ports.settings != nullptr ? *ports.settings : shortcuts::appUserDefaults();
  if (settings.boolForKey("appleNotesDualClipboard")) {
    // Its own drops are not reported on this route: the rich text's are.
    NotesNativeItem item = notesNativeItem(title, markdown, true, true, roots);
    flavours.push_back(
        {.mimeType = std::string(notesRichTextType), .bytes = std::move(item.archive)});
  }
  // Both flavours go in one call, since a second write would replace the first. Success means the
  // call was made; no outcome is read from it.
  pasteboard->write(std::move(flavours));
  result.success = true;
  return result;
}

AppleNotesClipboardResult writeAppleNotesClipboard(kf::TextView title, kf::TextView html,
                                                   kf::TextView markdown) {
  return writeAppleNotesClipboard(title, html, markdown, {});
}

}  // namespace kestrow::exporting
