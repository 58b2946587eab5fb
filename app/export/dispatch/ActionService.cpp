#include "app/export/dispatch/ActionService.h"

#include <string>
#include <vector>

#include "app/clipboard/rich/CopyDispatch.h"
#include "app/export/dispatch/ActionFeedback.h"
#include "core/formatting/HTMLDocument.h"

namespace kestrow::exporting {

bool ActionService::copyNoteToClipboard(kf::TextView plainText, kf::TextView htmlBody,
                                        kf::TextView title,
                                        clipboard::PasteboardWriter* pasteboard) {
  if (pasteboard == nullptr) {
    ActionFeedback::shared().setExportErrors({});
    return false;
  }
  std::vector<clipboard::PasteboardFlavour> flavours;
  flavours.push_back(
      {.mimeType = std::string(clipboard::plainTextMimeType), .bytes = kf::toUtf8(plainText)});
  flavours.push_back({.mimeType = std::string(clipboard::htmlMimeType),
                      .bytes = kf::toUtf8(formatting::wrapHTMLDocument(title, htmlBody))});
  pasteboard->write(std::move(flavours));
  return true;
}

bool ActionService::copyNoteToClipboard(kf::TextView plainText, kf::TextView htmlBody,
                                        kf::TextView title) {
  return copyNoteToClipboard(plainText, htmlBody, title, clipboard::installedPasteboardWriter());
}

}  // namespace kestrow::exporting
