/*
 * Turns an image or a video file into a small texture. An image's header is checked first, then
 * the file is streamed into a pixbuf loader whose size callback asks for a reduced decode; a video
 * supplies one grabbed frame. Both paths end in the same step, which applies the orientation,
 * shrinks what is still too large and wraps the result. One size function serves the callback and
 * that last step, so a picture the loader already reduced is not scaled twice.
 */
#include "app/media/linux/DesktopThumbnailDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include "app/media/ImageProperties.h"
#include "app/media/linux/TexturePicture.h"
#include "app/media/linux/VideoFrameGrabber.h"

namespace kestrow::platform {

namespace {

// Lives on the stack of imageThumbnail, which closes and releases the loader before it returns, so
// the callback's pointer stays valid.
struct LoaderTarget {
  int maxSide = 0;
};

// The loader takes a new size only while this signal runs. A 4000 × 3000 picture with maxSide 256
// is asked for at 256 × 192.
void onThumbnailSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  const auto* target = static_cast<const LoaderTarget*>(data);
  const ThumbnailSize size = fittedThumbnailSize(width, height, target->maxSide);
  if (size.width > 0 && (size.width != width || size.height != height)) {
    gdk_pixbuf_loader_set_size(loader, size.width, size.height);
  }
}

// Streams the file into the loader in chunks; false on a read or loader failure or a file
// that grows past the byte cap.
bool feedLoader(GdkPixbufLoader* loader, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::array<char, 65536> chunk{};
  int64_t total = 0;
  // The last read usually comes up short and sets the fail state, yet its bytes count: a
  // 70,000-byte file gives 65,536 and then 4,464. The next read yields none and ends the loop.
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    const auto count = static_cast<size_t>(in.gcount());
    total += static_cast<int64_t>(count);
    if (total > DesktopThumbnailDecoder::maxThumbnailFileBytes) return false;
    if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(chunk.data()), count,
                                 nullptr)) {
      return false;
    }
  }
  return !in.bad();
}

}  // namespace

std::shared_ptr<const media::MediaPicture> thumbnailPictureOf(GdkPixbuf* pixbuf, int maxSide) {
  // Gives a reference of our own, which each path below has to release. The turn may swap the
  // sides, so the size is measured afterwards.
  GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf);
  if (oriented == nullptr) return nullptr;
  // A loader that cannot scale while it reads leaves the picture at its own size.
  const ThumbnailSize size =
      fittedThumbnailSize(gdk_pixbuf_get_width(oriented), gdk_pixbuf_get_height(oriented), maxSide);
  if (size.width <= 0) {
    g_object_unref(oriented);
    return nullptr;
  }
  if (size.width != gdk_pixbuf_get_width(oriented) ||
      size.height != gdk_pixbuf_get_height(oriented)) {
    GdkPixbuf* scaled =
        gdk_pixbuf_scale_simple(oriented, size.width, size.height, GDK_INTERP_BILINEAR);
    g_object_unref(oriented);
    if (scaled == nullptr) return nullptr;
    oriented = scaled;
  }
  GdkTexture* texture = gdk_texture_new_for_pixbuf(oriented);
  g_object_unref(oriented);
  if (texture == nullptr) return nullptr;
  return std::make_shared<TexturePicture>(texture);
}

ThumbnailSize fittedThumbnailSize(int64_t width, int64_t height, int maxSide) {
  if (width <= 0 || height <= 0 || maxSide <= 0) return {};
  const int64_t longer = std::max(width, height);
  if (longer <= maxSide) return {static_cast<int>(width), static_cast<int>(height)};
  const double scale = static_cast<double>(maxSide) / static_cast<double>(longer);
  // A very long picture would round its short side to 0: 5000 × 8 at maxSide 256 gives 8 × 0.0512
  // = 0.41, which the clamp lifts to 1.
  const auto side = [&](int64_t length) {
    return static_cast<int>(std::clamp(std::lround(static_cast<double>(length) * scale), 1L,
                                       static_cast<long>(maxSide)));
  };
  return {side(width), side(height)};
}

std::shared_ptr<const media::MediaPicture> DesktopThumbnailDecoder::imageThumbnail(
    const std::filesystem::path& path, int maxPixelSize) const {
  const auto properties = media::readImageFileProperties(path);
  if (!properties || maxPixelSize <= 0) return nullptr;
  const int64_t width = properties->header.width;
  const int64_t height = properties->header.height;
  // Checked before multiplying: each side below the cap keeps the product in range.
  if (width > maxThumbnailPixels || height > maxThumbnailPixels ||
      width * height > maxThumbnailPixels) {
    return nullptr;
  }
  const std::string loaderName(media::imageLoaderName(properties->header.format));
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName.c_str(), nullptr);
  if (loader == nullptr) return nullptr;
  LoaderTarget target{.maxSide = maxPixelSize};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onThumbnailSizePrepared), &target);
  const bool fed = feedLoader(loader, path);
  // A loader must be closed before its last reference goes, even after a failed feed. Closing can
  // also report incomplete data, so both results have to be true.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  std::shared_ptr<const media::MediaPicture> picture;
  if (fed && closed) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
      picture = thumbnailPictureOf(pixbuf, maxPixelSize);
  }
  g_object_unref(loader);
  return picture;
}

std::shared_ptr<const media::MediaPicture> DesktopThumbnailDecoder::videoFrame(
    const std::filesystem::path& path, int maxPixelSize) const {
  if (maxPixelSize <= 0) return nullptr;
  GdkPixbuf* frame = grabFirstVideoFrame(path, videoPrerollTimeout);
  if (frame == nullptr) return nullptr;
  auto picture = thumbnailPictureOf(frame, maxPixelSize);
  g_object_unref(frame);
  return picture;
}

}  // namespace kestrow::platform
