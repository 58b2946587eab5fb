#pragma once

#include <chrono>
#include <filesystem>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace kestrow::platform {

// The first frame of the video file at `path` as GStreamer prerolls it (uridecodebin, the
// orientation tag applied by videoflip, converted to RGBA with square pixels), at its own size;
// null when the file cannot be played or the preroll takes longer than `timeout`. The caller
// owns the result. The file's name is handed over as a URI property, never as pipeline text.
// Any thread.
[[nodiscard]] GdkPixbuf* grabFirstVideoFrame(const std::filesystem::path& path,
                                             std::chrono::milliseconds timeout);

}  // namespace kestrow::platform
