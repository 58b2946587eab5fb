/*
 * Writes small pictures and a generated clip into a temporary folder and checks the size, or the
 * null result, that the thumbnail decoder gives back for each. Each decoding test makes its own
 * world and decoder, so no state passes between tests. The video test depends on an outside
 * command line tool and skips itself where that cannot make the clip. The fitting arithmetic also
 * has a table of its own, which touches no files.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/media/linux/DesktopThumbnailDecoder.h"
#include "tests/app/media/MediaTesting.h"
#include "tests/app/media/ThumbnailTesting.h"

// GStreamer's plugins make enough quarks that GLib outgrows the quark table it made while the
// library initialised, and GLib never frees an outgrown table (readers may still hold it). Full
// allocation stacks let the leak check tell that block from the rest: only allocations made
// while a library initialises are let go.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
// The sanitizer runtime looks both hooks up by their plain names, hence extern "C". A suppression
// matches any frame of the allocation's stack, so this one works only while the hook above has the
// full stack recorded.
extern "C" const char* __lsan_default_suppressions() { return "leak:_dl_init\n"; }

namespace kestrow::platform {
namespace {

using media::testing::jpegWithExif;
using media::testing::savedImage;
using media::testing::TemporaryMediaWorld;

// A null picture becomes a default-made size, so a failed decode shows up as a size mismatch in
// the EXPECT lines instead of a crash.
media::PictureSize sizeOf(const std::shared_ptr<const media::MediaPicture>& picture) {
  return picture ? picture->naturalSize() : media::PictureSize{};
}

TEST(DesktopThumbnailDecoder, scalesPicturesDownOnlyAndTurnsThemUpright) {
  TemporaryMediaWorld world;
  const DesktopThumbnailDecoder decoder;
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    media::PictureSize size;
  };
  // With a largest side of 480, 1200 × 600 shrinks by 0.4 to 480 × 240, while 100 × 50 already
  // fits and stays. The jpeg is stored as 960 × 480 but shown on its side as 480 × 960, so halving
  // gives 240 × 480: the turn has to count in the result.
  const Case cases[] = {
      {"small png", "small.png", savedImage(100, 50, "png"), {100, 50}},
      {"wide png", "wide.png", savedImage(1200, 600, "png"), {480, 240}},
      {"turned jpeg", "turned.jpg", jpegWithExif(savedImage(960, 480, "jpeg"), 6), {240, 480}},
      {"tall bmp", "tall.bmp", savedImage(100, 960, "bmp"), {50, 480}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto path = TemporaryMediaWorld::write(world.root() / test.file, test.bytes);
    EXPECT_EQ(sizeOf(decoder.imageThumbnail(path, 480)), test.size);
  }
}

TEST(DesktopThumbnailDecoder, refusesHugeHeadersOtherFormatsAndMissingFiles) {
  TemporaryMediaWorld world;
  const DesktopThumbnailDecoder decoder;
  // A PNG whose header claims 20000 × 20000 pixels, with nothing behind it.
  std::string huge = savedImage(1, 1, "png");
  // In a PNG the width starts at byte 16 and the height at byte 20, four bytes each with the
  // highest first: 0x4E20 is 20000.
  huge[16] = 0, huge[17] = 0, huge[18] = 0x4E, huge[19] = 0x20;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x4E, huge[23] = 0x20;
  const auto bomb = TemporaryMediaWorld::write(world.root() / "bomb.png", huge);
  const auto icon = TemporaryMediaWorld::write(world.root() / "icon.png", savedImage(4, 4, "ico"));
  EXPECT_EQ(decoder.imageThumbnail(bomb, 480), nullptr);
  EXPECT_EQ(decoder.imageThumbnail(icon, 480), nullptr);
  EXPECT_EQ(decoder.imageThumbnail(world.root() / "missing.png", 480), nullptr);
  EXPECT_EQ(decoder.videoFrame(world.root() / "missing.webm", 480), nullptr);
  // This file exists and can be opened, so the null must come from its content, unlike the missing
  // file above.
  const auto text = TemporaryMediaWorld::write(world.root() / "text.webm", "no video at all");
  EXPECT_EQ(decoder.videoFrame(text, 480), nullptr);
}

TEST(DesktopThumbnailDecoder, takesAVideosFirstFrameWithinTheSize) {
  TemporaryMediaWorld world;
  const auto video = world.root() / "clip one.webm";
  // The file name holds a space, so the quotes around the location keep the shell from splitting
  // it in two.
  const std::string command =
      "gst-launch-1.0 -q videotestsrc num-buffers=5 ! video/x-raw,width=640,height=360 ! "
      "vp8enc ! webmmux ! filesink location='" +
      video.string() + "' >/dev/null 2>&1";
  // A zero exit status alone is not enough: the file must be there too, or the decoder would be
  // blamed for a clip that was never made.
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(video)) {
    GTEST_SKIP() << "gst-launch-1.0 with vp8enc and webmmux is not installed";
  }
  const DesktopThumbnailDecoder decoder;
  // The clip is 640 × 360. A limit of 480 scales it by 0.75 to 480 × 270, and a limit of 64 by a
  // tenth to 64 × 36.
  const media::PictureSize size = sizeOf(decoder.videoFrame(video, 480));
  EXPECT_EQ(size, (media::PictureSize{480, 270}));
  const media::PictureSize small = sizeOf(decoder.videoFrame(video, 64));
  EXPECT_EQ(small, (media::PictureSize{64, 36}));
}

TEST(DesktopThumbnailDecoder, fitsSidesWithoutEnlarging) {
  struct Case {
    int64_t width;
    int64_t height;
    int maxSide;
    ThumbnailSize size;
  };
  // 4000 × 10 would shrink to 480 × 1.2 and comes out as 480 × 1. A side of zero, or a limit of
  // zero, gives the empty size.
  const Case cases[] = {
      {100, 50, 480, {100, 50}},   {4000, 10, 480, {480, 1}}, {0, 5, 480, {}}, {5, 5, 0, {}},
      {960, 960, 480, {480, 480}},
  };
  for (const Case& test : cases) {
    // The width alone names the failing row, so each row needs a width of its own.
    SCOPED_TRACE(test.width);
    EXPECT_EQ(fittedThumbnailSize(test.width, test.height, test.maxSide), test.size);
  }
}

}  // namespace
}  // namespace kestrow::platform
