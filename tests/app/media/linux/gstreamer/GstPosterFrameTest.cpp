#include <filesystem>
#include <string>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "app/media/linux/GstPosterFrame.h"
#include "tests/app/media/MediaTesting.h"

// The many names GStreamer registers grow GLib's quark table, whose outgrown blocks GLib keeps
// unreferenced on purpose (readers take them without a lock); with the fast unwinder their
// stack ends in g_malloc. This program tests nothing else that allocates through it.
extern "C" const char* __lsan_default_suppressions() { return "leak:g_malloc\n"; }

namespace kestrow::platform {
namespace {

// A short 640 × 360 Motion-JPEG AVI made by GStreamer itself.
bool writeTestVideo(const std::filesystem::path& path) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  const std::string description =
      "videotestsrc num-buffers=3 ! video/x-raw,width=640,height=360 ! jpegenc ! avimux ! "
      "filesink location=\"" +
      path.string() + "\"";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) return false;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool finished = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return finished;
}

TEST(GstPosterFrame, givesTheFirstFrameWithinTheLargestSide) {
  media::testing::TemporaryMediaWorld world;
  const auto video = world.root() / "clip.avi";
  ASSERT_TRUE(writeTestVideo(video));
  const auto picture = decodePosterFrame(video);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->naturalSize(), (media::PictureSize{480, 270}));
  const auto small = decodePosterFrame(video, 64);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->naturalSize(), (media::PictureSize{64, 36}));
}

TEST(GstPosterFrame, givesNoneForMissingOrUndecodableFiles) {
  media::testing::TemporaryMediaWorld world;
  EXPECT_EQ(decodePosterFrame(world.root() / "missing.mp4"), nullptr);
  const auto text = media::testing::TemporaryMediaWorld::write(world.root() / "notes.mp4",
                                                               std::string(2000, 'n'));
  EXPECT_EQ(decodePosterFrame(text), nullptr);
  EXPECT_EQ(decodePosterFrame(world.root()), nullptr);
}

}  // namespace
}  // namespace kestrow::platform
