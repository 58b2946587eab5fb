/*
 * Feeds the header reader small byte strings and compares the format and size it reports, or the
 * absence of a header. Some samples come from the shared image helper; the others are put together
 * by hand with just the fields the reader needs. Refusals cover foreign formats, truncated data
 * and impossible values.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/media/ImageHeader.h"
#include "tests/app/media/MediaTesting.h"

namespace kestrow::media {
namespace {

using testing::imageBytes;

// Takes values from 0 to 255. Building from numbers keeps zero bytes, which would end a string
// made from a plain literal.
std::string bytesOf(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

TEST(ImageHeader, readsTheFormatAndSizeOfEveryMediaImageFormat) {
  const std::string riff = "RIFF" + bytesOf({0, 0, 0, 0}) + "WEBP";
  const std::string ftypPadding = bytesOf({0, 0, 0, 0x18}) + "ftyp";
  // The size follows four zero bytes, high byte first: 0x0FA0 is 4000 and 0x0BB8 is 3000. The mp4
  // case carries the same box and is refused for its brand alone.
  const std::string ispe = "ispe" + bytesOf({0, 0, 0, 0, 0, 0, 0x0F, 0xA0, 0, 0, 0x0B, 0xB8});
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<ImageHeader> header;
  };
  // GIF sizes are low byte first: 0x2C, 0x01 is 300. Extended WebP stores each side less one, so
  // 0x027F, or 639, gives 640. An SVG is recognised but reported as 0 by 0.
  const Case cases[] = {
      {"png", imageBytes(40, 20), ImageHeader{ImageFormat::png, 40, 20}},
      {"jpeg", imageBytes(30, 10, "jpeg"), ImageHeader{ImageFormat::jpeg, 30, 10}},
      {"bmp", imageBytes(5, 6, "bmp"), ImageHeader{ImageFormat::bmp, 5, 6}},
      {"tiff", imageBytes(7, 3, "tiff"), ImageHeader{ImageFormat::tiff, 7, 3}},
      {"gif", "GIF89a" + bytesOf({0x2C, 0x01, 0x64, 0x00}),
       ImageHeader{ImageFormat::gif, 300, 100}},
      {"webp lossy",
       riff + "VP8 " + bytesOf({0, 0, 0, 0, 0, 0, 0, 0x9D, 0x01, 0x2A, 0x80, 0x02, 0xE0, 0x01}),
       ImageHeader{ImageFormat::webp, 640, 480}},
      {"webp extended",
       riff + "VP8X" + bytesOf({0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0x02, 0, 0xDF, 0x01, 0}),
       ImageHeader{ImageFormat::webp, 640, 480}},
      {"heic", ftypPadding + "heic" + bytesOf({0, 0, 0, 0}) + ispe,
       ImageHeader{ImageFormat::heif, 4000, 3000}},
      {"avif", ftypPadding + "avif" + bytesOf({0, 0, 0, 0}) + ispe,
       ImageHeader{ImageFormat::avif, 4000, 3000}},
      {"svg", "\n <?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
       ImageHeader{ImageFormat::svg, 0, 0}},
      // Not media images, or headers that cannot be trusted.
      {"icon", imageBytes(16, 16, "ico"), std::nullopt},
      {"xpm", "/* XPM */\nstatic char * x[] = {};", std::nullopt},
      {"mp4", ftypPadding + "isom" + bytesOf({0, 0, 0, 0}) + ispe, std::nullopt},
      {"png cut short", imageBytes(40, 20).substr(0, 20), std::nullopt},
      {"bmp with an unknown info header",
       "BM" + bytesOf({0,    0x5A, 0,    0,    0,  0, 0, 0, 0x36, 0, 0, 0,
                       0xFF, 0xFF, 0xFF, 0xFF, 10, 0, 0, 0, 10,   0, 0, 0}),
       std::nullopt},
      {"empty gif", "GIF87a" + bytesOf({0, 0, 5, 0}), std::nullopt},
      {"tiff with its directory outside", "II*" + bytesOf({0, 0xFF, 0xFF, 0, 0}), std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readImageHeader(c.bytes), c.header);
  }
}

TEST(ImageHeader, aHugeDeclaredSizeIsReadAsItIs) {
  // The size is reported, not judged: the decoder's caps decide.
  std::string png = imageBytes(1, 1);
  // Bytes 16 to 23 of a PNG hold width and height; 0x7530 is 30000. Eight bytes replace eight, so
  // nothing after them moves.
  png.replace(16, 8, bytesOf({0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30}));
  EXPECT_EQ(readImageHeader(png), (ImageHeader{ImageFormat::png, 30000, 30000}));
  EXPECT_EQ(imageLoaderName(ImageFormat::heif), "heif/avif");
  EXPECT_EQ(imageLoaderName(ImageFormat::jpeg), "jpeg");
}

}  // namespace
}  // namespace kestrow::media
