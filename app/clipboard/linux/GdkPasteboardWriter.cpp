/*
 * Turns the flavours of a copy into GDK content providers and sets their union as the clipboard's
 * content.
 */
#include "app/clipboard/linux/GdkPasteboardWriter.h"

#include <gdk/gdk.h>

#include "app/clipboard/linux/GdkTextContent.h"

namespace kestrow::clipboard {

void GdkPasteboardWriter::write(std::vector<PasteboardFlavour> flavours) {
  GdkDisplay* display = gdk_display_get_default();
  // An empty list returns here too, so the clipboard keeps what it held.
  if (display == nullptr || flavours.empty()) return;
  std::vector<GdkContentProvider*> providers;
  providers.reserve(flavours.size());
  for (const PasteboardFlavour& flavour : flavours) {
    if (flavour.mimeType == plainTextMimeType) {
      providers.push_back(newTextContentProvider(flavour.bytes));
      continue;
    }
    GBytes* bytes = g_bytes_new(flavour.bytes.data(), flavour.bytes.size());
    providers.push_back(gdk_content_provider_new_for_bytes(flavour.mimeType.c_str(), bytes));
    g_bytes_unref(bytes);
  }
  // The union takes the providers over.
  GdkContentProvider* provider = gdk_content_provider_new_union(providers.data(), providers.size());
  // The clipboard takes its own reference, so the one from the union's creation is dropped
  // afterwards.
  gdk_clipboard_set_content(gdk_display_get_clipboard(display), provider);
  g_object_unref(provider);
}

}  // namespace kestrow::clipboard
