/*
 * Owns one reference to a texture until destruction, reports its size in pixels and encodes it as
 * PNG anew on each request. Without a texture the results are a default size and an empty string.
 */
#include "app/media/linux/TexturePicture.h"

namespace kestrow::platform {

TexturePicture::~TexturePicture() {
  if (texture_ != nullptr) g_object_unref(texture_);
}

media::PictureSize TexturePicture::naturalSize() const {
  if (texture_ == nullptr) return {};
  return {.width = static_cast<double>(gdk_texture_get_width(texture_)),
          .height = static_cast<double>(gdk_texture_get_height(texture_))};
}

std::string TexturePicture::pngData() const {
  if (texture_ == nullptr) return {};
  GBytes* bytes = gdk_texture_save_to_png_bytes(texture_);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // Copied, because the data goes with the last reference to the bytes.
  std::string result(data, size);
  g_bytes_unref(bytes);
  return result;
}

}  // namespace kestrow::platform
