/*
 * Feeds images built in memory or written to a temporary folder through the header readers, and
 * checks the resolution, orientation and display size that come back. The path runs from bytes to
 * `readImageProperties`, whose result `imageDisplaySize` turns into a size, while the file
 * variants add the step of opening a path. Table-driven cases cover the values, then truncated and
 * damaged headers cover failure. The last test covers paths that are not regular files and the
 * limit on how much of a file is read.
 */
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/media/ImageProperties.h"
#include "tests/app/media/MediaTesting.h"
#include "tests/app/media/ThumbnailTesting.h"

namespace kestrow::media {
namespace {

using testing::exifBlock;
using testing::jpegWithExif;
using testing::savedImage;
using testing::TemporaryMediaWorld;

TEST(ImageProperties, readsResolutionAndOrientationFromEachKindOfHeader) {
  const std::string jpeg = savedImage(40, 20, "jpeg");
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<double> dpi;
    int orientation;
  };
  // Orientation 0 stands for none found: the PNG and TIFF cases give it, and so does the Exif
  // value 9, which lies outside the defined range of 1 to 8.
  const Case cases[] = {
      {"plain png", savedImage(4, 2, "png"), std::nullopt, 0},
      {"png pHYs", savedImage(4, 2, "png", {{"x-dpi", "144"}, {"y-dpi", "144"}}), 144, 0},
      {"jfif density", savedImage(4, 2, "jpeg", {{"x-dpi", "300"}, {"y-dpi", "300"}}), 300, 0},
      {"exif orientation", jpegWithExif(jpeg, 6), std::nullopt, 6},
      {"exif resolution", jpegWithExif(savedImage(4, 2, "jpeg"), 8, 96), 96, 8},
      {"unknown orientation", jpegWithExif(jpeg, 9), std::nullopt, 0},
      {"tiff", savedImage(4, 2, "tiff"), std::nullopt, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto properties = readImageProperties(test.bytes);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->orientation, test.orientation);
    if (test.dpi) {
      ASSERT_TRUE(properties->dpiWidth.has_value());
      // PNG stores density as whole pixels per metre, so 144 dpi is written as 5669 and reads back
      // as about 143.99. An exact comparison would fail.
      EXPECT_NEAR(*properties->dpiWidth, *test.dpi, 0.5);
      EXPECT_NEAR(properties->dpiHeight.value_or(0), *test.dpi, 0.5);
    } else {
      EXPECT_EQ(properties->dpiWidth, std::nullopt);
    }
  }
}

TEST(ImageProperties, displaySizeFollowsResolutionAndQuarterTurns) {
  const ImageHeader header{.format = ImageFormat::jpeg, .width = 2000, .height = 1000};
  struct Case {
    const char* name;
    ImageProperties properties;
    std::optional<PictureSize> size;
  };
  // A size is pixels × 72 / dpi, so 2000 × 1000 at 144 dpi gives 1000 × 500. Orientation 6 is a
  // quarter turn and swaps the sides, 3 is a half turn and keeps them, and no dpi leaves the pixel
  // size.
  const Case cases[] = {
      {"144 dpi", {.header = header, .dpiWidth = 144, .dpiHeight = 144}, PictureSize{1000, 500}},
      {"turned", {header, 144, 144, 6}, PictureSize{500, 1000}},
      {"no dpi", {.header = header}, PictureSize{2000, 1000}},
      {"half turned", {header, 144, 144, 3}, PictureSize{1000, 500}},
      {"svg", {.header = {.format = ImageFormat::svg}}, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(imageDisplaySize(test.properties), test.size);
  }
}

TEST(ImageProperties, cutOrHostileHeadersGiveNoneOrDefaults) {
  const std::string jpeg = jpegWithExif(savedImage(8, 8, "jpeg"), 6, 72);
  // Each cut may give no value or a value, but a value must carry a real width.
  for (size_t length = 0; length < 200; ++length) {
    const auto properties = readImageProperties(std::string_view(jpeg).substr(0, length));
    if (properties) {
      EXPECT_GE(properties->header.width, 1);
    }
  }
  // A directory offset far past the block's end reads nothing.
  std::string exif = exifBlock(6);
  exif[4] = '\xFF';
  exif[5] = '\xFF';
  exif[6] = '\xFF';
  exif[7] = '\x7F';
  // The length 6 is spelled out because the literal holds two zero bytes, at which a plain C
  // string would end.
  const std::string payload = std::string("Exif\0\0", 6) + exif;
  std::string bent = savedImage(8, 8, "jpeg");
  std::string segment = "\xFF\xE1";
  segment.push_back(0);
  // A JPEG segment's length is two bytes, high byte first, and counts itself, hence the 2. With a
  // high byte of 0, payload plus 2 must stay below 256.
  segment.push_back(static_cast<char>(payload.size() + 2));
  // The new segment goes straight after the two-byte start marker, ahead of the segments already
  // there.
  bent = bent.substr(0, 2) + segment + payload + bent.substr(2);
  ASSERT_TRUE(readImageProperties(bent).has_value());
  EXPECT_EQ(readImageProperties(bent)->orientation, 0);
}

TEST(ImageProperties, fileReadsTakeRegularFilesOnlyAndNeverBlock) {
  TemporaryMediaWorld world;
  const auto png = TemporaryMediaWorld::write(world.root() / "x.png", savedImage(10, 5, "png"));
  EXPECT_EQ(imageFileDisplaySize(png), (PictureSize{10, 5}));
  const auto fifo = world.root() / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No writer ever opens the FIFO: a blocking read would never return.
  auto read = std::async(std::launch::async, [&] { return readImageFileProperties(fifo); });
  ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(read.get(), std::nullopt);
  EXPECT_EQ(readImageFileProperties(world.root()), std::nullopt);
  EXPECT_EQ(readImageFileProperties(world.root() / "missing.png"), std::nullopt);
  // The file must be longer than `maxImageHeaderBytes`, or the size check would not show that
  // reading stops at the limit.
  const auto big = TemporaryMediaWorld::write(world.root() / "big.bin", std::string(400000, 'x'));
  EXPECT_EQ(readRegularFileHead(big, maxImageHeaderBytes)->size(), maxImageHeaderBytes);
}

}  // namespace
}  // namespace kestrow::media
