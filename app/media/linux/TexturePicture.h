#pragma once

#include <string>

#include <gdk/gdk.h>

#include "app/media/MediaPicture.h"

namespace kestrow::platform {

// A decoded picture as the desktop draws it: one GDK texture, made once and shared by every
// view that shows the picture.
class TexturePicture final : public media::MediaPicture {
 public:
  // Takes over the reference the caller holds on `texture`.
  explicit TexturePicture(GdkTexture* texture) : texture_(texture) {}
  ~TexturePicture() override;
  TexturePicture(const TexturePicture&) = delete;
  TexturePicture& operator=(const TexturePicture&) = delete;

  [[nodiscard]] media::PictureSize naturalSize() const override;
  // Borrowed: valid while the picture lives.
  [[nodiscard]] GdkTexture* gdkTexture() const { return texture_; }
  // The picture as PNG data; empty when encoding fails.
  [[nodiscard]] std::string pngData() const;

 private:
  GdkTexture* texture_ = nullptr;
};

}  // namespace kestrow::platform
