/*
 * Works out the width over height that the mosaic reserves for an item, before or after its media
 * has loaded. The item's reference is classified first, and the kind found decides between a fixed
 * ratio, the picture's own size and a square.
 */
#include "app/media/gallery/GalleryAspectRatio.h"

#include <memory>
#include <variant>

#include "app/media/InlineMediaCache.h"
#include "app/media/MediaKind.h"
#include "app/media/views/BrokenMediaDisposition.h"
#include "core/document/ItemNode.h"

namespace kestrow::media::gallery {

namespace {

constexpr double linkRatio = 1.6;
constexpr double videoRatio = 16.0 / 9.0;

}  // namespace

double galleryPictureRatio(const std::shared_ptr<const MediaPicture>& picture) {
  if (!picture) return 1;
  const PictureSize size = picture->naturalSize();
  // Both sides must be above 0, which keeps a zero height out of the division: 400 by 200 gives 2,
  // 400 by 0 gives 1.
  return size.width > 0 && size.height > 0 ? size.width / size.height : 1;
}

double galleryAspectRatio(const document::ItemNode& node,
                          const std::optional<std::filesystem::path>& vault, bool allowRemoteMedia,
                          InlineMediaCache& remote) {
  const MediaKind kind = MediaKind::classify(views::brokenMediaReference(node), vault);
  return std::visit(
      [&](const auto& value) -> double {
        using Kind = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Kind, MediaKind::RemoteLink>) {
          return linkRatio;
        } else if constexpr (std::is_same_v<Kind, MediaKind::RemoteVideo> ||
                             std::is_same_v<Kind, MediaKind::LocalVideo>) {
          return videoRatio;
        } else if constexpr (std::is_same_v<Kind, MediaKind::LocalImage>) {
          return galleryPictureRatio(value.picture);
        } else if constexpr (std::is_same_v<Kind, MediaKind::RemoteImage>) {
          // Tested before the cache is asked, because the question itself would start a load.
          if (!allowRemoteMedia) return 1.0;
          const InlineMediaCache::Answer answer = remote.cachedImageOrLoad(value.url);
          // An answer that holds something other than a picture yields null here, and the tile
          // stays square for now.
          const auto* picture = std::get_if<std::shared_ptr<const MediaPicture>>(&answer);
          return picture ? galleryPictureRatio(*picture) : 1.0;
        } else {
          return 1.0;
        }
      },
      kind.value);
}

}  // namespace kestrow::media::gallery
