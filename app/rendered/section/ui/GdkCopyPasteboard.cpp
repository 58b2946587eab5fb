#include "app/rendered/section/ui/GdkCopyPasteboard.h"

#include <vector>

#include <gdk/gdk.h>

namespace kestrow::rendered::ui {

namespace {

// One provider per flavour, joined into a union; plain text also answers GTK's string type, so
// gdk_clipboard_read_text and the X11 and Wayland text targets see it.
void setFlavours(const std::vector<ClipboardFlavour>& flavours) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || flavours.empty()) return;
  std::vector<GdkContentProvider*> providers;
  for (const ClipboardFlavour& flavour : flavours) {
    if (flavour.mimeType.starts_with("text/plain")) {
      providers.push_back(gdk_content_provider_new_typed(G_TYPE_STRING, flavour.bytes.c_str()));
      continue;
    }
    GBytes* bytes = g_bytes_new(flavour.bytes.data(), flavour.bytes.size());
    providers.push_back(gdk_content_provider_new_for_bytes(flavour.mimeType.c_str(), bytes));
    g_bytes_unref(bytes);
  }
  // The union takes the providers over.
  GdkContentProvider* provider = gdk_content_provider_new_union(providers.data(), providers.size());
  gdk_clipboard_set_content(gdk_display_get_clipboard(display), provider);
  g_object_unref(provider);
}

}  // namespace

void GdkCopyPasteboard::write(const kf::Text& text, CopyFormat format) {
  writeContents({.text = text, .format = format});
}

void GdkCopyPasteboard::writeContents(const CopyContents& contents) {
  setFlavours(clipboardFlavours(contents));
}

void GdkCopyPasteboard::writePlainText(std::string text) {
  setFlavours({{.mimeType = "text/plain;charset=utf-8", .bytes = std::move(text)}});
}

void GdkCopyPasteboard::writeCopy(std::string text, CopyFormat format) {
  writeContents({.text = kf::toUtf16(text), .format = format});
}

}  // namespace kestrow::rendered::ui
