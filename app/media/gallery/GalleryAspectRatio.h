#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace kestrow::media::gallery
