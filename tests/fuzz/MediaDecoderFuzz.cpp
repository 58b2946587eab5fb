// Arbitrary bytes as a media file through the picture decoder; the first byte picks the form:
// - the bytes as they are, sniffed as whatever format they look like;
// - the bytes through the image header reader alone;
// - a PNG whose header declares a picture wider than the decode cap (so it is read row by row)
//   followed by the bytes as its chunks.
// Whatever the bytes say, a picture never comes out larger than the cap on a side.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include <zlib.h>

#include "app/media/ImageHeader.h"
#include "app/media/MediaImageCache.h"
#include "app/media/linux/PixbufMediaDecoder.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

void appendBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// The PNG signature and an IHDR chunk (with its CRC) of the given size, 8-bit grey.
std::string pngHeader(uint32_t width, uint32_t height, uint8_t colourType) {
  std::string chunk = "IHDR";
  appendBigEndian(chunk, width);
  appendBigEndian(chunk, height);
  chunk += std::string{'\x08', static_cast<char>(colourType), '\0', '\0', '\0'};
  std::string out("\x89PNG\r\n\x1a\n", 8);
  appendBigEndian(out, 13);
  out += chunk;
  appendBigEndian(out, static_cast<uint32_t>(
                           crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size())));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.byte();
  if (choice % 3 == 2) {
    // The header reader alone, over every byte string.
    if (const auto header = kestrow::media::readImageHeader(input.remainingBytes())) {
      const bool sized = header->width > 0 && header->height > 0;
      check(sized || header->format == kestrow::media::ImageFormat::svg,
            "a header of an empty picture");
    }
    return 0;
  }
  std::string bytes;
  if (choice % 3 == 1) {
    const uint32_t width =
        kestrow::media::MediaImageDecoder::maxPictureSide + 1 + input.below(4096);
    const uint32_t height = 1 + input.below(64);
    static constexpr uint8_t colourTypes[] = {0, 2, 3, 4, 6};
    bytes = pngHeader(width, height, colourTypes[input.below(5)]);
  }
  bytes += input.remainingBytes();
  const std::filesystem::path file = kestrow::fuzz::scratchFolder() / "picture";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
  if (const auto picture = kestrow::platform::PixbufMediaDecoder().decode(file)) {
    const auto natural = picture->naturalSize();
    check(natural.width >= 1 && natural.height >= 1 &&
              natural.width <= kestrow::media::MediaImageDecoder::maxPictureSide &&
              natural.height <= kestrow::media::MediaImageDecoder::maxPictureSide,
          "a picture beyond the decode cap");
  }
  return 0;
}
