/*
 * Walks the segments, chunks or directory of a JPEG, PNG or TIFF to find its resolution and
 * orientation, leaving the pixel data alone. readImageProperties gets the format from
 * readImageHeader and passes the same bytes to the reader for that format; EXIF blocks inside JPEG
 * and PNG go through the same tiffFacts as a whole TIFF file. The bytes may be only the start of a
 * file, so a reader that runs out of them stops and keeps what it has found. imageDisplaySize then
 * turns pixels and dpi into points.
 */
#include "app/media/ImageProperties.h"

#include <cerrno>
#include <cmath>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrow::media {

namespace {

// Bounds-checked unsigned reads; none past the end.
std::optional<uint32_t> unsignedAt(std::string_view bytes, size_t at, size_t count, bool big) {
  // Subtracting after the first test avoids at + count, which could wrap around for a huge offset
  // and pass as in range.
  if (at > bytes.size() || count > bytes.size() - at) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    // Either order feeds the most significant byte first: the bytes 01 02 give 258 when big and
    // 513 when not.
    const auto byte = static_cast<uint8_t>(bytes[at + (big ? i : count - 1 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

std::optional<double> positiveFinite(double value) {
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

constexpr double centimetresPerInch = 2.54;

struct Resolution {
  std::optional<double> x;
  std::optional<double> y;
};

// What a TIFF structure (a TIFF file, or the EXIF block of a JPEG or PNG) says in its first
// directory: orientation (tag 274) and resolution (282, 283 with unit 296).
struct TiffFacts {
  int orientation = 0;
  Resolution resolution;
};

// Reads two 4-byte numbers in a row, so 3000 and 10 give 300. A zero denominator gives none rather
// than an infinite or undefined quotient.
std::optional<double> tiffRational(std::string_view tiff, size_t offset, bool big) {
  const auto numerator = unsignedAt(tiff, offset, 4, big);
  const auto denominator = unsignedAt(tiff, offset + 4, 4, big);
  if (!numerator || !denominator || *denominator == 0) return std::nullopt;
  return static_cast<double>(*numerator) / static_cast<double>(*denominator);
}

TiffFacts tiffFacts(std::string_view tiff) {
  TiffFacts facts;
  if (tiff.size() < 8) return facts;
  const bool big = tiff.starts_with("MM");
  if (!big && !tiff.starts_with("II")) return facts;
  const auto directory = unsignedAt(tiff, 4, 4, big);
  if (!directory) return facts;
  const auto entries = unsignedAt(tiff, *directory, 2, big);
  if (!entries) return facts;
  std::optional<double> xResolution;
  std::optional<double> yResolution;
  uint32_t unit = 2;  // inches unless the file says otherwise
  for (uint32_t i = 0; i < *entries; ++i) {
    // Entries are 12 bytes each after the 2-byte count: tag at 0, type at 2, value at 8. With the
    // directory at 8, entry 1 starts at 8 + 2 + 12 = 22. The terms are widened first so that the
    // sum is not made in 32 bits.
    const size_t entry = static_cast<size_t>(*directory) + 2 + static_cast<size_t>(i) * 12;
    const auto tag = unsignedAt(tiff, entry, 2, big);
    const auto type = unsignedAt(tiff, entry + 2, 2, big);
    // The entry count comes from the file and may promise more than there is; the first entry past
    // the end stops the loop and earlier finds stay.
    if (!tag || !type) break;
    if (*tag == 274 && *type == 3) {
      const uint32_t value = unsignedAt(tiff, entry + 8, 2, big).value_or(0);
      facts.orientation = value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
    } else if ((*tag == 282 || *tag == 283) && *type == 5) {
      // A rational takes 8 bytes and does not fit the 4-byte value field, which holds its offset
      // from the start of the TIFF data instead. The view passed in must therefore begin at the
      // byte order mark.
      if (const auto offset = unsignedAt(tiff, entry + 8, 4, big)) {
        (*tag == 282 ? xResolution : yResolution) = tiffRational(tiff, *offset, big);
      }
    } else if (*tag == 296 && *type == 3) {
      unit = unsignedAt(tiff, entry + 8, 2, big).value_or(2);
    }
  }
  // Scaling waits until the loop is over because the unit's entry may come after the resolutions.
  // With unit 3, 100 dots per centimetre become 254 dpi; a unit other than 2 or 3 leaves the
  // resolution empty.
  if (unit == 2 || unit == 3) {
    const double scale = unit == 3 ? centimetresPerInch : 1.0;
    if (xResolution) facts.resolution.x = positiveFinite(*xResolution * scale);
    if (yResolution) facts.resolution.y = positiveFinite(*yResolution * scale);
  }
  return facts;
}

// JFIF's density: units 1 are dots per inch, 2 dots per centimetre, 0 only an aspect.
Resolution jfifResolution(std::string_view segment) {
  // The segment starts with the 5-byte "JFIF" tag and a 2-byte version, which puts the units at 7
  // and the two densities at 8 and 10.
  const auto units = unsignedAt(segment, 7, 1, true);
  const auto x = unsignedAt(segment, 8, 2, true);
  const auto y = unsignedAt(segment, 10, 2, true);
  if (!units || !x || !y || (*units != 1 && *units != 2)) return {};
  const double scale = *units == 2 ? centimetresPerInch : 1.0;
  return {.x = positiveFinite(*x * scale), .y = positiveFinite(*y * scale)};
}

void readJpeg(std::string_view bytes, ImageProperties& properties) {
  Resolution jfif;
  std::optional<TiffFacts> exif;
  size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<uint8_t>(bytes[at]) != 0xFF) break;
    const auto marker = static_cast<uint8_t>(bytes[at + 1]);
    // Extra 0xFF bytes may pad the space before a marker, so step one byte and look again.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // These markers stand alone with no length field; reading one would take the next marker's
    // bytes for a length.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // Compressed picture data follows the start of scan, and it cannot be walked by segment
    // lengths.
    if (marker == 0xDA || marker == 0xD9) break;
    // The length counts its own two bytes: 16 means 14 bytes of payload and a next marker 18 bytes
    // on. Below 2, the subtraction for the payload would wrap around.
    const uint32_t length = unsignedAt(bytes, at + 2, 2, true).value_or(0);
    if (length < 2) break;
    // A segment cut off by the end of the bytes is shortened, not skipped, so facts near its start
    // can still be read.
    const std::string_view segment =
        bytes.substr(at + 4, std::min<size_t>(length - 2, bytes.size() - at - 4));
    // The explicit length keeps the closing zero byte in the comparison; a view made from the bare
    // literal would end before it.
    if (marker == 0xE0 && segment.starts_with(std::string_view("JFIF\0", 5))) {
      jfif = jfifResolution(segment);
    } else if (marker == 0xE1 && !exif && segment.starts_with(std::string_view("Exif\0\0", 6))) {
      exif = tiffFacts(segment.substr(6));
    }
    at += 2 + static_cast<size_t>(length);
  }
  if (exif) properties.orientation = exif->orientation;
  // Chosen per axis: JFIF's density comes first and EXIF fills an axis that JFIF leaves empty.
  properties.dpiWidth = jfif.x ? jfif.x : (exif ? exif->resolution.x : std::nullopt);
  properties.dpiHeight = jfif.y ? jfif.y : (exif ? exif->resolution.y : std::nullopt);
}

void readPng(std::string_view bytes, ImageProperties& properties) {
  constexpr double metresPerInch = 0.0254;
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    const uint32_t length = unsignedAt(bytes, at, 4, true).value_or(0);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (type == "IDAT" || type == "IEND") break;
    const size_t data = at + 8;
    // A chunk that is not wholly present ends the walk, which also keeps the next position within
    // reach of the bytes.
    if (length > bytes.size() - data) break;
    const std::string_view chunk = bytes.substr(data, length);
    // The length test must come before chunk[8] is read. Unit 1 means pixels per metre: 2835 ×
    // 0.0254 is about 72 dpi.
    if (type == "pHYs" && length >= 9 && static_cast<uint8_t>(chunk[8]) == 1) {
      properties.dpiWidth =
          positiveFinite(unsignedAt(chunk, 0, 4, true).value_or(0) * metresPerInch);
      properties.dpiHeight =
          positiveFinite(unsignedAt(chunk, 4, 4, true).value_or(0) * metresPerInch);
    } else if (type == "eXIf") {
      properties.orientation = tiffFacts(chunk).orientation;
    }
    at = data + length + 4;  // past the CRC
  }
}

}  // namespace

std::optional<std::string> readRegularFileHead(const std::filesystem::path& path, size_t limit) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return std::nullopt;
  struct stat attributes {};
  std::optional<std::string> head;
  // The check is made on the open descriptor, so the file checked is the file read even if the
  // path is replaced meanwhile.
  if (::fstat(descriptor, &attributes) == 0 && S_ISREG(attributes.st_mode)) {
    std::string bytes(limit, '\0');
    size_t filled = 0;
    bool failed = false;
    while (filled < limit) {
      const ssize_t got = ::read(descriptor, bytes.data() + filled, limit - filled);
      if (got < 0 && errno == EINTR) continue;
      // A read error discards everything, while the end of the file just gives fewer bytes; an
      // empty file gives an empty string, not none.
      if (got < 0) failed = true;
      if (got <= 0) break;
      filled += static_cast<size_t>(got);
    }
    if (!failed) {
      bytes.resize(filled);
      head = std::move(bytes);
    }
  }
  ::close(descriptor);
  return head;
}

std::optional<ImageProperties> readImageProperties(std::string_view bytes) {
  const auto header = readImageHeader(bytes);
  if (!header) return std::nullopt;
  ImageProperties properties{.header = *header};
  switch (header->format) {
    case ImageFormat::jpeg:
      readJpeg(bytes, properties);
      break;
    case ImageFormat::png:
      readPng(bytes, properties);
      break;
    case ImageFormat::tiff: {
      const TiffFacts facts = tiffFacts(bytes);
      properties.orientation = facts.orientation;
      properties.dpiWidth = facts.resolution.x;
      properties.dpiHeight = facts.resolution.y;
      break;
    }
    // Other formats keep their header, with no dpi and orientation 0.
    default:
      break;
  }
  return properties;
}

std::optional<ImageProperties> readImageFileProperties(const std::filesystem::path& path) {
  const auto head = readRegularFileHead(path, maxImageHeaderBytes);
  if (!head) return std::nullopt;
  return readImageProperties(*head);
}

bool isQuarterTurnOrientation(int orientation) { return orientation >= 5 && orientation <= 8; }

std::optional<PictureSize> imageDisplaySize(const ImageProperties& properties) {
  if (properties.header.width <= 0 || properties.header.height <= 0) return std::nullopt;
  constexpr double pointsPerInch = 72.0;
  // The dpi belongs to the stored axes, so each side is divided before any swap: 600 × 300 pixels
  // at 300 dpi is 144 × 72 points, shown as 72 × 144 under orientation 6.
  const double width = static_cast<double>(properties.header.width) * pointsPerInch /
                       properties.dpiWidth.value_or(pointsPerInch);
  const double height = static_cast<double>(properties.header.height) * pointsPerInch /
                        properties.dpiHeight.value_or(pointsPerInch);
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
    return std::nullopt;
  }
  if (isQuarterTurnOrientation(properties.orientation)) return PictureSize{height, width};
  return PictureSize{width, height};
}

std::optional<PictureSize> imageFileDisplaySize(const std::filesystem::path& path) {
  const auto properties = readImageFileProperties(path);
  if (!properties) return std::nullopt;
  return imageDisplaySize(*properties);
}

}  // namespace kestrow::media
