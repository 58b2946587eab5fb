/*
 * Offers a picture, a text or both on the clipboard as one content, so that a paste target can
 * pick the form it understands. A picture that yields no PNG bytes is left out, and if there is no
 * text either, the clipboard is cleared.
 */
#include "app/media/linux/PictureClipboard.h"

#include <vector>

#include "app/clipboard/linux/GdkTextContent.h"
#include "app/media/linux/TexturePicture.h"

namespace kestrow::platform {

std::string pictureAsPNG(const media::MediaPicture& picture) {
  const auto* texture = dynamic_cast<const TexturePicture*>(&picture);
  return texture != nullptr ? texture->pngData() : std::string();
}

void writePictureAndText(GdkClipboard* clipboard, const media::MediaPicture* picture,
                         const std::optional<std::string>& text) {
  if (clipboard == nullptr) return;
  std::vector<GdkContentProvider*> providers;
  if (picture != nullptr) {
    const std::string png = pictureAsPNG(*picture);
    if (!png.empty()) {
      // g_bytes_new copies the PNG and the provider holds its own reference, so the string and
      // this reference can both go.
      GBytes* bytes = g_bytes_new(png.data(), png.size());
      providers.push_back(gdk_content_provider_new_for_bytes("image/png", bytes));
      g_bytes_unref(bytes);
    }
  }
  if (text) providers.push_back(clipboard::newTextContentProvider(*text));
  if (providers.empty()) {
    gdk_clipboard_set_content(clipboard, nullptr);
    return;
  }
  // The union takes the providers over.
  GdkContentProvider* provider = gdk_content_provider_new_union(providers.data(), providers.size());
  gdk_clipboard_set_content(clipboard, provider);
  g_object_unref(provider);
}

}  // namespace kestrow::platform
