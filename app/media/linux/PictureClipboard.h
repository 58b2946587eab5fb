#pragma once

#include <optional>
#include <string>

#include <gdk/gdk.h>

#include "app/media/MediaPicture.h"

namespace kestrow::platform {

// Puts a picture and a text on `clipboard` as one union: "image/png" first (when the picture is
// a texture that encodes), then the plain text as bytes (`clipboard::newTextContentProvider`,
// which the X11 and Wayland text targets see). Either may be absent; with neither, the
// clipboard is emptied. Main thread.
void writePictureAndText(GdkClipboard* clipboard, const media::MediaPicture* picture,
                         const std::optional<std::string>& text);

// The picture as PNG data: empty for a picture that is not a texture or does not encode.
[[nodiscard]] std::string pictureAsPNG(const media::MediaPicture& picture);

}  // namespace kestrow::platform
