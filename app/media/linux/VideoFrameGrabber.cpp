/*
 * Runs a local video just far enough to have one frame and copies that into a pixbuf the caller
 * owns. A pipeline built from a text description is paused, the wait for that state is bounded by
 * the timeout, and the frame held by the sink is taken. Once built, the pipeline is shut down
 * whether or not a frame came.
 */
#include "app/media/linux/VideoFrameGrabber.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace kestrow::platform {

namespace {

// The caps fix the layout pixbufOfSample copies, four bytes a pixel, and square pixels make width
// and height the shape to show.
constexpr const char* frameGrabPipeline =
    "uridecodebin name=source ! videoflip video-direction=auto ! videoconvert ! videoscale ! "
    "video/x-raw,format=RGBA,pixel-aspect-ratio=1/1 ! appsink name=sink sync=false "
    "max-buffers=1 drop=true";

bool gstreamerReady() {
  // Runs once even when several threads call; a failure is kept too and not tried again.
  static const bool ready = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
  return ready;
}

// Copies one RGBA sample into a new pixbuf.
GdkPixbuf* pixbufOfSample(GstSample* sample) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, caps)) {
    return nullptr;
  }
  const int width = GST_VIDEO_INFO_WIDTH(&info);
  const int height = GST_VIDEO_INFO_HEIGHT(&info);
  if (width <= 0 || height <= 0) return nullptr;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  if (pixbuf != nullptr) {
    const auto* source = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int sourceStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    guchar* target = gdk_pixbuf_get_pixels(pixbuf);
    const int targetStride = gdk_pixbuf_get_rowstride(pixbuf);
    // The two sides may pad their rows differently, so each row is copied on its own: 640 pixels
    // are 2560 bytes, whatever the strides.
    for (int row = 0; row < height; ++row) {
      std::memcpy(target + static_cast<size_t>(row) * targetStride,
                  source + static_cast<size_t>(row) * sourceStride, static_cast<size_t>(width) * 4);
    }
  }
  gst_video_frame_unmap(&frame);
  return pixbuf;
}

}  // namespace

GdkPixbuf* grabFirstVideoFrame(const std::filesystem::path& path,
                               std::chrono::milliseconds timeout) {
  if (!gstreamerReady()) return nullptr;
  // Needs an absolute path; a relative one gives null.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return nullptr;
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(frameGrabPipeline, &error);
  // An error can be set although a pipeline is returned, so the two are handled apart.
  if (error != nullptr) g_error_free(error);
  if (pipeline == nullptr) {
    g_free(uri);
    return nullptr;
  }
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  GdkPixbuf* pixbuf = nullptr;
  if (source != nullptr && sink != nullptr) {
    g_object_set(source, "uri", uri, nullptr);
    const auto nanoseconds = static_cast<GstClockTime>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count());
    // The change usually completes on GStreamer's own threads, once the sink holds a first frame,
    // hence the wait that follows; a timeout of 5 s is 5,000,000,000 ns there.
    const GstStateChangeReturn change = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    GstState state = GST_STATE_NULL;
    const bool paused =
        change != GST_STATE_CHANGE_FAILURE &&
        gst_element_get_state(pipeline, &state, nullptr, nanoseconds) == GST_STATE_CHANGE_SUCCESS &&
        state == GST_STATE_PAUSED;
    if (paused) {
      if (GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 0)) {
        pixbuf = pixbufOfSample(sample);
        gst_sample_unref(sample);
      }
    }
  }
  // Stops the streaming threads, since elements have to be back in the null state before their
  // last reference goes.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  if (source != nullptr) gst_object_unref(source);
  if (sink != nullptr) gst_object_unref(sink);
  gst_object_unref(pipeline);
  g_free(uri);
  return pixbuf;
}

}  // namespace kestrow::platform
