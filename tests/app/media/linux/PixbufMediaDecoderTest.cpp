/*
 * Feeds real image bytes to the pixbuf decoder and checks which formats it takes and how it caps
 * large pictures at 4096 on the longer side. Most tests write a file into a fresh temporary vault,
 * decode it and compare only the resulting size; the huge PNG test also looks at pixels. The PNG
 * for that test is produced with libpng directly, one row at a time. The last test covers turning
 * a decoded picture into PNG bytes for the clipboard.
 */
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "app/media/MediaImageCache.h"
#include "app/media/linux/PictureClipboard.h"
#include "app/media/linux/PixbufMediaDecoder.h"
#include "app/media/linux/TexturePicture.h"
#include "tests/app/media/MediaTesting.h"

namespace kestrow::platform {
namespace {

namespace fs = std::filesystem;
using media::testing::imageBytes;
using media::testing::TemporaryMediaWorld;

// libpng calls this for each piece of output it has ready. The io pointer is the string handed to
// png_set_write_fn, so that string must outlive the writer.
void appendToString(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

// A grey PNG of `width` × `height` written row by row, so a huge one never exists in memory:
// its left half black, its right half white.
std::string hugePNG(int width, int height) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, appendToString, nullptr);
  // One bit per pixel keeps the rows small: 30000 pixels take 3750 bytes.
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Adding 7 before dividing rounds up to whole bytes, so a width of 12 gets 2 bytes rather than
  // 1. All bits start at zero, which is black.
  std::vector<png_byte> row(static_cast<size_t>((width + 7) / 8), 0);
  // The leftmost pixel is the highest bit of its byte. For a width of 30000 the first white pixel
  // is x = 15000, which sets 0x80 in row[1875].
  for (int x = width / 2; x < width; ++x) row[x / 8] |= static_cast<png_byte>(0x80 >> (x % 8));
  // Every line of the picture is the same, so one row buffer serves them all.
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// An empty optional means the decode failed, which keeps failure apart from any size a picture
// could have.
std::optional<media::PictureSize> decodedSize(const fs::path& file) {
  const auto picture = PixbufMediaDecoder().decode(file);
  if (!picture) return std::nullopt;
  return picture->naturalSize();
}

// GoogleTest builds a new fixture for each test, so the tests may reuse file names without meeting
// each other's files.
class PixbufMediaDecoderTest : public ::testing::Test {
 protected:
  TemporaryMediaWorld world;
};

TEST(CappedPictureSize, keepsPicturesWithinTheCapAndScalesTheLongerSideToIt) {
  struct Case {
    int width;
    int height;
    DecodedSize size;
  };
  // 1000 × 50000 scales by 4096 / 50000 to a width of 81.92, which is cut to 81 and not rounded
  // up. 100000 × 1 would fall to a height of 0.04 and is held at 1, so no side vanishes.
  const Case cases[] = {
      {4096, 4096, {4096, 4096}}, {30000, 30000, {4096, 4096}}, {8192, 2048, {4096, 1024}},
      {1000, 50000, {81, 4096}},  {100000, 1, {4096, 1}},       {12, 7, {12, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(cappedPictureSize(c.width, c.height), c.size);
  }
}

TEST_F(PixbufMediaDecoderTest, decodesTheMediaFormatsBySniffingNotByName) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<media::PictureSize> size;
  };
  // A well-formed XPM of two red pixels, so its refusal below is about the format and not about
  // damaged content.
  const std::string xpm =
      "/* XPM */\nstatic char * x[] = {\"2 1 1 1\", \". c #ff0000\", \"..\"};\n";
  // The names mislead on purpose: a BMP called .png decodes, while an ICO and an XPM called .png
  // are refused. The broken file has a correct PNG signature and fails only in what follows it.
  const Case cases[] = {
      {"a.png", imageBytes(40, 20), media::PictureSize{40, 20}},
      {"b.jpg", imageBytes(30, 10, "jpeg"), media::PictureSize{30, 10}},
      {"bmp-named.png", imageBytes(5, 6, "bmp"), media::PictureSize{5, 6}},
      {"icon.png", imageBytes(16, 16, "ico"), std::nullopt},
      {"pixmap.png", xpm, std::nullopt},
      {"broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage after the signature",
       std::nullopt},
      {"text.png", "not a picture", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodedSize(world.write(world.vaultMedia() / c.name, c.bytes)), c.size);
  }
  EXPECT_EQ(decodedSize(world.vaultMedia() / "gone.png"), std::nullopt);
  // A directory in place of a file gives no picture either.
  EXPECT_EQ(decodedSize(world.vaultMedia()), std::nullopt);
}

TEST_F(PixbufMediaDecoderTest, aHugePNGDecodesRowByRowAtTheCap) {
  // At four bytes per pixel the full picture would take 3.6 GB.
  const fs::path file = world.write(world.vaultMedia() / "huge.png", hugePNG(30000, 30000));
  const auto picture = PixbufMediaDecoder().decode(file);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->naturalSize(), (media::PictureSize{4096, 4096}));
  // A picture at the cap costs exactly the largest entry the cache admits, so the cap and the
  // cache limit have to change together.
  EXPECT_EQ(media::mediaImageCost(*picture), media::MediaImageCache::maxEntryCost);

  // The halves survive the averaging: the PNG round trip of the picture shows them.
  const auto& texture = dynamic_cast<const TexturePicture&>(*picture);
  const std::string png = texture.pngData();
  const fs::path again = world.write(world.vaultMedia() / "again.png", png);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(again.c_str(), nullptr);
  ASSERT_NE(pixbuf, nullptr);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  // Both samples are the first channel of the top row. After scaling, the halves meet at column
  // 2048, so column 10 lies in the black part and column 4000 in the white. The margins leave room
  // for small rounding differences.
  EXPECT_LT(pixels[10 * channels], 16);
  EXPECT_GT(pixels[4000 * channels], 240);
  g_object_unref(pixbuf);
}

TEST_F(PixbufMediaDecoderTest, largePicturesOfOtherFormatsAreScaledWhileTheyLoad) {
  // 30 × 4096 / 6000 is 20.48 and 10 × 4096 / 5000 is 8.192; both are cut to whole pixels.
  EXPECT_EQ(decodedSize(world.write(world.vaultMedia() / "wide.jpg", imageBytes(6000, 30, "jpeg"))),
            (media::PictureSize{4096, 20}));
  EXPECT_EQ(decodedSize(world.write(world.vaultMedia() / "tall.bmp", imageBytes(10, 5000, "bmp"))),
            (media::PictureSize{8, 4096}));
}

TEST_F(PixbufMediaDecoderTest, aFileOverTheSizeLimitIsNotRead) {
  std::string bytes = imageBytes(4, 4);
  const fs::path file = world.write(world.vaultMedia() / "padded.png", bytes);
  ASSERT_TRUE(decodedSize(file));
  // Growing the file only adds zero bytes after the picture, which decoded a moment ago, so the
  // size is the only thing that can cause the refusal.
  fs::resize_file(file, media::MediaImageDecoder::maxImageFileBytes + 1);
  EXPECT_EQ(decodedSize(file), std::nullopt);
}

TEST(PictureClipboard, aTexturePictureEncodesAsPNGAndOtherPicturesDoNot) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
  gdk_pixbuf_fill(pixbuf, 0xff0000ff);
  const TexturePicture picture(gdk_texture_new_for_pixbuf(pixbuf));
  g_object_unref(pixbuf);
  EXPECT_TRUE(media::testing::isPNG(pictureAsPNG(picture)));

  // The smallest picture that is not a TexturePicture: it has a size but no texture to encode, and
  // the answer is an empty string rather than an error.
  struct Other final : media::MediaPicture {
    [[nodiscard]] media::PictureSize naturalSize() const override { return {1, 1}; }
  };
  EXPECT_EQ(pictureAsPNG(Other()), "");
}

}  // namespace
}  // namespace kestrow::platform
