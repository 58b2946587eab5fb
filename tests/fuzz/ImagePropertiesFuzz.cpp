// Arbitrary bytes through the image properties reader (resolution and orientation from JFIF,
// EXIF, PNG "pHYs" and "eXIf", TIFF directories). The first byte picks the form:
// - the bytes as they are;
// - a JPEG start marker and an EXIF segment around the bytes as its TIFF block;
// - a PNG signature and header followed by the bytes as its chunks.
// Whatever the bytes say, the reader stays in bounds, an orientation is 0 to 8, a resolution
// is finite and above 0, and a display size is finite and above 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/media/ImageProperties.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

void appendBigEndian(std::string& out, uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>(value >> shift));
  }
}

std::string asJpegExif(const std::string& tiff) {
  std::string out("\xFF\xD8\xFF\xE1", 4);
  const std::string payload = std::string("Exif\0\0", 6) + tiff.substr(0, 60000);
  appendBigEndian(out, static_cast<uint32_t>(payload.size() + 2), 2);
  out += payload;
  // A frame after it, so the header reader finds a size.
  out += std::string("\xFF\xC0\x00\x0B\x08\x00\x10\x00\x20\x01\x01\x11\x00", 13);
  return out;
}

std::string asPngChunks(const std::string& chunks) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  appendBigEndian(out, 13, 4);
  out += "IHDR";
  appendBigEndian(out, 32, 4);
  appendBigEndian(out, 16, 4);
  out += std::string("\x08\x02\x00\x00\x00", 5);
  appendBigEndian(out, 0, 4);  // the CRC is not checked by the reader
  return out + chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.byte();
  std::string bytes(input.remainingBytes());
  if (choice % 3 == 1) bytes = asJpegExif(bytes);
  if (choice % 3 == 2) bytes = asPngChunks(bytes);
  const auto properties = kestrow::media::readImageProperties(bytes);
  if (!properties) return 0;
  check(properties->orientation >= 0 && properties->orientation <= 8, "an orientation past 8");
  for (const auto& dpi : {properties->dpiWidth, properties->dpiHeight}) {
    if (dpi) check(std::isfinite(*dpi) && *dpi > 0, "a resolution that is not a positive number");
  }
  if (const auto size = kestrow::media::imageDisplaySize(*properties)) {
    check(std::isfinite(size->width) && std::isfinite(size->height) && size->width > 0 &&
              size->height > 0,
          "a display size that is not a positive number");
  }
  return 0;
}
