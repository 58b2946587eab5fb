#pragma once

#include <filesystem>
#include <memory>

#include "app/media/MediaImageCache.h"

namespace kestrow::platform {

// Decodes media images with gdk-pixbuf into textures. The file's header is read first, by our
// own reader (`readImageHeader`): only the loader of the format it finds runs, one of the media
// image set (PNG, JPEG, GIF, WebP, HEIF and AVIF, TIFF, BMP, SVG), so a file whose bytes are
// another format (icons, cursors, TGA, XPM) gives none whatever its name, and no loader sees a
// header that declares more than the caps allow. A picture longer than `maxPictureSide` on a side
// is scaled down while it loads (JPEG and SVG at their own reduced size, PNG row by row, except
// interlaced ones, which give none), so memory follows the cap, not the header; a file over
// `maxImageFileBytes` is not read. The embedded orientation is applied. Any thread.
class PixbufMediaDecoder final : public media::MediaImageDecoder {
 public:
  // Other formats are decoded whole and then scaled only up to this many pixels.
  static constexpr int64_t fullDecodePixelBudget = 8192LL * 8192;
  // A header declaring a longer side is not believed.
  static constexpr int64_t maxHeaderSide = 1 << 20;

  [[nodiscard]] std::shared_ptr<const media::MediaPicture> decode(
      const std::filesystem::path& path) const override;
};

// The size a `width` × `height` picture is decoded at: the same when both sides fit
// `maxPictureSide`, else scaled so the longer side is the cap (each side at least 1).
struct DecodedSize {
  int width = 0;
  int height = 0;
  bool operator==(const DecodedSize&) const = default;
};
[[nodiscard]] DecodedSize cappedPictureSize(int width, int height);

}  // namespace kestrow::platform
