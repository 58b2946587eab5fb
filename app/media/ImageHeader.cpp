/*
 * Tells an image's format and pixel size from the bytes at its start. `readImageHeader` picks a
 * parser by signature, and the file variant feeds it the head of a file. Each binary-format parser
 * checks that the fields it needs lie inside the view, reads them through the shared integer
 * readers and hands the result to `sized`, which turns away empty pictures. SVG is recognised as
 * text and carries no size. The parsers rely on the signature and minimum length tested before the
 * call, so they are not meant to be called directly on arbitrary bytes.
 */
#include "app/media/ImageHeader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

#include "app/media/ImageProperties.h"

namespace kestrow::media {

namespace {

// Builds the value from the most significant byte down, so little-endian input is walked from its
// last byte: 80 02 gives 0x0280, or 640. There is no bounds check: the caller must ensure `at +
// count <= bytes.size()`, and `count` may be at most 4 or high bytes are shifted out.
uint32_t readUnsigned(std::string_view bytes, size_t at, size_t count, bool bigEndian) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<uint8_t>(bytes[at + (bigEndian ? i : count - 1 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

uint32_t bigEndian(std::string_view bytes, size_t at, size_t count) {
  return readUnsigned(bytes, at, count, true);
}

uint32_t littleEndian(std::string_view bytes, size_t at, size_t count) {
  return readUnsigned(bytes, at, count, false);
}

// Takes 64-bit sizes so that a full unsigned 32-bit field stays positive, while a negative BMP
// width still arrives negative and is refused.
std::optional<ImageHeader> sized(ImageFormat format, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  return ImageHeader{.format = format, .width = width, .height = height};
}

std::optional<ImageHeader> pngHeader(std::string_view bytes) {
  // The signature, then IHDR first: length 13, type, width, height.
  if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  return sized(ImageFormat::png, bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4));
}

std::optional<ImageHeader> jpegHeader(std::string_view bytes) {
  // Skips the two-byte start marker that the signature test has already matched.
  size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<uint8_t>(bytes[at]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<uint8_t>(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      // Moves one byte, not two, because the second 0xFF may itself begin the marker: in FF FF C0
      // the next pass reads FF C0.
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;  // markers without a length
      continue;
    }
    const uint32_t length = bigEndian(bytes, at + 2, 2);
    if (length < 2) return std::nullopt;
    // Frame headers share the range C0 to CF with C4 (Huffman tables), C8 (reserved) and CC
    // (arithmetic conditioning), whose contents would otherwise be read as a size.
    const bool isFrame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isFrame) {
      if (at + 9 > bytes.size()) return std::nullopt;
      // After marker, length and a precision byte, JPEG stores height before width, hence the
      // swapped offsets.
      return sized(ImageFormat::jpeg, bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2));
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before a frame
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
    // followed by one at 20. A length below 2 was refused above.
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageHeader> gifHeader(std::string_view bytes) {
  if (bytes.size() < 10) return std::nullopt;
  return sized(ImageFormat::gif, littleEndian(bytes, 6, 2), littleEndian(bytes, 8, 2));
}

std::optional<ImageHeader> bmpHeader(std::string_view bytes) {
  if (bytes.size() < 26) return std::nullopt;
  const uint32_t infoSize = littleEndian(bytes, 14, 4);
  // The 12-byte header has 16-bit sizes; the longer ones accepted below have signed 32-bit sizes.
  if (infoSize == 12) {
    return sized(ImageFormat::bmp, littleEndian(bytes, 18, 2), littleEndian(bytes, 20, 2));
  }
  static constexpr std::array<uint32_t, 6> infoSizes{40, 52, 56, 64, 108, 124};
  if (std::ranges::find(infoSizes, infoSize) == infoSizes.end()) return std::nullopt;
  // The height is negative for rows stored top down.
  const auto height = static_cast<int32_t>(littleEndian(bytes, 22, 4));
  const auto width = static_cast<int32_t>(littleEndian(bytes, 18, 4));
  // INT32_MIN has no positive counterpart in 32 bits, so `std::abs` would overflow; 0 makes
  // `sized` refuse it. A height of -480 becomes 480.
  return sized(ImageFormat::bmp, width, height == INT32_MIN ? 0 : std::abs(height));
}

std::optional<ImageHeader> webpHeader(std::string_view bytes) {
  if (bytes.size() < 30) return std::nullopt;
  const std::string_view chunk = bytes.substr(12, 4);
  if (chunk == "VP8X") {
    // Both sizes are 24-bit and stored less one: 7F 02 00 is 639, meaning 640 pixels.
    return sized(ImageFormat::webp, littleEndian(bytes, 24, 3) + 1, littleEndian(bytes, 27, 3) + 1);
  }
  if (chunk == "VP8L") {
    if (static_cast<uint8_t>(bytes[20]) != 0x2F) return std::nullopt;
    const uint32_t bits = littleEndian(bytes, 21, 4);
    // Two 14-bit sizes, each stored less one, are packed from the lowest bit up; the top four bits
    // are ignored.
    return sized(ImageFormat::webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8 ") {
    if (bytes.substr(23, 3) != "\x9D\x01\x2A") return std::nullopt;
    // The upper two bits of each field are a scaling hint, not part of the size.
    return sized(ImageFormat::webp, littleEndian(bytes, 26, 2) & 0x3FFF,
                 littleEndian(bytes, 28, 2) & 0x3FFF);
  }
  return std::nullopt;
}

std::optional<ImageHeader> tiffHeader(std::string_view bytes) {
  const bool big = bytes.starts_with("MM");
  const auto read = [&](size_t at, size_t count) { return readUnsigned(bytes, at, count, big); };
  const uint32_t directory = read(4, 4);
  // The caller guarantees at least 8 bytes, so the subtraction cannot wrap. An offset below 8
  // would point into the file header itself.
  if (directory < 8 || directory > bytes.size() - 2) return std::nullopt;
  const uint32_t entries = read(directory, 2);
  int64_t width = 0;
  int64_t height = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    // Entries are 12 bytes long and follow the two-byte count: with the directory at 8, entry 1
    // starts at 22.
    const size_t entry = directory + 2 + static_cast<size_t>(i) * 12;
    if (entry + 12 > bytes.size()) return std::nullopt;
    const uint32_t tag = read(entry, 2);
    const uint32_t type = read(entry + 2, 2);
    // Type 3 is a 16-bit value held in the first two bytes of the four-byte field. Reading all
    // four in a big-endian file would turn 640 into 640 × 65536.
    const uint32_t value = type == 3 ? read(entry + 8, 2) : read(entry + 8, 4);
    if (tag == 256) width = value;
    if (tag == 257) height = value;
  }
  // A missing width or height tag leaves 0 here, which `sized` refuses.
  return sized(ImageFormat::tiff, width, height);
}

// ISO base media files: the brand in "ftyp" names the format, the first "ispe" property the
// size of the primary picture.
std::optional<ImageHeader> isoMediaHeader(std::string_view bytes) {
  if (bytes.size() < 16) return std::nullopt;
  const std::string_view brand = bytes.substr(8, 4);
  std::optional<ImageFormat> format;
  if (brand == "avif" || brand == "avis") {
    format = ImageFormat::avif;
  } else if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" ||
             brand == "heim" || brand == "heis" || brand == "hevc" || brand == "hevx") {
    format = ImageFormat::heif;
  }
  if (!format) return std::nullopt;
  const size_t ispe = bytes.find("ispe");
  if (ispe == std::string_view::npos || ispe + 16 > bytes.size()) return std::nullopt;
  // The property's four-byte version and flags sit between its name and the width.
  return sized(*format, bigEndian(bytes, ispe + 8, 4), bigEndian(bytes, ispe + 12, 4));
}

bool looksLikeSvg(std::string_view bytes) {
  std::string_view text = bytes.substr(0, 4096);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  // An XML prolog or doctype alone does not prove SVG, so the `<svg` tag must also appear within
  // the first 4096 bytes.
  if (!text.starts_with("<?xml") && !text.starts_with("<svg") && !text.starts_with("<!DOCTYPE")) {
    return false;
  }
  return text.find("<svg") != std::string_view::npos;
}

}  // namespace

std::optional<ImageHeader> readImageHeader(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return pngHeader(bytes);
  if (bytes.starts_with("\xFF\xD8\xFF")) return jpegHeader(bytes);
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return gifHeader(bytes);
  if (bytes.starts_with("BM")) return bmpHeader(bytes);
  if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
    return webpHeader(bytes);
  }
  // The explicit length keeps the NUL in the signature; a plain literal would end there and "MM"
  // alone would match.
  if (bytes.size() >= 8 && (bytes.starts_with(std::string_view("II*\0", 4)) ||
                            bytes.starts_with(std::string_view("MM\0*", 4)))) {
    return tiffHeader(bytes);
  }
  if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") return isoMediaHeader(bytes);
  if (looksLikeSvg(bytes)) return ImageHeader{.format = ImageFormat::svg};
  return std::nullopt;
}

std::optional<ImageHeader> readImageFileHeader(const std::filesystem::path& path) {
  // Regular files only, opened without blocking: layout reads headers, and a FIFO named like a
  // picture must not hang it.
  const auto bytes = readRegularFileHead(path, maxImageHeaderBytes);
  if (!bytes) return std::nullopt;
  return readImageHeader(*bytes);
}

std::string_view imageLoaderName(ImageFormat format) {
  switch (format) {
    case ImageFormat::png:
      return "png";
    case ImageFormat::jpeg:
      return "jpeg";
    case ImageFormat::gif:
      return "gif";
    case ImageFormat::webp:
      return "webp";
    case ImageFormat::heif:
      return "heif/avif";
    case ImageFormat::avif:
      return "avif";
    case ImageFormat::tiff:
      return "tiff";
    case ImageFormat::bmp:
      return "bmp";
    case ImageFormat::svg:
      return "svg";
  }
  // Reached only for a value outside the enumerators, since each of them returns above.
  return "png";
}

}  // namespace kestrow::media
