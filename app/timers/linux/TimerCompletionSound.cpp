/*
 * Plays the completion sound through a new playbin for each call, which the bus watch takes down
 * when playback ends or fails. Starting GStreamer ahead of time is a separate step on a background
 * executor; playing works without it, but the first call then does the starting itself.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <gst/gst.h>

#include "app/timers/linux/LinuxTimerNotificationCenter.h"
#include "platform/base/Exec.h"

namespace kestrow::platform {

namespace {

std::optional<std::filesystem::path> completionSoundFile() {
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
    std::filesystem::path candidate =
        std::filesystem::path(*dir) / "sounds" / "freedesktop" / "stereo" / "complete.oga";
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

// Holds the playbin's only cleanup once playback has started. The element must reach the NULL
// state before its last reference goes, and removing the watch ensures the pointer is not used
// again.
gboolean onPlaybackMessage(GstBus* /*bus*/, GstMessage* message, gpointer data) {
  auto* playbin = static_cast<GstElement*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ERROR:
      gst_element_set_state(playbin, GST_STATE_NULL);
      gst_object_unref(playbin);
      return G_SOURCE_REMOVE;
    default:
      return G_SOURCE_CONTINUE;
  }
}

}  // namespace

void prepareTimerCompletionSound() {
  // Starting GStreamer reads its plugin registry, which can take a while the first time: done
  // off the main thread well before the first sound (gst_init_check serializes its callers).
  kf::Executor::shared().submit(kf::TaskPriority::utility,
                                [] { (void)gst_init_check(nullptr, nullptr, nullptr); });
}

void playTimerCompletionSound() {
  static bool reported = false;
  const auto report = [](const char* why) {
    // The exchange returns the old value, so the first failure is logged and later ones stay
    // silent, whatever their reason.
    if (std::exchange(reported, true)) return;
    kf::Logger("TimerNotifications").error("The timer sound cannot play: {}", kf::pub(why));
  };
  static const bool ready = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
  if (!ready) return report("GStreamer did not start");
  // Looked up once per run: a sound theme installed later is found only after a restart.
  static const std::optional<std::filesystem::path> file = completionSoundFile();
  if (!file) return report("complete.oga of the freedesktop sound theme is not installed");
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (playbin == nullptr) return report("GStreamer has no playbin");
  gchar* uri = g_filename_to_uri(file->c_str(), nullptr, nullptr);
  g_object_set(playbin, "uri", uri, nullptr);
  g_free(uri);
  GstBus* bus = gst_element_get_bus(playbin);
  const guint watch = gst_bus_add_watch(bus, &onPlaybackMessage, playbin);
  gst_object_unref(bus);
  if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    // The watch goes first: an error message already waiting on the bus would otherwise reach
    // onPlaybackMessage() and release the playbin a second time.
    g_source_remove(watch);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    report("the audio output refused the sound");
  }
}

}  // namespace kestrow::platform
