#pragma once

#include <functional>
#include <memory>

#include <gdk/gdk.h>

#include "app/media/capture/CaptureStaging.h"

namespace kestrow::media::capture::ui {

// The formats a capture reads, in the order they are tried.
inline constexpr const char* uriListType = "text/uri-list";
inline constexpr const char* pngType = "image/png";
inline constexpr const char* tiffType = "image/tiff";
inline constexpr const char* utf8TextType = "text/plain;charset=utf-8";
inline constexpr const char* plainTextType = "text/plain";

// Reads one MIME type of an offer: calls `done` with the stream and (on failure) null.
using OfferReader =
    std::function<void(const char* mimeType, std::function<void(GInputStream*)> done)>;

// Reads every capture format that `offered` holds through `read` and calls `done` once with
// all of them (a format that fails to read is none). Main thread; `done` runs on a later turn.
void readCapturePayload(GdkContentFormats* offered, OfferReader read,
                        std::function<void(CapturePayload)> done);

// The clipboard's capture formats, for the clipboard capture.
void readClipboardPayload(GdkClipboard* clipboard, std::function<void(CapturePayload)> done);

}  // namespace kestrow::media::capture::ui
