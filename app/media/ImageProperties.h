#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/media/ImageHeader.h"
#include "app/media/MediaPicture.h"

// What an image file's header says beyond its format and pixel size: the resolution (JFIF,
// EXIF, PNG "pHYs") and the EXIF orientation. Read by our own code from the first bytes, never
// by a decoder, so layout can size a picture without decoding it. Any thread.
namespace kestrow::media {

struct ImageProperties {
  ImageHeader header;
  // Dots per inch along each axis, present only when the file gives a finite value above 0.
  std::optional<double> dpiWidth;
  std::optional<double> dpiHeight;
  // The EXIF orientation (1 to 8); 0 when the file has none or an unknown value.
  int orientation = 0;
  bool operator==(const ImageProperties&) const = default;
};

// The most a header read takes from a file.
inline constexpr size_t maxImageHeaderBytes = 256 * 1024;

// The first `limit` bytes (or fewer) of a regular file. The file is opened without blocking and
// checked with fstat, so a FIFO, socket or device named like a picture gives none at once.
[[nodiscard]] std::optional<std::string> readRegularFileHead(const std::filesystem::path& path,
                                                             size_t limit);

// The properties in `bytes` (the file's start); none when readImageHeader finds no picture.
[[nodiscard]] std::optional<ImageProperties> readImageProperties(std::string_view bytes);

// The properties of the file at `path` from its first maxImageHeaderBytes; none for anything
// but a readable regular image file.
[[nodiscard]] std::optional<ImageProperties> readImageFileProperties(
    const std::filesystem::path& path);

// True for the EXIF orientations that turn the picture by a quarter (5 to 8).
[[nodiscard]] bool isQuarterTurnOrientation(int orientation);

// The size a picture is shown at, in points: pixels × 72 / dpi per axis (72 dpi when the file
// gives none), sides swapped for a quarter-turn orientation. None for a picture without a pixel
// size (SVG) or a size that is not finite.
[[nodiscard]] std::optional<PictureSize> imageDisplaySize(const ImageProperties& properties);

// imageDisplaySize of the file at `path`; none when it is no readable picture.
[[nodiscard]] std::optional<PictureSize> imageFileDisplaySize(const std::filesystem::path& path);

}  // namespace kestrow::media
