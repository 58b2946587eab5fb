/*
 * Offers a rendered note to the installed clipboard writer in one write, as plain Markdown and, if
 * the copy format setting asks for it, also as HTML.
 */
#include "app/window/ui/GdkRenderedNoteCopier.h"

#include <string>
#include <vector>

#include "app/clipboard/rich/CopyDispatch.h"
#include "core/formatting/HTMLDocument.h"
#include "app/rendered/toolbar/RenderedPaneToolbarModel.h"
#include "platform/base/Defaults.h"

namespace kestrow::window {

void GdkRenderedNoteCopier::copyNote(const ExportedNote& note) {
  clipboard::PasteboardWriter* writer = clipboard::installedPasteboardWriter();
  if (writer == nullptr) return;
  const rendered::CopyFormat format =
      rendered::preferredCopyFormat(settings_->stringForKey("copyFormat"));
  const bool withHTML =
      format == rendered::CopyFormat::richText || format == rendered::CopyFormat::html;
  // The pane's own HTML says more than HTML made again from the Markdown would.
  std::vector<clipboard::PasteboardFlavour> flavours;
  // A note without HTML falls back to text alone: with "richText" and an empty `html`, the list
  // holds just the Markdown flavour.
  if (withHTML && !note.html.empty()) {
    flavours.push_back(
        {.mimeType = std::string(clipboard::htmlMimeType),
         .bytes = kf::toUtf8(formatting::wrapHTMLDocument(u"", kf::toUtf16(note.html)))});
  }
  flavours.push_back(
      {.mimeType = std::string(clipboard::plainTextMimeType), .bytes = note.markdown});
  // Both flavours go in a single write, so they are offered together.
  writer->write(std::move(flavours));
}

}  // namespace kestrow::window
