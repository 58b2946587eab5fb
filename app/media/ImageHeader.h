#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

// What an image file's first bytes say, read without any decoder: the format by its signature
// and the picture's size by its header. Decoders run only for the formats found here, and only
// once the size is known to be within bounds: some decoders trust a header's sizes and allocate
// from them before they read a pixel. Any thread.
namespace kestrow::media {

enum class ImageFormat { png, jpeg, gif, webp, heif, avif, tiff, bmp, svg };

struct ImageHeader {
  ImageFormat format = ImageFormat::png;
  // In pixels; 0 × 0 for SVG, whose size is drawn at whatever is asked.
  int64_t width = 0;
  int64_t height = 0;
  bool operator==(const ImageHeader&) const = default;
};

// The header of `bytes` (the file's start; 64 KiB suffice for every format here); none when
// the signature is none of the media image formats, or the header is cut short, malformed or
// declares an empty picture.
[[nodiscard]] std::optional<ImageHeader> readImageHeader(std::string_view bytes);

// The header of the file at `path`, from its first 256 KiB; none when it cannot be read or is no
// regular file (a FIFO or device gives none at once).
[[nodiscard]] std::optional<ImageHeader> readImageFileHeader(const std::filesystem::path& path);

// The gdk-pixbuf loader that decodes a format ("png", "jpeg", ...).
[[nodiscard]] std::string_view imageLoaderName(ImageFormat format);

}  // namespace kestrow::media
