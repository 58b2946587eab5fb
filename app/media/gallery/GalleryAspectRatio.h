#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/media/MediaPicture.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::media {
class InlineMediaCache;
}

namespace kestrow::media::gallery {

// The width over height a gallery gives the mosaic for one item: a web page 1.6, a video 16/9
// (whether or not its file is there), a picture its own ratio, a web picture its ratio once the
// inline cache holds it (asking the cache starts the load) and 1 before or when remote media
// are off, anything missing 1. Main thread.
[[nodiscard]] double galleryAspectRatio(const document::ItemNode& node,
                                        const std::optional<std::filesystem::path>& vault,
                                        bool allowRemoteMedia, InlineMediaCache& remote);
// A picture's width over height, 1 without a picture or a size.
[[nodiscard]] double galleryPictureRatio(const std::shared_ptr<const MediaPicture>& picture);

}  // namespace kestrow::media::gallery
