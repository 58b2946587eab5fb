/*
 * Puts notes on the clipboard in three forms and flips the window's pin setting. Each clipboard
 * operation builds its content first and then hands it over in one write, so the flavours of a
 * note arrive together. Nothing is kept between calls: settings come in as arguments, and the only
 * shared state touched is the export feedback.
 */
#include "app/export/dispatch/ActionService.h"

#include <string>
#include <vector>

#include "app/clipboard/copytext/NoteCopyText.h"
#include "app/clipboard/rich/CopyDispatch.h"
#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/dispatch/NotesNativeItem.h"
#include "app/export/folder/ExportReadableFile.h"
#include "app/rendered/toolbar/RenderedPaneToolbarModel.h"
#include "core/formatting/HTMLDocument.h"
#include "platform/base/Defaults.h"

namespace kestrow::exporting {

bool ActionService::copyNoteToClipboard(kf::TextView plainText, kf::TextView htmlBody,
                                        kf::TextView title,
                                        clipboard::PasteboardWriter* pasteboard) {
  if (pasteboard == nullptr) {
    // Only this path clears the errors; a copy that reaches the clipboard leaves them as they
    // were.
    ActionFeedback::shared().setExportErrors({});
    return false;
  }
  std::vector<clipboard::PasteboardFlavour> flavours;
  flavours.push_back(
      {.mimeType = std::string(clipboard::plainTextMimeType), .bytes = kf::toUtf8(plainText)});
  // The body is wrapped as a whole document here, so callers pass the bare HTML fragment.
  flavours.push_back({.mimeType = std::string(clipboard::htmlMimeType),
                      .bytes = kf::toUtf8(formatting::wrapHTMLDocument(title, htmlBody))});
  pasteboard->write(std::move(flavours));
  return true;
}

bool ActionService::copyNoteToClipboard(kf::TextView plainText, kf::TextView htmlBody,
                                        kf::TextView title) {
  return copyNoteToClipboard(plainText, htmlBody, title, clipboard::installedPasteboardWriter());
}

bool ActionService::copyNote(
    const std::vector<std::shared_ptr<rendered::RenderedSection>>& sections,
    const std::vector<markup::FindDirective>& findDirectives,
    const std::optional<std::filesystem::path>& vaultURL, const kf::Defaults& settings) {
  // The one format value serves both the building of the text and its writing, so the flavour
  // offered matches the text produced.
  const rendered::CopyFormat format =
      rendered::preferredCopyFormat(settings.stringForKey("copyFormat"));
  clipboard::writeCopyToPasteboard(
      kf::toUtf8(clipboard::noteCopyText(sections, findDirectives, vaultURL, format)), format);
  return true;
}

bool ActionService::exportToAppleNotes(kf::TextView title, kf::TextView markdown,
                                       const kf::Defaults& settings) {
  const bool robust = appleNotesRobustExport(settings);
  // The single setting is passed twice, so images and tables are switched together.
  NotesNativeItem item = notesNativeItem(title, markdown, robust, robust, exportReadableRoots());
  if (clipboard::PasteboardWriter* pasteboard = clipboard::installedPasteboardWriter()) {
    std::vector<clipboard::PasteboardFlavour> flavours;
    // The archive is moved out of the item while its plain text, a separate member, is still read
    // below. The Notes form comes before the text.
    flavours.push_back(
        {.mimeType = std::string(notesRichTextType), .bytes = std::move(item.archive)});
    flavours.push_back({.mimeType = std::string(clipboard::plainTextMimeType),
                        .bytes = kf::toUtf8(item.payload.plainText)});
    pasteboard->write(std::move(flavours));
  }
  return true;
}

void ActionService::toggleWindowPinnedOnTop(kf::Defaults& settings) {
  settings.set("windowPinnedOnTop", !settings.boolForKey("windowPinnedOnTop"));
}

}  // namespace kestrow::exporting
