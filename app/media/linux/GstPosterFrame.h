#pragma once

#include <filesystem>
#include <memory>

#include "app/media/InlineMediaCache.h"
#include "app/media/MediaPicture.h"

namespace kestrow::platform {

// The largest side of a poster frame, in pixels.
inline constexpr int posterFrameMaxSide = 480;

// The first frame of the local video at `path`, prerolled through GStreamer's `uridecodebin`
// into an `appsink` and scaled so that its longer side is at most `maxSide`; none when the file
// is missing or GStreamer cannot decode a frame of it within a few seconds. Blocks; any thread.
[[nodiscard]] std::shared_ptr<const media::MediaPicture> decodePosterFrame(
    const std::filesystem::path& path, int maxSide = posterFrameMaxSide);

// The inline media cache's poster-frame loader: `decodePosterFrame` on a worker thread.
[[nodiscard]] media::InlinePictureLoad loadPosterFrame(std::filesystem::path path);

}  // namespace kestrow::platform
