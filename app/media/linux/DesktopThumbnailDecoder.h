#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "app/media/ThumbnailCache.h"

namespace kestrow::platform {

// The program's thumbnail decoder. Images: our own header reader first (only the media image
// formats, refused past `maxThumbnailPixels`), then the gdk-pixbuf loader of that format at
// the thumbnail's size (never enlarged), the embedded orientation applied. Videos: the first
// frame that GStreamer prerolls (uridecodebin, videoflip following the orientation tag,
// videoconvert to RGBA), given up after `videoPrerollTimeout` so the cache's one queue moves
// on. Any thread.
class DesktopThumbnailDecoder final : public media::ThumbnailDecoder {
 public:
  static constexpr int64_t maxThumbnailPixels = 100'000'000;
  // A file past this many bytes is not fed to a loader.
  static constexpr int64_t maxThumbnailFileBytes = 256LL * 1024 * 1024;
  static constexpr std::chrono::seconds videoPrerollTimeout{5};

  [[nodiscard]] std::shared_ptr<const media::MediaPicture> imageThumbnail(
      const std::filesystem::path& path, int maxPixelSize) const override;
  [[nodiscard]] std::shared_ptr<const media::MediaPicture> videoFrame(
      const std::filesystem::path& path, int maxPixelSize) const override;
};

// The size a `width` × `height` picture becomes with its longer side at most `maxSide`: the
// same when it fits, else scaled down (each side at least 1). Sides not above 0 give 0 × 0.
struct ThumbnailSize {
  int width = 0;
  int height = 0;
  bool operator==(const ThumbnailSize&) const = default;
};
[[nodiscard]] ThumbnailSize fittedThumbnailSize(int64_t width, int64_t height, int maxSide);

// The texture picture of `pixbuf` (borrowed) with its embedded orientation applied, scaled down
// to fit `maxSide` when it is larger; null when that fails.
[[nodiscard]] std::shared_ptr<const media::MediaPicture> thumbnailPictureOf(GdkPixbuf* pixbuf,
                                                                            int maxSide);

}  // namespace kestrow::platform
