#include "app/media/linux/GstPosterFrame.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gst/gst.h>

#include "app/media/linux/TexturePicture.h"

namespace kestrow::platform {

namespace {

// How long a file may take to give its first frame.
constexpr GstClockTime prerollTimeout = 5 * GST_SECOND;

bool gstreamerReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = gst_init_check(nullptr, nullptr, nullptr) == TRUE; });
  return ready;
}

// Links each video stream the decoder finds to the converter; other streams stay unlinked.
void linkVideoPad(GstElement*, GstPad* pad, gpointer data) {
  auto* convert = static_cast<GstElement*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
  const GstStructure* structure = caps != nullptr ? gst_caps_get_structure(caps, 0) : nullptr;
  const bool isVideo =
      structure != nullptr && g_str_has_prefix(gst_structure_get_name(structure), "video/");
  if (caps != nullptr) gst_caps_unref(caps);
  if (!isVideo) return;
  GstPad* sink = gst_element_get_static_pad(convert, "sink");
  if (!gst_pad_is_linked(sink)) gst_pad_link(pad, sink);
  gst_object_unref(sink);
}

// An RGBA sample as a texture no longer than `maxSide` on either side.
std::shared_ptr<const media::MediaPicture> pictureOfSample(GstSample* sample, int maxSide) {
  const GstStructure* structure = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  int width = 0;
  int height = 0;
  if (!gst_structure_get_int(structure, "width", &width) ||
      !gst_structure_get_int(structure, "height", &height) || width <= 0 || height <= 0) {
    return nullptr;
  }
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return nullptr;
  const int stride = width * 4;
  std::shared_ptr<const media::MediaPicture> picture;
  if (map.size >= static_cast<gsize>(stride) * static_cast<gsize>(height)) {
    GBytes* bytes = g_bytes_new(map.data, static_cast<gsize>(stride) * static_cast<gsize>(height));
    GdkPixbuf* frame =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, stride);
    g_bytes_unref(bytes);
    const double scale = std::min(1.0, static_cast<double>(maxSide) / std::max(width, height));
    const int scaledWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int scaledHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
    GdkPixbuf* scaled =
        gdk_pixbuf_scale_simple(frame, scaledWidth, scaledHeight, GDK_INTERP_BILINEAR);
    g_object_unref(frame);
    if (scaled != nullptr) {
      picture = std::make_shared<TexturePicture>(gdk_texture_new_for_pixbuf(scaled));
      g_object_unref(scaled);
    }
  }
  gst_buffer_unmap(buffer, &map);
  return picture;
}

// Waits until the pipeline has its first frame; false on an error (a file that is no video
// fails at once), at its end, or after `prerollTimeout`.
bool prerolled(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, prerollTimeout,
      static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
  const bool done = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  return done;
}

}  // namespace

std::shared_ptr<const media::MediaPicture> decodePosterFrame(const std::filesystem::path& path,
                                                             int maxSide) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || !gstreamerReady()) return nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return nullptr;
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("uridecodebin", nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  std::shared_ptr<const media::MediaPicture> picture;
  if (source != nullptr && convert != nullptr && sink != nullptr) {
    g_object_set(source, "uri", uri, nullptr);
    GstCaps* rgba = gst_caps_from_string("video/x-raw,format=RGBA");
    g_object_set(sink, "caps", rgba, "sync", FALSE, nullptr);
    gst_caps_unref(rgba);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, sink, nullptr);
    gst_element_link(convert, sink);
    g_signal_connect(source, "pad-added", G_CALLBACK(linkVideoPad), convert);
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
        prerolled(pipeline)) {
      GstSample* sample = nullptr;
      g_signal_emit_by_name(sink, "try-pull-preroll", GstClockTime{0}, &sample);
      if (sample != nullptr) {
        picture = pictureOfSample(sample, maxSide);
        gst_sample_unref(sample);
      }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
  } else {
    for (GstElement* element : {source, convert, sink}) {
      if (element != nullptr) gst_object_unref(element);
    }
  }
  gst_object_unref(pipeline);
  g_free(uri);
  return picture;
}

media::InlinePictureLoad loadPosterFrame(std::filesystem::path path) {
  auto decode = [path = std::move(path)] { return decodePosterFrame(path); };
  std::shared_ptr<const media::MediaPicture> picture =
      co_await kf::onBackground(kf::TaskPriority::utility, std::move(decode));
  co_return picture;
}

}  // namespace kestrow::platform
